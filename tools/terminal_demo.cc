// qov-terminal-demo: makes the installer's kinds of GUI calls through the
// terminal front end, in a fixed order, and writes what each call gave back
// to a result file, one line per call. The tmux tests drive it. The update
// panel is the installer's own update path over a list of its own.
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

#include "app/run_state.h"
#include "install/choice_tables.h"
#include "install/install_choices.h"
#include "install/install_record.h"
#include "install/install_register.h"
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

FILE* g_out = nullptr;

void result(const std::string& line) {
  std::fprintf(g_out, "%s\n", line.c_str());
  std::fflush(g_out);
}

// A small machine: drives C: and D: with a few folders.
class DemoHostNames : public HostNames {
public:
  DemoHostNames() {
    folders_["c:\\"] = {"Arquivos", "usr", "Utilizadores"};
    folders_["c:\\usr"] = {"local", "qov"};
    folders_["c:\\usr\\qov"] = {w1252("Gestão")};
    folders_["d:\\"] = {"autorun", "portugal"};
  }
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
    field.set_number(1, static_cast<int16_t>(++number));
    field.set_number(6, static_cast<int16_t>(item.row));
    field.set_number(7, static_cast<int16_t>(item.column));
    field.set_number(18, item.code);
    field.set_character(66, item.code != 0 ? 'w' : '\0');
    std::string picture = std::string(8, ' ') + item.bitmap;
    set_text(as_field(field.variable_part().first(20)), picture);
    gui_call(kGuiSetField, field_definition_bytes());
    if (item.code != 0)
      put_le16(keys, 2 * key++, item.code);
  }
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
    for (std::size_t i = 0; i < keys.size() / 2; ++i) {
      int16_t k = get_le16(keys, 2 * i);
      if (k == key)
        return key;
      if (k == 0)
        break;
    }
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
  char answer = show_message(m);
  result(what + " " + (answer == '\0' ? std::string("-") : std::string(1, answer)));
}

// The update list: 14 lines, more than the panel shows at once.
const std::string& demo_update_list() {
  static const std::string list = [] {
    std::string lines;
    for (int i = 1; i <= 14; ++i) {
      std::string line(update_line::kSize, ' ');
      std::string folder =
          i == 2 ? w1252("C:\\QOV\\MOÇAMBIQUE") : "C:\\QOV\\EMPRESA" + std::to_string(i);
      line.replace(update_line::kFolder.offset, folder.size(), folder);
      line[update_line::kZavod.offset] = i % 2 == 0 ? update_line::kZavodMark : ' ';
      line.replace(update_line::kFamily.offset, kMfFamily.list_name.size(), kMfFamily.list_name);
      line.replace(update_line::kVersionText.offset, update_line::kVersionText.size, " 6.000");
      lines += line;
    }
    return lines;
  }();
  return list;
}

// The number of the demo list's line that `line` is, from 1; 0 for none.
int line_number(ConstField line) {
  std::size_t index = demo_update_list().find(view(line));
  return index == std::string::npos ? 0 : static_cast<int>(index / update_line::kSize) + 1;
}

// In place of the register: the demo list as list_installations leaves its
// fields, its first line proposed.
void list_demo_installations(const RuntimeFamily&) {
  const std::string& list = demo_update_list();
  set_text(register_fields.update_list, list);
  char position[5];
  std::snprintf(position, sizeof position, "%04zu", list.size() + 1);
  std::memcpy(register_fields.list_position, position, 4);
  set_text(install_choices.update_line, std::string_view(list).substr(0, update_line::kSize));
}

// Reports each converse of "PSETUP" that the update path does not leave on:
// a new selection, or a key it ignores.
class PanelReporter : public GuiLibrary {
public:
  explicit PanelReporter(GuiLibrary& library) : library_(library) {}

  int32_t call(int16_t code, std::span<uint8_t> block) override {
    int32_t status = library_.call(code, block);
    if (code == kGuiConverse && block.data() == psetup_converse_block().bytes().data())
      report(psetup_converse_block().view().number(converse::kKeyCodeNumber));
    return status;
  }

private:
  void report(int16_t key) {
    if (leaves_update_panel(key))
      return;
    if (view(psetup_dir_value()) != view(install_choices.update_line))
      result("select " + std::to_string(line_number(psetup_dir_value())));
    else
      result("ignored " + std::to_string(key));
  }

  GuiLibrary& library_;
};

// The installer's update path on the demo list, then the key and line it was
// left with.
void psetup() {
  UpdateRegisterSteps steps = install_register_steps();
  steps.list_installations = list_demo_installations;
  int16_t key = run_update_path(kMfFamily, steps);
  result("psetup " + std::to_string(key) + " line " +
         std::to_string(line_number(psetup_dir_value())));
}

void folder(TerminalFolderDialog& dialog) {
  FolderDialogBlock& b = folder_dialog_block();
  std::memcpy(b.function, "I-O", 3);
  set_text(b.title, w1252("Indique Directório Instalação"));
  b.first_option[0] = 'N';
  b.second_option[0] = 'S';
  set_text(b.file_name, "QOV.INT");
  set_text(b.folder, "c:\\usr\\qov");
  dialog.choose(b);
  if (std::string_view(b.function, 3) == "CAN")
    result("folder cancelled");
  else
    result("folder [" + utf8_from_w1252(std::string(b.folder, 80)) + "]");
}

void progress(TerminalProgress& p) {
  p.begin(w1252("D:\\portugal\\mf\\600\\QOVAPL1.ZI@"), 1000, 8);
  for (uint64_t done = 0; done <= 1000; done += 125) {
    p.advance(done, done / 125);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  result("progress shown");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  p.end();
  p.failure(w1252("D:\\portugal\\mf\\600\\QOVAPL2.ZI@"), "o disco está cheio");
  result("failure dismissed");
}

// The question about files in use, asked during an archive's extraction
// for one file or for seven.
void in_use(TerminalProgress& p, bool many) {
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
  PanelReporter reporter(gui);
  reset_run_state();
  set_gui_library(&reporter);
  result("pid " + std::to_string(getpid()));

  open_main_window();
  result("window open");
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
  close_gui();
  result("end");
  std::fclose(g_out);
  return 0;
}
