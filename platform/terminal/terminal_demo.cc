// qov-terminal-demo: makes the installer's kinds of GUI calls through the
// terminal front end, in a fixed order, and writes what each call gave back
// to a result file, one line per call. The tmux tests drive it.
//
//   qov-terminal-demo RESULT_FILE [board] [message] [question] [psetup]
//                     [folder] [progress] [in-use] [in-use-many]
//
// The scenarios run in the order given, between opening the main window and
// closing the GUI.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "install/choice_tables.h"
#include "install/install_record.h"
#include "platform/host_names.h"
#include "platform/terminal/folder_names.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/sp2_config.h"
#include "platform/terminal/terminal_folder_dialog.h"
#include "platform/terminal/terminal_gui.h"
#include "platform/terminal/terminal_progress.h"
#include "system/external_programs.h"
#include "system/fixed_text.h"
#include "system/win1252.h"
#include "ui/gui_block.h"
#include "ui/gui_layouts.h"
#include "ui/gui_library.h"
#include "ui/message_block.h"
#include "ui/panel_blocks.h"
#include "ui/screen_tables.h"
#include "ui/screens.h"
#include "ui/update_panel.h"
#include "ui/update_panel_data.h"
#include "ui/windows.h"

namespace {

using namespace qov;

// Each result line is flushed as it is written, so the file shows every call's outcome while the
// demo is still waiting on keys.
FILE* g_out = nullptr;

void result(const std::string& line) {
  std::fprintf(g_out, "%s\n", line.c_str());
  std::fflush(g_out);
}

// A small machine: drives C: and D: with a few folders.
class DemoHostNames : public HostNames {
public:
  // Keys are lowercase with no trailing backslash, except drive roots such as "c:\".
  DemoHostNames() {
    folders_["c:\\"] = {"Arquivos", "usr", "Utilizadores"};
    folders_["c:\\usr"] = {"local", "qov"};
    folders_["c:\\usr\\qov"] = {w1252("Gestão")};
    folders_["d:\\"] = {"autorun", "portugal"};
  }
  // A name exists if it is a key itself, or if its parent's list names a child that joins to it.
  // The found path is "/demo/" followed by the key.
  std::optional<std::string> existing(const std::string& name) override {
    std::string key = key_of(name);
    if (folders_.count(key))
      return "/demo/" + key;
    std::string parent = key_of(terminal::parent_folder(name));
    if (auto it = folders_.find(parent); it != folders_.end())
      for (const std::string& f : it->second)
        if (key_of(terminal::child_folder(parent, f)) == key)
          return "/demo/" + key;
    return std::nullopt;
  }
  // Every name can be created, and is returned unchanged.
  std::optional<std::string> for_create(const std::string& name) override { return name; }
  std::string drives() override { return "CD"; }
  std::vector<std::string> folders_in(const std::string& folder) override {
    auto it = folders_.find(key_of(folder));
    return it == folders_.end() ? std::vector<std::string>() : it->second;
  }

private:
  static std::string key_of(const std::string& name) {
    std::string k = terminal::lower_ascii(name);
    while (k.size() > 3 && k.back() == '\\')
      k.pop_back();
    return k;
  }
  std::map<std::string, std::vector<std::string>> folders_;
};

// code is a key code for a button; 0 means a plain picture.
struct Item {
  int row, column;
  int16_t code;
  const char* bitmap;
};

// The installer's clearing of "PANEL001", then the items as plain fields
// with their buttons in the key list after Esc.
void draw_board(const std::vector<Item>& items) {
  clear_panel();
  std::span<uint8_t> keys = key_list();
  GuiBlockView field = field_definition_block().view();
  field.clear_parts();
  int number = 0, key = 1;
  for (const Item& item : items) {
    // Fields are numbered from 1 in list order. Only a field with a key code gets the 'w' mark.
    field.set_number(1, static_cast<int16_t>(++number));
    field.set_number(6, static_cast<int16_t>(item.row));
    field.set_number(7, static_cast<int16_t>(item.column));
    field.set_number(18, item.code);
    field.set_character(66, item.code != 0 ? 'w' : '\0');
    // Eight spaces, then the bitmap name, cut to the variable part's 20 characters.
    std::string picture = std::string(8, ' ') + item.bitmap;
    set_text(as_field(field.variable_part().first(20)), picture);
    gui_call(kGuiSetField, field_definition_bytes());
    if (item.code != 0)
      put_le16(keys, 2 * key++, item.code);
  }
  // The panel is defined only after all its fields are set.
  gui_call(kGuiDefinePanel, panel_definition_block().bytes());
}

// Converses like the installer's screens (converse_screen), reporting every
// key it ignores: until a key of the key list or a closed window.
int16_t converse_board() {
  prepare_converse();
  GuiBlockView c = converse_block().view();
  std::span<uint8_t> keys = key_list();
  while (true) {
    gui_call(kGuiConverse, converse_block().bytes());
    int16_t key = c.number(1);
    if (key == kGuiKeyClosed)
      return key;
    // Codes are little-endian 16-bit values; the scan stops at the first 0.
    for (std::size_t i = 0; i < keys.size() / 2; ++i) {
      int16_t k = get_le16(keys, 2 * i);
      if (k == key)
        return key;
      if (k == 0)
        break;
    }
    // The key is reported and the conversation repeats, so only a listed key or a closed window
    // ends it.
    result("ignored " + std::to_string(key));
  }
}

void board() {
  draw_board({{0, 0, kPicture, "cd_qov.bmp"},
              {10, 15, kPicture, "cd_loca.bmp"},
              {12, 20, kButtonPosOrPortugal, "cd_por.bmp"},
              {14, 20, kButtonAplOrAngola, "cd_ang.bmp"},
              {16, 20, kButtonMfOrMocambique, "cd_moc.bmp"},
              {18, 20, kButtonLeave, "cdopc_sa.bmp"}});
  result("board " + std::to_string(converse_board()));
}

void show(const Message& m, const std::string& what) {
  // No answer ('\0') is reported as "-".
  char answer = show_message(m);
  result(what + " " + (answer == '\0' ? std::string("-") : std::string(1, answer)));
}

// The update list: 14 lines, more than the panel shows at once.
std::string update_list() {
  std::string list;
  for (int i = 1; i <= 14; ++i) {
    std::string line(update_line::kSize, ' ');
    std::string folder =
        i == 2 ? w1252("C:\\QOV\\MOÇAMBIQUE") : "C:\\QOV\\EMPRESA" + std::to_string(i);
    line.replace(update_line::kFolder.offset, folder.size(), folder);
    line[update_line::kZavod.offset] = i % 2 == 0 ? update_line::kZavodMark : ' ';
    line.replace(update_line::kFamily.offset, 2, kMfFamily.code);
    line.replace(update_line::kVersionText.offset, 4, "6.00");
    list += line;
  }
  return list;
}

// Hands the list to field 1 of the current panel as the register does.
void set_list(const std::string& list) {
  // Field 1 is read back from the GUI first, so its value can be replaced by the whole list before
  // it is set again.
  GuiBlock& f = field_definition_block();
  GuiBlockView v = f.view();
  prepare_field_read_back(v, 1);
  gui_call(kGuiGetField, f.bytes());
  replace_field_value(
      v, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(list.data()), list.size()));
  gui_call(kGuiSetField, field_definition_bytes());
}

