#include "platform/terminal/dialog_parts.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace qov::terminal {
namespace {

// A list of 14 lines shown 10 at a time, as the update panel shows it.
ListCursor cursor(int selected, int count = 14) {
  ListCursor c(count, selected);
  c.set_page(10);
  c.keep_visible();
  return c;
}

TEST(ListCursorTest, MovementKeysAskForLinesThatAreBroughtIntoTheList) {
  struct Case {
    int selected;
    int key;
    std::optional<int> selection; // what the key selects
  };
  const Case cases[] = {
      {3, kDown, 4},      {3, kUp, 2},        {0, kUp, std::nullopt}, // the first stays
      {13, kDown, {}},    {3, kPageDown, 13}, {12, kPageUp, 2},
      {8, kPageDown, 13}, // past the end: the last line
      {5, kHome, 0},      {5, kEnd, 13},      {13, kEnd, std::nullopt},
      {-1, kUp, 0},       {-1, kDown, 0}, // from no selection, the first line
  };
  for (const Case& c : cases) {
    ListCursor list = cursor(c.selected);
    std::optional<int> wanted = list.wanted_by(c.key);
    ASSERT_TRUE(wanted) << c.selected << " " << c.key;
    EXPECT_EQ(list.new_selection(*wanted), c.selection) << c.selected << " " << c.key;
  }
  EXPECT_FALSE(cursor(3).wanted_by(kTab));
  EXPECT_FALSE(cursor(-1, 0).new_selection(0)); // an empty list selects nothing
}

TEST(ListCursorTest, KeepsTheSelectionShownWithinTheLastPage) {
  struct Case {
    int selected;
    int first; // after keep_visible from the top
  };
  for (Case c : {Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{13, 4}, Case{-1, 0}}) {
    EXPECT_EQ(cursor(c.selected).first(), c.first) << c.selected;
  }
  // A list shorter than its page never scrolls.
  EXPECT_EQ(cursor(4, 5).first(), 0);
}

TEST(ListCursorTest, WheelScrollsWithinTheListAndRowsMapToLines) {
  ListCursor list = cursor(0);
  list.scroll(3);
  EXPECT_EQ(list.first(), 3);
  EXPECT_EQ(list.line_on_row(0), 3);
  EXPECT_EQ(list.line_on_row(9), 12);
  list.scroll(3);
  EXPECT_EQ(list.first(), 4); // the last page
  EXPECT_EQ(list.line_on_row(9), 13);
  list.scroll(-30);
  EXPECT_EQ(list.first(), 0);
  EXPECT_FALSE(cursor(0, 5).line_on_row(5)); // below the last line
}

TEST(FocusStepTest, TabAndArrowsMoveTheFocus) {
  struct Case {
    Event event;
    int step;
  };
  auto key = [](int k) {
    Event e;
    e.key = k;
    return e;
  };
  Event space;
  space.kind = Event::Kind::kText;
  space.text = L' ';
  Event click;
  click.kind = Event::Kind::kMouse;
  for (Case c : {Case{key(kTab), 1}, Case{key(kRight), 1}, Case{key(kDown), 1},
                 Case{key(kBackTab), -1}, Case{key(kLeft), -1}, Case{key(kUp), -1},
                 Case{key(kEnter), 0}, Case{key(kPageDown), 0}, Case{space, 0}, Case{click, 0}})
    EXPECT_EQ(focus_step(c.event), c.step) << c.event.key;
}

TEST(MessageBoxLayoutTest, SizesTheBoxAndCentresItsButtons) {
  // A short message: the narrowest box, its one button centred.
  MessageBoxLayout ok = message_box_layout(L"Fim", L"Feito.", {L"OK"});
  EXPECT_EQ(ok.columns, 40);
  EXPECT_EQ(ok.rows, 6);
  EXPECT_EQ(ok.lines, std::vector<std::wstring>{L"Feito."});
  ASSERT_EQ(ok.buttons.size(), 1u);
  EXPECT_EQ(ok.buttons[0].label, L"[ OK ]");
  const Rect& b = ok.buttons[0].place;
  EXPECT_EQ(b.row, 4);
  EXPECT_EQ(b.column, 17); // 17 cells either side of its 6
  EXPECT_EQ(b.columns, 6);

  // A long text: the widest box, wrapped inside its margins; two buttons
  // three cells apart.
  std::wstring text(100, L'x');
  text[50] = L' ';
  MessageBoxLayout question = message_box_layout(L"Pergunta", text, {L"Sim", L"Não"});
  EXPECT_EQ(question.columns, 66);
  ASSERT_EQ(question.lines.size(), 2u);
  EXPECT_EQ(question.lines[0].size(), 50u);
  EXPECT_EQ(question.rows, 7);
  ASSERT_EQ(question.buttons.size(), 2u);
  const Rect& yes = question.buttons[0].place;
  const Rect& no = question.buttons[1].place;
  EXPECT_EQ(yes.row, 5);
  EXPECT_EQ(no.column, yes.column + yes.columns + 3);
  int left = yes.column, right = 66 - (no.column + no.columns);
  EXPECT_LE(std::abs(left - right), 1); // centred
}

} // namespace
} // namespace qov::terminal
