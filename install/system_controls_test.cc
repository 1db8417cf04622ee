/*
 * Tests install_system_controls on a simulated machine. It checks which controls are copied from
 * the CD's autorun\bin, the regsvr32 commands run and their order, and that existing controls keep
 * their content. It also checks the 105-character cut of a command and how the Windows folder and
 * a quoted CD root are shortened.
 */
#include "install/system_controls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/install_choices.h"
#include "system/fixed_text.h"
#include "tests/support/in_process.h"

namespace qov::testing {
namespace {

class SystemControlsTest : public InstallerTest {
protected:
  // Puts both controls on the CD and creates both system folders, so only the files each test adds
  // decide whether a control is present.
  void machine_with(const std::string& windows, const std::string& system32) {
    set_text(install_choices.windows_folder, windows);
    set_text(install_choices.system32_present, system32);
    set_nuls(install_choices.cd_root);
    // Only the first three characters get D:\; the rest of cd_root stays NUL, so the root ends
    // there.
    set_text(std::span(install_choices.cd_root).first(3), "D:\\");
    machine.add_file("D:\\autorun\\bin\\comdlg32.ocx", "comdlg");
    machine.add_file("D:\\autorun\\bin\\mvzipunz.ocx", "mvzipunz");
    machine.add_folder(windows + "\\system32");
    machine.add_folder(windows + "\\system");
  }

  std::vector<std::string> copies() const {
    std::vector<std::string> out;
    for (const TraceEntry& e : calls_named(trace(), "copy_file"))
      out.push_back(e["from"] + " -> " + e["to"]);
    return out;
  }
};

struct ControlsCase {
  const char* name;
  const char* system32;
  bool comdlg_present;
  bool mvzipunz_present;
  std::vector<std::string> copies;
  std::vector<std::string> commands;
};

void PrintTo(const ControlsCase& c, std::ostream* os) {
  *os << c.name;
}

// Command prefixes for each system folder; each case appends the control name.
const std::string kReg = "C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\WINDOWS\\system32\\";
const std::string kRegOld = "C:\\WINDOWS\\system\\regsvr32.exe /s C:\\WINDOWS\\system\\";

// A missing comdlg32 is registered right after its copy and again with the pair, which gives three
// commands. A missing mvzipunz is only copied, so there are two commands.
const ControlsCase kControlsCases[] = {
    {"BothPresent", "S", true, true, {}, {kReg + "comdlg32.ocx", kReg + "mvzipunz.ocx"}},
    {"ComdlgMissing",
     "S",
     false,
     true,
     {"D:\\autorun\\bin\\comdlg32.ocx -> C:\\WINDOWS\\system32\\comdlg32.ocx"},
     {kReg + "comdlg32.ocx", kReg + "comdlg32.ocx", kReg + "mvzipunz.ocx"}},
    {"MvzipunzMissing",
     "S",
     true,
     false,
     {"D:\\autorun\\bin\\mvzipunz.ocx -> C:\\WINDOWS\\system32\\mvzipunz.ocx"},
     {kReg + "comdlg32.ocx", kReg + "mvzipunz.ocx"}},
    {"NonePresentOldSystemFolder",
     "N",
     false,
     false,
     {"D:\\autorun\\bin\\comdlg32.ocx -> C:\\WINDOWS\\system\\comdlg32.ocx",
      "D:\\autorun\\bin\\mvzipunz.ocx -> C:\\WINDOWS\\system\\mvzipunz.ocx"},
     {kRegOld + "comdlg32.ocx", kRegOld + "comdlg32.ocx", kRegOld + "mvzipunz.ocx"}},
};

class SystemControlsCaseTest : public SystemControlsTest,
                               public ::testing::WithParamInterface<ControlsCase> {};

TEST_P(SystemControlsCaseTest, CopiesWhatIsMissingAndRegistersInOrder) {
  const ControlsCase& c = GetParam();
  machine_with("C:\\WINDOWS", c.system32);
  // The system folder the step should use: S gives system32, any other flag gives system.
  std::string sys = std::string("C:\\WINDOWS\\") + (c.system32[0] == 'S' ? "system32" : "system");
  if (c.comdlg_present)
    machine.add_file(sys + "\\comdlg32.ocx", "old");
  if (c.mvzipunz_present)
    machine.add_file(sys + "\\mvzipunz.ocx", "old");

  install_system_controls();

  EXPECT_EQ(copies(), c.copies);
  EXPECT_EQ(machine.commands, c.commands);
  // An existing control is never overwritten; a missing one comes from the CD.
  EXPECT_EQ(machine.content(sys + "\\comdlg32.ocx"), c.comdlg_present ? "old" : "comdlg");
  EXPECT_EQ(machine.content(sys + "\\mvzipunz.ocx"), c.mvzipunz_present ? "old" : "mvzipunz");
}

INSTANTIATE_TEST_SUITE_P(Machines, SystemControlsCaseTest, ::testing::ValuesIn(kControlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemControlsTest, LongWindowsFolderCutsTheCommandAt105) {
  // With 29 characters, the full mvzipunz command is 106 long: 29+26 for the regsvr32 part and
  // 29+22 for the control path. Only the first 105 reach the machine.
  const std::string windows = "C:\\WINDOWS_OF_TWENTY_NINE_CHR"; // 29 characters
  ASSERT_EQ(windows.size(), 29u);
  machine_with(windows, "S");
  machine.add_file(windows + "\\system32\\comdlg32.ocx");
  machine.add_file(windows + "\\system32\\mvzipunz.ocx");

  install_system_controls();

  // Both controls exist, so nothing is copied and only the two registrations of the pair run; the
  // second is the longer mvzipunz one.
  ASSERT_EQ(machine.commands.size(), 2u);
  std::string full =
      windows + "\\system32\\regsvr32.exe /s " + windows + "\\system32\\mvzipunz.ocx";
  ASSERT_EQ(full.size(), 106u);
  EXPECT_EQ(machine.commands[1], full.substr(0, 105));
}

TEST_F(SystemControlsTest, WindowsFolderEndsAtItsFirstSpaceAndQuotedRootLosesTheQuote) {
  // C:\My Windows is cut at its space to C:\My, and the leading quote of the CD root is dropped
  // when the copy source is joined.
  machine_with("C:\\My Windows", "S");
  set_nuls(install_choices.cd_root);
  set_text(std::span(install_choices.cd_root).first(4), "\"D:\\");

  install_system_controls();

  auto files = calls_named(trace(), "file_exists");
  // One presence check per control.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["name"], "C:\\My\\system32\\comdlg32.ocx");
  EXPECT_EQ(copies().front(), "D:\\autorun\\bin\\comdlg32.ocx -> C:\\My\\system32\\comdlg32.ocx");
  EXPECT_EQ(machine.commands.back(),
            "C:\\My\\system32\\regsvr32.exe /s C:\\My\\system32\\mvzipunz.ocx");
}

} // namespace
} // namespace qov::testing