// The installer's update path (run_update_path), reporting every converse.
void psetup() {
  // The outer loop rebuilds and reopens the panel after each change of selection. The inner loop
  // converses until a key leaves the panel or the chosen line differs from the last one.
  constexpr std::size_t kLine = update_line::kSize;
  std::string list = update_list();
  std::string line = list.substr(0, kLine);
  while (true) {
    draw_board({{0, 0, kPicture, "cd_qov.bmp"}, {1, 10, kPicture, "cd_actu.bmp"}});
    gui_call(kGuiLoadStoredPanel, psetup_stored_panel());
    GuiBlock window = blank_window_definition();
    window.view().set_characters(9, "PSETUP  ");
    gui_call(kGuiOpenWindow, window.bytes());
    EmptyBlock empty;
    gui_call(kGuiAfterOpen, empty.bytes);
    GuiBlockView c = psetup_converse_block().view();
    c.clear_parts();
    c.set_characters(1, "PSETUP  ");
    // The first-converse mark is set before the first converse and cleared after every converse.
    c.variable_part()[kPsetupFirstConverseOffset] = 'x';
    Field dir = psetup_dir_value();
    // The selected value starts as the first line, or as the line chosen before the reopen.
    std::memcpy(dir.data(), line.data(), kLine);
    set_list(list);
    bool changed = false;
    while (!changed) {
      gui_call(kGuiConverse, psetup_converse_block().bytes());
      c.variable_part()[kPsetupFirstConverseOffset] = 0;
      int16_t key = c.number(1);
      std::string now(dir.data(), kLine);
      std::size_t index = list.find(now);
      // The 1-based number of the line whose text matches the selected value, or 0 when none does.
      int number = index == std::string::npos ? 0 : static_cast<int>(index / kLine) + 1;
      if (leaves_update_panel(key)) {
        result("psetup " + std::to_string(key) + " line " + std::to_string(number));
        gui_call(kGuiCloseWindow, empty.bytes);
        return;
      }
      // A new selection is reported and the inner loop ends, so the window is closed and opened
      // again.
      if (now != line) {
        result("select " + std::to_string(number));
        line = now;
        changed = true;
      } else {
        result("ignored " + std::to_string(key));
      }
    }
    gui_call(kGuiCloseWindow, empty.bytes);
  }
}

