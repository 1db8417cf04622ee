#include "platform/gui/gui_requests.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/gui_block.h"
#include "ui/gui_library.h"
#include "ui/stored_panel_format.h"

namespace qov {
namespace {

std::string text(std::span<const uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Appends a 16-bit number, or a text padded with spaces to `size`.
void add(std::vector<uint8_t>& out, int16_t number) {
  out.push_back(static_cast<uint8_t>(number & 0xff));
  out.push_back(static_cast<uint8_t>((number >> 8) & 0xff));
}
void add(std::vector<uint8_t>& out, std::string s, std::size_t size) {
  s.resize(size, ' ');
  out.insert(out.end(), s.begin(), s.end());
}

// A stored panel (code 128) named `name` with one list field 1 of `width`
// characters and one button: "PSETUP" reduced to what a converse reads.
std::vector<uint8_t> stored_panel(const std::string& name, int16_t width, const std::string& button,
                                  int16_t key) {
  std::vector<uint8_t> items;
  add(items, stored_panel::kListField);
  add(items, 18 + 5);
  for (int16_t n : {int16_t{1}, int16_t{3}, int16_t{2}, width, int16_t{4}})
    add(items, n);
  add(items, "DIR", 8);
  add(items, "X(" + std::to_string(width) + ")", 5);
  add(items, stored_panel::kButton);
  add(items, 28 + 2);
  for (int16_t n : {key, int16_t{9}, int16_t{2}})
    add(items, n);
  add(items, button, 10);
  add(items, "PEQOK.BMP", 12);
  add(items, "OK", 2);
  add(items, stored_panel::kEnd);

  std::vector<uint8_t> block = {0, 0};
  add(block, name, 8);
  add(block, static_cast<int16_t>(stored_panel::kFirstItemOffset + items.size()));
  add(block, 40);
  add(block, 12);
  block.insert(block.end(), items.begin(), items.end());
  return block;
}

// Hands `list` over as the value of the current panel's field 1, as the
// installer does with code 7.
void set_list(PanelStore& panels, const std::string& list) {
  std::string variable = "DIR     X(5)      " + list + "LISTBOX ";
  GuiBlock field({30, 52, 74, static_cast<int16_t>(variable.size()), 8, 10,
                  static_cast<int16_t>(list.size()), 0, 8, 0, 0, 0, 0, -1, 44},
                 variable.size());
  field.view().set_number(1, 1);
  std::copy(variable.begin(), variable.end(), field.view().variable_part().begin());
  ASSERT_TRUE(panels.handle(kGuiSetField, field.bytes()));
  ASSERT_EQ(get_le16(field.bytes(), 0), PanelStore::kDone);
}

// A converse block on `panel` for a list of 5-character lines, whose list
// value (after the two leading sub-items) holds `value`; `variable_room`
// bytes of variable part.
GuiBlock converse_block(const std::string& panel, const std::string& value = "",
                        std::size_t variable_room = converse::list_panel_variable_size(5)) {
  GuiBlock b(converse::list_panel_header(5), variable_room);
  b.view().set_characters(converse::kPanelNameCharacter, panel);
  std::copy(value.begin(), value.end(),
            b.view().variable_part().begin() + converse::kListValueOffset);
  return b;
}

TEST(GuiRequestsTest, WindowDefinitionsGiveTheirPanelTitleAndSize) {
  struct Case {
    const char* name;
    const char* panel; // characters 9 to 16, NUL when empty
    std::string title; // the variable part
    int16_t columns, rows;
    const char* want_panel;
    const char* want_title;
    int want_columns, want_rows;
  };
  const Case cases[] = {
      {"the main window", "", "QOV-Software (Setup)" + std::string(80, ' '), 84, 34, "",
       "QOV-Software (Setup)", 84, 34},
      {"a panel window, all else NUL", "PSETUP  ", "", 0, 0, "PSETUP  ", "", 0, 0},
      {"a title ending in NULs, a negative size", "", std::string("Tit le\0\0 ", 9), -3, -1, "",
       "Tit le", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiBlock b(window_definition::kHeader, window_definition::kVariableSize);
    GuiBlockView v = b.view();
    v.set_characters(window_definition::kPanelNameCharacter, c.panel);
    v.set_number(window_definition::kColumnsNumber, c.columns);
    v.set_number(window_definition::kRowsNumber, c.rows);
    std::copy(c.title.begin(), c.title.end(), v.variable_part().begin());
    WindowRequest w = read_window(b.bytes());
    EXPECT_EQ(w.panel, c.want_panel);
    EXPECT_EQ(w.title, c.want_title);
    EXPECT_EQ(w.columns, c.want_columns);
    EXPECT_EQ(w.rows, c.want_rows);
  }
  EXPECT_EQ(kMainWindowColumns, 84);
  EXPECT_EQ(kMainWindowRows, 34);
}

// The list's width and the OK key come from the panel as loaded: a panel of
// 5-character lines and "OK" on key 42 is read by its own values.
TEST(GuiRequestsTest, ConversesReadTheListOfTheLoadedPanel) {
  PanelStore panels;
  // A board whose field 1 is a picture, not a list.
  std::vector<uint8_t> board = {0, 0, 'P', 'A', 'N', 'E', 'L', '0', '0', '1'};
  ASSERT_TRUE(panels.handle(kGuiClearPanel, board));
  set_list(panels, "aaaaabbbbb");
  std::vector<uint8_t> list_panel = stored_panel("LIST    ", 5, "ICON-OK", 42);
  std::vector<uint8_t> other_panel = stored_panel("OTHER   ", 5, "ICON-F1", 316);
  ASSERT_TRUE(panels.handle(kGuiLoadStoredPanel, other_panel));
  ASSERT_TRUE(panels.handle(kGuiLoadStoredPanel, list_panel));
  ASSERT_EQ(get_le16(list_panel, 0), PanelStore::kDone);
  set_list(panels, "aaaaabbbbbccccc"
                   "dd"); // three lines and a piece

  struct Case {
    const char* name;
    GuiBlock block;
    bool has_list;
    std::vector<std::string> lines;
    std::size_t value_size;
    std::optional<int16_t> ok_key;
    std::optional<std::size_t> selected;
  };
  const std::vector<std::string> lines = {"aaaaa", "bbbbb", "ccccc"};
  Case cases[] = {
      {"the list panel, line 2 selected", converse_block("LIST    ", "bbbbb"), true, lines, 5, 42,
       1},
      {"a value matching no line", converse_block("LIST    ", "bbbbx"), true, lines, 5, 42,
       std::nullopt},
      {"no room for the value", converse_block("LIST    ", "", converse::kListValueOffset + 4),
       true, lines, 0, 42, std::nullopt},
      // Its list as loaded: one line of spaces.
      {"a list panel without an OK button",
       converse_block("OTHER   ", "     "),
       true,
       {"     "},
       5,
       std::nullopt,
       0},
      {"a board", converse_block("PANEL001"), false, {}, 0, std::nullopt, std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConverseRequest r = read_converse(c.block.bytes(), panels);
    EXPECT_FALSE(r.show_only);
    EXPECT_EQ(r.has_list, c.has_list);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.list_value.size(), c.value_size);
    EXPECT_EQ(r.ok_key, c.ok_key);
    EXPECT_EQ(selected_list_line(r), c.selected);
  }
}

TEST(GuiRequestsTest, ConverseAnswersGoIntoTheBlock) {
  PanelStore panels;
  std::vector<uint8_t> list_panel = stored_panel("LIST    ", 5, "ICON-OK", 42);
  ASSERT_TRUE(panels.handle(kGuiLoadStoredPanel, list_panel));
  set_list(panels, "aaaaabbbbb");

  GuiBlock b = converse_block("LIST    ", "aaaaa");
  b.view().set_character(kConverseShowOnlyCharacter, 'n');
  ConverseRequest r = read_converse(b.bytes(), panels);
  EXPECT_TRUE(r.show_only);
  ASSERT_TRUE(select_list_line(r, r.lines[1] + "more than the width"));
  give_key(r, -5);
  std::span<uint8_t> variable = b.view().variable_part();
  // The value alone changes, cut to its width; the bytes around it stay.
  EXPECT_EQ(text(variable),
            std::string(converse::kListValueOffset, '\0') + "bbbbb" +
                std::string(variable.size() - converse::kListValueOffset - 5, '\0'));
  EXPECT_EQ(b.view().number(converse::kKeyCodeNumber), -5);

  GuiBlock no_room = converse_block("LIST    ", "", converse::kListValueOffset + 4);
  EXPECT_FALSE(select_list_line(read_converse(no_room.bytes(), panels), "bbbbb"));
}

// Title and text are cut at their widths and lose their trailing spaces and
// NULs; letter 1 "q" makes a question, letter 2 "n" offers "n" first.
TEST(GuiRequestsTest, MessagesGiveTheirTextsAndKind) {
  struct Case {
    const char* letters;
    std::string title, text;
    std::string want_title, want_text;
    bool question;
    char default_answer;
  };
  const std::string long_title = std::string(60, 'T');
  const Case cases[] = {
      {"qny", "Cancelamento", "Pretende cancelar?", "Cancelamento", "Pretende cancelar?", true,
       'n'},
      {"qyy", "", "Pretende repetir", "", "Pretende repetir", true, 'y'},
      {"s\0\0", "Erro", "", "Erro", "", false, 'y'},
      {"io\0", long_title, std::string("Fim\0\0\0", 6), long_title, "Fim", false, 'y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    GuiBlock b(message_block_layout::kHeader, message_block_layout::kVariableSize);
    GuiBlockView v = b.view();
    for (std::size_t i = 0; i < message_block_layout::kCallerLetters; ++i)
      v.set_character(i + 1, c.letters[i]);
    Field variable = as_field(v.variable_part());
    set_text(variable.first(message_block_layout::kTitleWidth), c.title);
    set_text(variable.subspan(message_block_layout::kTitleWidth), c.text);
    MessageBoxRequest m = read_message(b.bytes());
    EXPECT_EQ(m.title, c.want_title);
    EXPECT_EQ(m.text, c.want_text);
    EXPECT_EQ(m.question, c.question);
    EXPECT_EQ(m.default_answer, c.default_answer);
  }
}

// The one rule for letter 4, whichever front end asked.
TEST(GuiRequestsTest, HowAMessageEndsDecidesItsAnswer) {
  struct Case {
    const char* name;
    char letter1;
    MessageEnd end;
    char want; // letter 4 afterwards; '?' is what it held
  };
  const Case cases[] = {
      {"question, Sim", 'q', MessageEnd::kYes, 'y'},
      {"question, Não", 'q', MessageEnd::kNo, 'n'},
      {"question dismissed", 'q', MessageEnd::kDismissed, '?'},
      {"question with nobody left", 'q', MessageEnd::kGone, 'y'},
      {"message, OK", 's', MessageEnd::kYes, '?'},
      {"message with nobody left", 'i', MessageEnd::kGone, '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiBlock b(message_block_layout::kHeader, message_block_layout::kVariableSize);
    b.view().set_character(1, c.letter1);
    b.view().set_character(message_block_layout::kAnswerLetter, '?');
    end_message(read_message(b.bytes()), c.end);
    EXPECT_EQ(b.view().character(message_block_layout::kAnswerLetter), c.want);
  }
}

} // namespace
} // namespace qov
