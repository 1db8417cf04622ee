/*
 * Runs the update path against a fake register and a scripted GUI, then checks which GUI codes
 * were called, the bytes of the "PSETUP" converses, the folder and key left behind, and the menus
 * reached afterwards. Each test scripts its answers with play(), runs run_update_path, and may
 * then run the main menu with the returned key.
 */
#include "ui/update_panel.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/main_flow.h"
#include "install/install_choices.h"
#include "system/fixed_text.h"
#include "tests/support/in_process.h"
#include "tests/support/screen_trace.h"
#include "ui/menus.h"
#include "ui/panel_blocks.h"
#include "ui/screen_tables.h"

namespace qov::testing {
namespace {

// A line of the update list: folder (40), space, Zavod mark, two spaces,
// language, version text whose last digit is the country.
std::string line(const std::string& folder, bool zavod, const std::string& language,
                 const std::string& version) {
  // The folder is cut or padded to 40 characters. "C:\QOV\EMPRESA" gets 26 spaces, then comes 4
  // characters of mark area, so the language starts at 44 and a 7-letter language plus a
  // 6-character version ends the line at 57.
  std::string l = folder.substr(0, 40);
  l.resize(40, ' ');
  return l + " " + (zavod ? "X" : " ") + "  " + language + version;
}

// Recorded installations standing in for the register: the first is proposed.
struct FakeRegister {
  static inline std::vector<std::string> lines;
  static inline std::vector<std::string> applied; // update_line at each drawing
  static inline PanelStore* panels = nullptr;
  static inline const RuntimeFamily* listed_first = nullptr;

