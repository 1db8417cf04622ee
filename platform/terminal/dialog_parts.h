// The parts of the terminal front end's conversations that need no terminal:
// the cursor of a list, the step a key moves the focus by, and the layout of
// a message box.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/board_layout.h"
#include "platform/terminal/screen.h"

namespace qov::terminal {

// The selected line of a list and the first line shown, for a list of
// `count` lines shown a page of rows at a time. No line is selected (-1)
// when the value the list was opened with is none of its lines.
class ListCursor {
public:
  ListCursor() = default;
  ListCursor(int count, int selected) : count_(count), selected_(selected) {}

  int count() const { return count_; }
  int selected() const { return selected_; }
  int first() const { return first_; }
  int page() const { return page_; }

  // The rows the list shows (at least one).
  void set_page(int rows);
  // Scrolls so that the selected line is shown, and no further than the
  // last page.
  void keep_visible();
  // Scrolls by `lines` (the mouse wheel), within the list.
  void scroll(int lines);

  // The line a movement key asks for: Up and Down one line, Page Up and Page
  // Down one page, Home and End the first and last. Nothing for other keys.
  std::optional<int> wanted_by(int key) const;
  // The line to select for a wanted line, brought into the list; nothing
  // when that line is already selected or the list is empty.
  std::optional<int> new_selection(int wanted) const;
  // The line shown on a row of the list (from 0); nothing past the last.
  std::optional<int> line_on_row(int row) const;

private:
  int last_first() const;

  int count_ = 0;
  int selected_ = -1;
  int first_ = 0;
  int page_ = 1;
};

// How far a key moves the focus: Tab, Right and Down one forward, Back Tab,
// Left and Up one back; 0 for every other event.
int focus_step(const Event& event);

// A message box: the text wrapped inside it and its buttons on its last row
// but one, centred. Places are relative to the box's top-left cell.
struct MessageBoxLayout {
  int rows = 0, columns = 0;
  std::vector<std::wstring> lines; // the text, one per row from row 2
  struct Button {
    std::wstring label; // "[ OK ]"
    Rect place;
  };
  std::vector<Button> buttons;
};

// At least 40 and at most 66 columns: room for the title and, when it fits,
// the text on one line.
MessageBoxLayout message_box_layout(const std::wstring& title, const std::wstring& text,
                                    const std::vector<std::wstring>& buttons);

} // namespace qov::terminal
