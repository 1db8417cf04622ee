/*
 * Pure arithmetic for terminal dialogs: a list's selection and scroll position, the focus step of
 * a key, and a message box's size and button places. ListCursor keeps first_ within
 * 0..last_first() through the clamps in keep_visible and scroll. wanted_by only proposes a line,
 * which may be out of range, and new_selection then clamps it and drops the case where nothing
 * changes, so callers pass one into the other.
 */
#include "platform/terminal/dialog_parts.h"

#include <algorithm>

#include "platform/terminal/terminal_text.h"

namespace qov::terminal {

void ListCursor::set_page(int rows) {
  page_ = std::max(1, rows);
}

// The first line of the last full page. For 14 lines at 10 a page this is 4; for a list that fits
// its page it is 0.
int ListCursor::last_first() const {
  return std::max(0, count_ - page_);
}

// With no selection (-1) both tests fail and only the clamp applies.
void ListCursor::keep_visible() {
  if (selected_ >= 0 && selected_ < first_)
    first_ = selected_;
  if (selected_ >= first_ + page_)
    first_ = selected_ - page_ + 1;
  first_ = std::clamp(first_, 0, last_first());
}

void ListCursor::scroll(int lines) {
  first_ = std::clamp(first_ + lines, 0, last_first());
}

std::optional<int> ListCursor::wanted_by(int key) const {
  switch (key) {
  case kUp:
    return selected_ - 1;
  case kDown:
    return selected_ + 1;
  case kPageUp:
    return selected_ - page_;
  case kPageDown:
    return selected_ + page_;
  case kHome:
    return 0;
  case kEnd:
    return count_ - 1;
  default:
    return std::nullopt;
  }
}

std::optional<int> ListCursor::new_selection(int wanted) const {
  if (count_ == 0)
    return std::nullopt;
  int line = std::clamp(wanted, 0, count_ - 1);
  if (line == selected_)
    return std::nullopt;
  return line;
}

// Rows past the page are not checked, only rows past the last line.
std::optional<int> ListCursor::line_on_row(int row) const {
  int line = first_ + row;
  if (row < 0 || line >= count_)
    return std::nullopt;
  return line;
}

int focus_step(const Event& event) {
  if (event.kind != Event::Kind::kKey)
    return 0;
  switch (event.key) {
  case kTab:
  case kRight:
  case kDown:
    return 1;
  case kBackTab:
  case kLeft:
  case kUp:
    return -1;
  default:
    return 0;
  }
}

MessageBoxLayout message_box_layout(const std::wstring& title, const std::wstring& text,
                                    const std::vector<std::wstring>& buttons) {
  // The text keeps two columns from each side; the title four.
  constexpr int kMinColumns = 40, kMaxColumns = 66;
  constexpr int kTextMargin = 2, kTitleMargin = 4;
  // A label is "[ " and "] " around the text, and three cells part two.
  constexpr int kLabelFrame = 4, kButtonGap = 3;

  MessageBoxLayout box;
  int wanted =
      static_cast<int>(std::max(title.size() + 2 * kTitleMargin, text.size() + 2 * kTextMargin));
  box.columns = std::clamp(wanted, kMinColumns, kMaxColumns);
  box.lines = wrapped(text, static_cast<std::size_t>(box.columns - 2 * kTextMargin));
  // Frame, a blank row, the text, a blank row, the buttons, frame.
  box.rows = static_cast<int>(box.lines.size()) + 5;

  int width = 0;
  for (const std::wstring& b : buttons)
    width += static_cast<int>(b.size()) + kLabelFrame + kButtonGap;
  // width counts a gap after every button, so adding one gap back removes the last one. A single
  // OK has width 6+3=9, giving (40-9+3)/2=17.
  int column = (box.columns - width + kButtonGap) / 2;
  int row = box.rows - 2;
  for (const std::wstring& b : buttons) {
    std::wstring label = L"[ " + b + L" ]";
    int size = static_cast<int>(label.size());
    box.buttons.push_back({label, {row, column, 1, size}});
    column += size + kButtonGap;
  }
  return box;
}

} // namespace qov::terminal