  static void list(const RuntimeFamily& first) {
    listed_first = &first;
    // This text is seeded on purpose, so the checks on update_folder prove the path replaces it
    // with the folder of the selected line.
    set_text(install_choices.update_folder, "C:\\FOLDER-RECORDED-WITH-MORE-THAN-FORTY-CHARACTERS");
    set_text(install_choices.update_line, lines[0]);
  }
  static void apply() {
    std::string l(install_choices.update_line, 57);
    applied.push_back(l);
    // Reads the line as line() builds it: the language starts at 44 and the version's last digit
    // sits at 56, so " 6.011" gives '1', which means angola.
    bool rm = l.substr(44, 2) == "Rm";
    set_text(install_choices.runtime_family, rm ? "rm" : "mf");
    set_text(install_choices.archive_extension, rm ? "co@" : "in@");
    bool portugal = l[56] == '0';
    set_text(install_choices.country, portugal ? "portugal" : "angola");
    set_text(install_choices.country_digit, portugal ? "0" : "1");
    set_text(install_choices.country_bitmap, portugal ? "cd_por.bmp" : "cd_ang.bmp");
    set_text(install_choices.version_code, "600");
    copy_field(bitmap_name(update_screen()[2]), install_choices.country_bitmap);
  }
  // The list as the panel's field 1 holds it: the proposed line, then every
  // recorded one.
  static void show() {
    copy_field(psetup_dir_value(), install_choices.update_line);
    std::string list(install_choices.update_line, 57);
    // For {kApl, kPos} the list is kApl, kApl, kPos, 171 characters in all, so "select 3" in a
    // later test picks kPos.
    for (const std::string& l : lines)
      list += l;
    FieldDefinition& dir = panels->find("PSETUP  ")->fields[1];
    // Keeps the first entry(5) + entry(6) bytes of the variable part, appends the list after them,
    // and records its length in header entry 6.
    std::size_t at = static_cast<std::size_t>(dir.entry(5) + dir.entry(6));
    std::vector<uint8_t> v(dir.variable.begin(), dir.variable.begin() + static_cast<long>(at));
    v.insert(v.end(), list.begin(), list.end());
    dir.variable = v;
    dir.header[6] = static_cast<int16_t>(list.size());
  }
};

const std::string kApl = line("C:\\QOV\\EMPRESA", false, "MfCobol", " 6.000");
const std::string kPos = line("D:\\ZAVOD", true, "RmCobol", " 6.011");
// The GUI codes one opening of the update screen and panel produces: the screen clear, five item
// draws and its define, the show-only converse, then loading, opening and post-open of "PSETUP".
const std::vector<int> kOpening = {71, 5, 7, 7, 7, 7, 7, 5, 19, 128, 0, 3};

class UpdatePanelTest : public InstallerTest {
protected:
  void SetUp() override {
    InstallerTest::SetUp();
    FakeRegister::lines = {kApl, kPos};
    FakeRegister::applied.clear();
    FakeRegister::listed_first = nullptr;
  }
  // The update path on the fake register; the key it returns.
  int16_t update_path() {
    update_key = 0;
    run([this] {
      update_key =
          run_update_path(kMfFamily, {FakeRegister::list, FakeRegister::apply, FakeRegister::show});
    });
    return update_key;
  }
  void main_menu() {
    run([this] { run_main_menu(update_key); });
  }
  void play(const std::string& text) {
    answers(text);
    FakeRegister::panels = &gui->panels();
    observer = std::make_unique<ObservingGui>(*gui);
    set_gui_library(observer.get());
  }
  // The PSETUP converses, as the installer passed them.
  std::vector<std::vector<unsigned char>> panel_converses() const {
    std::vector<std::vector<unsigned char>> blocks;
    for (const TraceEntry& e : calls_named(trace(), "gui"))
      if (e.code() == 19 && e["in"].substr(124, 16) == "5053455455502020")
        blocks.push_back(from_hex(e["in"]));
    return blocks;
  }
  std::unique_ptr<ObservingGui> observer;
  int16_t update_key = 0;
};

std::string folder_of(const std::string& l) {
  return l.substr(0, 40) + std::string(40, ' ');
}

TEST_F(UpdatePanelTest, LeavingKeysKeepTheSelectedFolderAndSteerTheMenus) {
  // Each of these keys leaves the panel at its first converse, so the run gives the opening codes,
  // one converse and a close.
  for (int key : {3, -5, 15, 316}) {
    SCOPED_TRACE(key);
    reset_run_state();
    std::size_t before = gui_codes().size();
    play("key " + std::to_string(key) + "\n");
    update_key = 0;
    EXPECT_EQ(run([this] {
                update_key = run_update_path(
                    kRmFamily, {FakeRegister::list, FakeRegister::apply, FakeRegister::show});
              }),
              std::nullopt);
    EXPECT_EQ(update_key, key);
    EXPECT_EQ(FakeRegister::listed_first, &kRmFamily); // the listing starts where it was told
    EXPECT_EQ(text(install_choices.update_folder), folder_of(kApl));

    std::vector<int> codes = gui_codes();
    // Drops the codes left by earlier rounds of the loop, so each round is checked on its own
    // codes.
    codes.erase(codes.begin(), codes.begin() + static_cast<long>(before));
    std::vector<int> expected = kOpening;
    expected.insert(expected.end(), {19, 12});
    EXPECT_EQ(codes, expected);
  }
  // The panel's own window, and its first converse with byte 7 "x" and the
  // proposed line as the value of "DIR".
  auto gui = calls_named(trace(), "gui");
  auto window = std::find_if(gui.begin(), gui.end(), [](const TraceEntry& e) {
    return e.code() == 0 && e["in"].substr(116, 16) == "5053455455502020";
  });
  ASSERT_NE(window, gui.end());
  EXPECT_EQ((*window)["in"], "0000"
                             "0a002600260064006400" +
                                 std::string(2 * (38 + 8), '0') + "5053455455502020" +
                                 std::string(2 * (22 + 100), '0'));
  std::vector<unsigned char> c = panel_converses().front();
  // 241 bytes: the 2-byte return code, 20 of numbers, 40 of characters, 106 of the rest, and 73 of
  // variable part; that variable part is 8 bytes of sub-items, the 57-byte value and 8 NULs.
  ASSERT_EQ(c.size(), 2u + 20 + 40 + 106 + 73);
  EXPECT_EQ(std::string(c.begin() + 2, c.begin() + 22),
            std::string("\x14\0\x28\0\x6a\0\x06\0\x02\0\x39\0\x04\0\x04\0\0\0\0\0", 20));
  std::string variable(c.begin() + 168, c.end());
  EXPECT_EQ(variable,
            std::string(6, '\0') + "x" + std::string(1, '\0') + kApl + std::string(8, '\0'));
}

TEST_F(UpdatePanelTest, CancelLeadsToTheModuleMenu) {
  play("key 3\nkey 287\n");
  update_path();
  main_menu();
  std::vector<WaitingScreen> screens = waiting_screens(trace());
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].keys, (std::vector<int>{27, 281, 286, 275, 287}));
  EXPECT_EQ(text(install_choices.update_folder), folder_of(kApl));
}