void folder(TerminalFolderDialog& dialog) {
  FolderDialogBlock& b = folder_dialog_block();
  // The request is filled in Windows-1252: function "I-O", options N and S, a file name and the
  // starting folder.
  std::memcpy(b.function, "I-O", 3);
  set_text(b.title, w1252("Indique Directório Instalação"));
  b.first_option[0] = 'N';
  b.second_option[0] = 'S';
  set_text(b.file_name, "QOV.INT");
  set_text(b.folder, "c:\\usr\\qov");
  dialog.choose(b);
  // "CAN" in the function means the dialog was cancelled. Otherwise the whole 80-byte folder
  // field, padding included, is shown in UTF-8.
  if (std::string_view(b.function, 3) == "CAN")
    result("folder cancelled");
  else
    result("folder [" + utf8_from_w1252(std::string(b.folder, 80)) + "]");
}

void progress(TerminalProgress& p) {
  p.begin(w1252("D:\\portugal\\mf\\600\\QOVAPL1.ZI@"), 1000, 8);
  // Nine steps, from 0 to 1000 in 125s, each counting one more of the 8 files, 100 ms apart.
  for (uint64_t done = 0; done <= 1000; done += 125) {
    p.advance(done, done / 125);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  result("progress shown");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  p.end();
  // The second result line is written only after failure returns.
  p.failure(w1252("D:\\portugal\\mf\\600\\QOVAPL2.ZI@"), "o disco está cheio");
  result("failure dismissed");
}

// The question about files in use, asked during an archive's extraction
// for one file or for seven.
void in_use(TerminalProgress& p, bool many) {
  // The archive is first shown as complete. The question is then asked for one name, or for seven
  // when names 2 to 7 are added.
  std::string archive = w1252("D:\\runtimes\\qovexemf.ex@");
  std::vector<std::string> names = {"qovexemf/run.dll"};
  if (many)
    for (int i = 2; i <= 7; ++i)
      names.push_back("qovexemf/lição" + std::to_string(i) + ".gnt");
  p.begin(archive, 1000, 8);
  p.advance(1000, 8);
  bool retry = p.retry_in_use(archive, names);
  result(std::string(many ? "in-use-many " : "in-use ") + (retry ? "retry" : "cancel"));
  p.end();
}

} // namespace

int main(int argc, char** argv) {
  // Without a result file, or when it cannot be opened, the exit status is 2.
  if (argc < 2) {
    std::fprintf(stderr, "usage: qov-terminal-demo RESULT_FILE [scenario...]\n");
    return 2;
  }
  g_out = std::fopen(argv[1], "w");
  if (g_out == nullptr)
    return 2;
  terminal::Screen& screen = terminal::Screen::instance();
  TerminalGui gui(screen);
  DemoHostNames names;
  TerminalFolderDialog dialog(gui, &names);
  TerminalProgress bar(gui);
  // The GUI library is set before the first line is written and before any GUI call; the first
  // line is the process id.
  set_gui_library(&gui);
  result("pid " + std::to_string(getpid()));

  open_main_window();
  result("window open");
  // Unknown scenario names are skipped without a result line.
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "board")
      board();
    else if (s == "message")
      show(version_too_old_message(), "message");
    else if (s == "question")
      show(cancel_question(), "question");
    else if (s == "psetup")
      psetup();
    else if (s == "folder")
      folder(dialog);
    else if (s == "progress")
      progress(bar);
    else if (s == "in-use" || s == "in-use-many")
      in_use(bar, s == "in-use-many");
  }
  // "end" is written only after the GUI has closed.
  close_gui();
  result("end");
  std::fclose(g_out);
  return 0;
}