TEST_F(UpdatePanelTest, KeyTwentySevenConversesAgain) {
  // Key 27 leaves only when the selection changed; here it did not, so the panel converses again
  // without reopening, and the second converse has byte 174 cleared.
  play("key 27\nkey 3\n");
  update_path();
  std::vector<int> expected = kOpening;
  expected.insert(expected.end(), {19, 19, 12});
  EXPECT_EQ(gui_codes(), expected);
  auto converses = panel_converses();
  ASSERT_EQ(converses.size(), 2u);
  EXPECT_EQ(converses[0][168 + 6], 'x');
  EXPECT_EQ(converses[1][168 + 6], '\0');
  EXPECT_EQ(update_key, 3);
}

// Line 3 of the list is the second recorded installation: the update screen
// is drawn for it and the panel opened again; "OK" then installs it at once.
TEST_F(UpdatePanelTest, ChangedSelectionRedrawsAndOkInstallsIt) {
  play("select 3\nkey 15\nkey 287\n");
  update_path();
  std::vector<int> expected = kOpening;
  expected.insert(expected.end(), {19, 12});
  expected.insert(expected.end(), kOpening.begin(), kOpening.end());
  expected.insert(expected.end(), {19, 12});
  EXPECT_EQ(gui_codes(), expected);
  EXPECT_EQ(FakeRegister::applied, (std::vector<std::string>{kApl, kPos}));
  auto converses = panel_converses();
  ASSERT_EQ(converses.size(), 2u);
  EXPECT_EQ(converses[1][168 + 6], 'x'); // a new opening
  EXPECT_EQ(std::string(converses[1].begin() + 176, converses[1].begin() + 233), kPos);
  EXPECT_EQ(text(install_choices.update_folder), folder_of(kPos));

  std::size_t menus_start = observer->seen.size();
  main_menu();
  std::optional<InstallChoices> at = observer->choices_when_installing();
  ASSERT_TRUE(at);
  EXPECT_EQ(text(at->module_code), "pos"); // the "X" of the line
  EXPECT_EQ(text(at->country), "angola  ");
  EXPECT_EQ(text(at->runtime_family), "rm");
  EXPECT_EQ(text(at->archive_extension), "co@");
  // No menu screen waited before the installation started.
  std::size_t waited = 0;
  // Counts the converses between the start of the menus and the first call seen with
  // install_started set to 'S'.
  for (std::size_t i = menus_start; i < observer->seen.size(); ++i) {
    if (observer->seen[i].choices.install_started[0] == 'S')
      break;
    waited += observer->seen[i].code == kGuiConverse;
  }
  EXPECT_EQ(waited, 0u);
}

TEST_F(UpdatePanelTest, OtherVersionsLeadToTheRunTimeMenuKeepingTheCountry) {
  // With kPos alone, the country digit '1' gives angola, and the run-time answer 306 picks mf in
  // place of the line's Rm.
  FakeRegister::lines = {kPos};
  play("key 316\nkey 306\nkey 287\n");
  update_path();
  main_menu();
  std::vector<WaitingScreen> screens = waiting_screens(trace());
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens[0].keys, (std::vector<int>{27, 306, 275, 287}));
  EXPECT_NE(std::find(screens[0].bitmaps.begin(), screens[0].bitmaps.end(), "cd_ang.bmp  "),
            screens[0].bitmaps.end());
  std::optional<InstallChoices> at = observer->choices_when_installing();
  ASSERT_TRUE(at);
  EXPECT_EQ(text(at->module_code), "pos");
  EXPECT_EQ(text(at->country), "angola  ");
  EXPECT_EQ(text(at->version_code), "600");
  EXPECT_EQ(text(at->runtime_family), "mf"); // chosen anew
  EXPECT_EQ(text(at->archive_extension), "in@");
}

} // namespace
} // namespace qov::testing
