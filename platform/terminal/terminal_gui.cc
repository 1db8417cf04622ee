/*
 * Answers the GUI library's calls on a text terminal: `call` hands each code either to the window,
 * converse and message handlers or to the PanelStore alone. The open windows form a stack, each
 * drawn centred; every redraw clears the screen and rebuilds the converse's clickable targets in
 * drawing order, so a focus index stays meaningful only while the layout is unchanged. A converse
 * or message box loops over drawing and reading one event until a handler yields a key or an
 * ending, then writes it back into the request block. `conversing_` is the state these handlers
 * share; it is reset at the start and end of each converse and whenever a message box is drawn.
 */
#include "platform/terminal/terminal_gui.h"

#include <algorithm>

#include "platform/gui/gui_requests.h"
#include "platform/terminal/terminal_text.h"

namespace qov {

using terminal::Event;
using terminal::Rect;
using terminal::Style;

namespace {

// A panel window for a panel without a stored size.
constexpr int kPanelRows = 12, kPanelColumns = 40;

// These hints are placed against the right end of the main window's bottom border, and their
// length in wide characters sets where they start.
const wchar_t* const kBoardHints =
    L" Tab/setas: escolher · Enter: premir · Esc: voltar · F10: sair ";

// The bytes are copied one for one with no decoding, so the field keeps its own encoding until
// shown_text converts it.
std::string view_of(std::span<const uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The bitmap name of a picture field: 8 spaces, then the name, space-padded.
std::string bitmap_of(const FieldDefinition& field) {
  // Leading spaces are dropped here; a value of only spaces gives an empty name, which
  // draw_picture_item takes to mean the field has no picture.
  std::string name = terminal::trimmed_field(view_of(field.value()));
  std::size_t start = name.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : name.substr(start);
}

// The frame takes one cell on each side; for example {5, 10, 12, 40} gives {6, 11, 10, 38}. The
// max(0, …) keeps sizes from going negative for a window under two cells high or wide.
Rect inner(const Rect& r) {
  return {r.row + 1, r.column + 1, std::max(0, r.rows - 2), std::max(0, r.columns - 2)};
}

bool is_key(const Event& e, int key) {
  return e.kind == Event::Kind::kKey && e.key == key;
}

// An Enter key and a typed space both count as pressing whatever has the focus.
bool is_press(const Event& e) {
  return is_key(e, terminal::kEnter) || (e.kind == Event::Kind::kText && e.text == L' ');
}

} // namespace

TerminalGui::TerminalGui(terminal::Screen& screen, terminal::FolderResolver resolve)
    : screen_(screen), files_(std::move(resolve)) {}

// Every code returns 0; answers reach the caller by being written into the block, through give_key
// or end_message.
int32_t TerminalGui::call(int16_t code, std::span<uint8_t> block) {
  switch (code) {
  case kGuiOpenWindow:
    open_window(block);
    return 0;
  case kGuiCloseWindow:
    close_window();
    return 0;
  case kGuiShutdown:
    screen_.stop();
    return 0;
  case kGuiConverse:
    converse(block);
    return 0;
  case kGuiMessage:
    message(block);
    return 0;
  case kGuiClearPanel:
  case kGuiDefinePanel:
    // The store is updated first, so current() sees the panel just cleared or defined; a panel
    // with a stored layout leaves board_ as it was.
    panels_.handle(code, block);
    // The board the main window shows is the panel built last.
    if (Panel* p = panels_.current(); p != nullptr && !p->layout)
      board_ = p->name;
    return 0;
  default:
    panels_.handle(code, block);
    return 0;
  }
}

void TerminalGui::open_window(std::span<uint8_t> block) {
  // The window is pushed even when the screen cannot start, so it still shows in a later redraw.
  WindowRequest request = read_window(block);
  panels_.handle(kGuiOpenWindow, block);
  Window w;
  w.panel = request.panel;
  w.title = terminal::shown_text(request.title);
  w.columns = request.columns;
  w.rows = request.rows;
  windows_.push_back(std::move(w));
  if (screen_.start())
    redraw();
}

void TerminalGui::close_window() {
  // The store hears of the close with an empty block; an unmatched close finds the stack empty and
  // pops nothing.
  panels_.handle(kGuiCloseWindow, {});
  if (!windows_.empty())
    windows_.pop_back();
  // The redraw happens only on an active screen, so a close never starts the terminal.
  if (screen_.active())
    redraw();
}

// Window geometry ---------------------------------------------------------

Rect TerminalGui::window_area(const Window& w, bool main) {
  // A stored size is used only when both dimensions are nonzero. Otherwise the main window takes
  // the fixed main size, a stored panel its layout plus two for the frame, and any other panel 12
  // × 40. On a 24 × 80 screen a 12 × 40 window lands at row 6, column 20.
  int rows = w.rows, columns = w.columns;
  if (rows == 0 || columns == 0) {
    Panel* p = panels_.find(w.panel);
    if (main) {
      rows = kMainWindowRows;
      columns = kMainWindowColumns;
    } else if (p != nullptr && p->layout && p->layout->width > 0 && p->layout->height > 0) {
      rows = p->layout->height + 2;
      columns = p->layout->width + 2;
    } else {
      rows = kPanelRows;
      columns = kPanelColumns;
    }
  }
  return {(screen_.rows() - rows) / 2, (screen_.columns() - columns) / 2, rows, columns};
}

int TerminalGui::needed_rows() {
  int rows = 0;
  // All windows are centred, so the screen has to hold the largest of them in each dimension; the
  // main window is the one with no panel name.
  for (const Window& w : windows_)
    rows = std::max(rows, window_area(w, w.panel.empty()).rows);
  return rows;
}

int TerminalGui::needed_columns() {
  int columns = 0;
  for (const Window& w : windows_)
    columns = std::max(columns, window_area(w, w.panel.empty()).columns);
  return columns;
}

// Drawing -----------------------------------------------------------------

void TerminalGui::redraw() {
  // Targets and status are rebuilt by drawing, so they are cleared first; the focus index is kept
  // and points at the same target as long as the layout is unchanged.
  conversing_.targets.clear();
  conversing_.status.clear();
  screen_.clear();
  draw_windows(0, 0);
  screen_.cursor(-1, -1);
  screen_.show();
}

std::optional<Rect> TerminalGui::draw_under_box(int rows, int columns) {
  conversing_.targets.clear();
  screen_.clear();
  // Unlike redraw, this does not show the screen; the caller draws its box and then shows.
  if (!draw_windows(rows, columns))
    return std::nullopt;
  return Rect{(screen_.rows() - rows) / 2, (screen_.columns() - columns) / 2, rows, columns};
}

bool TerminalGui::draw_windows(int extra_rows, int extra_columns) {
  // The extra size lets a dialog that is larger than every window claim room. When the terminal is
  // too small, only the enlarge request is drawn and no targets are recorded.
  int rows = std::max(needed_rows(), extra_rows);
  int columns = std::max(needed_columns(), extra_columns);
  if (screen_.rows() < rows || screen_.columns() < columns) {
    draw_enlarge_request(rows, columns);
    return false;
  }
  for (const Window& w : windows_)
    draw_window(w, w.panel.empty());
  return true;
}

void TerminalGui::draw_enlarge_request(int rows, int columns) {
  // Columns come first, as in "80 × 24".
  std::wstring need = std::to_wstring(columns) + L" × " + std::to_wstring(rows);
  std::wstring now = std::to_wstring(screen_.columns()) + L" × " + std::to_wstring(screen_.rows());
  const std::wstring lines[] = {L"A janela não cabe neste terminal.",
                                L"Aumente-o para " + need + L" (agora " + now + L").",
                                L"F10: sair"};
  int row = 0;
  for (const std::wstring& line : lines)
    screen_.text(row++, 0, line, Style::kWarning);
}

void TerminalGui::draw_window(const Window& w, bool main) {
  Rect area = window_area(w, main);
  screen_.frame(area, w.title, Style::kWindow);
  Rect content = inner(area);
  // The main window shows the board panel named by board_, not its own empty panel name; an
  // unknown panel leaves only the frame.
  Panel* p = panels_.find(main ? board_ : w.panel);
  if (p == nullptr)
    return;
  bool active = is_active(p->name);
  if (p->layout)
    draw_stored(*p, content, active);
  else
    draw_board(*p, content, active);
  if (main) {
    int bottom = area.row + area.rows - 1;
    std::wstring hints = kBoardHints;
    // The right-aligned hints end just before the bottom-right corner; the status of a focused
    // picture button goes near the left end, and only on the panel being conversed.
    screen_.text(bottom, area.column + area.columns - 1 - static_cast<int>(hints.size()), hints,
                 Style::kWindow);
    if (active && !conversing_.status.empty())
      screen_.text(bottom, area.column + 2, L" ▶ " + conversing_.status + L" ", Style::kTitle);
  }
}

// Pictures first, then their captions, so that a caption running past its
// picture is not covered by the next picture. Where two captions meet, the
// one of the picture drawn on top shows and the other is left out rather
// than shown cut (a backdrop's caption under a picture set on it).
void TerminalGui::draw_board(const Panel& panel, const Rect& content, bool active) {
  std::vector<Caption> captions;
  for (const auto& [number, field] : panel.fields)
    draw_picture_item(field, content, active, captions);
  // Captions are kept in field order; a caption is left out when any caption that comes later
  // overlaps it, since the later one belongs to a picture drawn on top.
  for (std::size_t i = 0; i < captions.size(); ++i) {
    const Caption& c = captions[i];
    if (std::any_of(captions.begin() + i + 1, captions.end(),
                    [&](const Caption& later) { return terminal::overlap(c.cells, later.cells); }))
      continue;
    screen_.text(c.place.row, c.place.column, c.text, c.style, &content);
    if (c.style == Style::kFocus) {
      // For a focused caption, cells reaches one column beyond place on each side, so these marks
      // land just outside the text.
      screen_.text(c.cells.row, c.cells.column, L"▶", Style::kFocus, &content);
      screen_.text(c.cells.row, c.cells.column + c.cells.columns - 1, L"◀", Style::kFocus,
                   &content);
    }
  }
}

// A picture drawn from its bitmap carries its caption on its bottom row, so
// that every choice can be read at once. A one-row picture that is no button
// is an ornament (a separator strip) and carries none.
void TerminalGui::draw_picture_item(const FieldDefinition& field, const Rect& content, bool active,
                                    std::vector<Caption>& captions) {
  std::string name = bitmap_of(field);
  // A field with no bitmap name is skipped entirely, buttons included, so it gets no target.
  if (name.empty())
    return;
  int16_t code = field.number(field_definition::kButtonCodeNumber);
  int row = content.row + field.number(field_definition::kRowNumber);
  int column = content.column + field.number(field_definition::kColumnNumber);
  bool button = active && code != 0;
  // targets.size() is the index this button is about to take, so the focus matches the button only
  // because targets are pushed in the same order on every draw.
  bool focused = button && conversing_.focus == static_cast<int>(conversing_.targets.size());
  std::wstring caption = terminal::shown_text(files_.config().caption(name));
  // Without colour, or without a bitmap file, the picture is drawn as a text label instead.
  const terminal::CellPicture* picture = screen_.has_colour() ? files_.picture(name) : nullptr;
  Rect area;
  if (picture != nullptr) {
    area = {row, column, picture->rows, picture->columns};
    for (int r = 0; r < picture->rows; ++r)
      for (int c = 0; c < picture->columns; ++c)
        screen_.picture_cell(row + r, column + c, picture->upper_at(c, r), picture->lower_at(c, r),
                             &content);
    // The caption's place is joined into the area, so a click on a caption that runs past the
    // picture still hits the button.
    if (code != 0 || picture->rows > 1) {
      Rect place = terminal::caption_place(area, static_cast<int>(caption.size()));
      Style style = code == 0 ? Style::kLabel : focused ? Style::kFocus : Style::kButton;
      area = terminal::united(area, place);
      // The focus marks stand either side of the caption, just outside the
      // picture when the caption is as wide as it or wider.
      Rect cells = focused ? Rect{place.row, place.column - 1, 1, place.columns + 2} : place;
      captions.push_back({place, cells, caption, style});
    }
    if (focused)
      conversing_.status = caption;
  } else {
    // A button reads "[ caption ]" and a plain label " caption "; its clickable area is that one
    // row of text.
    std::wstring label = code != 0 ? L"[ " + caption + L" ]" : L" " + caption + L" ";
    Style style = code == 0 ? Style::kLabel : focused ? Style::kFocus : Style::kButton;
    screen_.text(row, column, label, style, &content);
    area = {row, column, 1, static_cast<int>(label.size())};
  }
  // Buttons on a panel that is not being conversed are drawn but never become targets, so they
  // cannot be pressed.
  if (button)
    conversing_.targets.push_back({area, code});
}

void TerminalGui::draw_stored(const Panel& panel, const Rect& content, bool active) {
  const StoredPanel& layout = *panel.layout;
  screen_.text(content.row + 1, content.column, terminal::shown_text(layout.caption), Style::kTitle,
               &content);
  // The list is drawn before the buttons, so the list's target index comes before those of the
  // buttons.
  if (!layout.lists.empty())
    draw_list_field(panel, content, active);
  for (const StoredPanel::Button& b : layout.buttons) {
    bool focused = active && conversing_.focus == static_cast<int>(conversing_.targets.size());
    std::wstring label = L"[ " + terminal::shown_text(b.caption) + L" ]";
    int row = content.row + b.row, column = content.column + b.column;
    screen_.text(row, column, label, focused ? Style::kFocus : Style::kButton, &content);
    if (active)
      conversing_.targets.push_back(
          {{row, column, 1, static_cast<int>(label.size())}, static_cast<int16_t>(b.key)});
  }
}

// The first list field under its headings. The panel conversed shows the
// lines, selection and scrolling of the converse; another shows its list
// from the top.
void TerminalGui::draw_list_field(const Panel& panel, const Rect& content, bool active) {
  const StoredPanel& layout = *panel.layout;
  const StoredPanel::ListField& lf = layout.lists.front();
  // Only the first list field is drawn, and it is never smaller than one cell; heading columns
  // count from 1 at the list's first character.
  Rect area{content.row + lf.row, content.column + lf.column, std::max(1, lf.lines),
            std::max(1, lf.width)};
  // Each heading stands over the character of the list line its column
  // names, as the panel places it.
  for (const StoredPanel::Heading& h : layout.headings)
    screen_.text(area.row - 1, area.column + h.column - 1, terminal::shown_text(h.text),
                 Style::kTitle, &content);
  std::vector<std::string> own_lines;
  const std::vector<std::string>* lines = &conversing_.lines;
  int selected = conversing_.list.selected(), first = conversing_.list.first();
  // A panel not being conversed shows its stored lines from the top, with nothing selected.
  if (!active) {
    own_lines = stored_list_lines(panel);
    lines = &own_lines;
    selected = -1;
    first = 0;
  }
  bool list_focused = active && conversing_.focus == static_cast<int>(conversing_.targets.size());
  screen_.fill(area, Style::kList);
  for (int i = 0; i < area.rows && first + i < static_cast<int>(lines->size()); ++i) {
    int line = first + i;
    // The selected line shows in the focus style while the list has the focus, and in the selected
    // style otherwise.
    Style style = line != selected ? Style::kList : list_focused ? Style::kFocus : Style::kSelected;
    screen_.text(area.row + i, area.column, terminal::shown_text((*lines)[line]), style, &content);
  }
  // The scroll arrows sit one column right of the list, on its first and last rows.
  if (first > 0)
    screen_.text(area.row, area.column + area.columns, L"▲", Style::kTitle, &content);
  if (first + area.rows < static_cast<int>(lines->size()))
    screen_.text(area.row + area.rows - 1, area.column + area.columns, L"▼", Style::kTitle,
                 &content);
  // Code 0 marks the list's target; list_area is kept for turning mouse rows into lines and for
  // the page size.
  if (active) {
    conversing_.list_area = area;
    conversing_.targets.push_back({area, 0});
  }
}

// Conversing --------------------------------------------------------------

void TerminalGui::move_focus(int step) {
  // Focus moves through the targets in reading order, which can differ from the order in which
  // they were drawn.
  conversing_.focus =
      terminal::moved_focus(terminal::reading_order(conversing_.targets), conversing_.focus, step);
}

bool TerminalGui::focus_valid() const {
  return conversing_.focus >= 0 && conversing_.focus < static_cast<int>(conversing_.targets.size());
}

bool TerminalGui::list_focused() const {
  return focus_valid() && conversing_.targets[conversing_.focus].code == 0;
}

void TerminalGui::converse(std::span<uint8_t> block) {
  ConverseRequest request = read_converse(block, panels_);
  // Resetting first keeps targets and focus from an earlier converse out of this one; a screen
  // that cannot start answers as if closed.
  conversing_ = Conversing{};
  if (!screen_.start())
    return give_key(request, kGuiKeyClosed);
  if (request.show_only) {
    redraw();
    // A show-only request draws the panel and answers 0 at once, without waiting.
    return give_key(request, 0);
  }
  conversing_.panel = request.panel;
  int16_t key;
  if (request.has_list) {
    conversing_.lines = request.lines;
    conversing_.ok_key = request.ok_key;
    key = converse_list(request);
  } else {
    key = converse_board();
  }
  give_key(request, key);
  // With the state cleared again, later redraws show no panel as active.
  conversing_ = Conversing{};
}

// Draws the panel conversed; the first target takes the focus as soon as
// there is one (a terminal too small shows none).
void TerminalGui::redraw_conversing() {
  redraw();
  // The first pass records the targets; if nothing has the focus yet, the first target takes it
  // and a second pass shows it. On a terminal that is too small there are no targets, so this is
  // retried on every redraw.
  if (conversing_.focus < 0 && !conversing_.targets.empty()) {
    move_focus(1);
    redraw();
  }
}

int16_t TerminalGui::converse_board() {
  while (true) {
    // The board is redrawn on every event, so a resize is taken up by the next pass.
    redraw_conversing();
    if (std::optional<int16_t> key = on_board_event(screen_.next()))
      return *key;
  }
}

std::optional<int16_t> TerminalGui::on_board_event(const Event& e) {
  if (e.kind == Event::Kind::kClose)
    return kGuiKeyClosed;
  if (e.kind == Event::Kind::kMouse) {
    // Only a press can pick a target; wheel events and clicks outside every target are ignored.
    int t = e.mouse == Event::Mouse::kPress
                ? terminal::target_at(conversing_.targets, e.row, e.column)
                : -1;
    if (t >= 0)
      return conversing_.targets[t].code;
    return std::nullopt;
  }
  if (is_key(e, terminal::kEscape))
    return kGuiKeyEscape;
  if (int step = terminal::focus_step(e)) {
    move_focus(step);
    return std::nullopt;
  }
  if (is_press(e) && focus_valid())
    return conversing_.targets[conversing_.focus].code;
  return std::nullopt;
}

// Selecting another line hands it to the caller at once, with key code 0.
int16_t TerminalGui::converse_list(const ConverseRequest& request) {
  Conversing& c = conversing_;
  // The first redraw fills in list_area, which set_page needs; keep_visible then scrolls so that
  // the initial selection is on screen.
  std::optional<std::size_t> found = selected_list_line(request);
  int selected = found ? static_cast<int>(*found) : -1;
  c.list = terminal::ListCursor(static_cast<int>(c.lines.size()), selected);
  redraw_conversing();
  c.list.set_page(c.list_area.rows);
  c.list.keep_visible();
  while (true) {
    redraw_conversing();
    c.list.set_page(c.list_area.rows);
    if (std::optional<int16_t> key = on_list_event(screen_.next(), request))
      return *key;
  }
}

bool TerminalGui::select_line(std::optional<int> line, const ConverseRequest& request) {
  // No change of selection gives nullopt, and nothing is written.
  return line && select_list_line(request, conversing_.lines[*line]);
}

std::optional<int16_t> TerminalGui::on_list_event(const Event& e, const ConverseRequest& request) {
  Conversing& c = conversing_;
  if (e.kind == Event::Kind::kClose)
    return kGuiKeyClosed;
  // A resize does nothing here, so the loop's redraw lays the list out again.
  if (e.kind == Event::Kind::kResize)
    return std::nullopt;
  if (e.kind == Event::Kind::kMouse) {
    if (e.mouse != Event::Mouse::kPress) {
      // Any mouse event other than a press scrolls: three lines up for wheel-up, three down
      // otherwise.
      c.list.scroll(e.mouse == Event::Mouse::kWheelUp ? -3 : 3);
      return std::nullopt;
    }
    int t = terminal::target_at(c.targets, e.row, e.column);
    if (t < 0)
      return std::nullopt;
    if (c.targets[t].code != 0)
      return c.targets[t].code;
    // A click on the list gives it the focus; the clicked row, counted from the list's top,
    // becomes the line, and 0 is returned only when the selection changed and was written.
    c.focus = t;
    std::optional<int> line = c.list.line_on_row(e.row - c.list_area.row);
    if (line && select_line(c.list.new_selection(*line), request))
      return 0;
    return std::nullopt;
  }
  if (is_key(e, terminal::kEscape))
    return kGuiKeyEscape;
  // Tab and back-tab always move the focus, even from the list, so they are checked before the
  // list's own keys.
  if (is_key(e, terminal::kTab) || is_key(e, terminal::kBackTab)) {
    move_focus(terminal::focus_step(e));
    return std::nullopt;
  }
  if (list_focused())
    return on_list_key(e, request);
  if (int step = terminal::focus_step(e)) {
    move_focus(step);
    return std::nullopt;
  }
  if (is_press(e) && focus_valid())
    return c.targets[c.focus].code;
  return std::nullopt;
}

// On the list, the arrows up and down and the page keys move the selection,
// left and right the focus, and Enter presses the panel's OK button.
std::optional<int16_t> TerminalGui::on_list_key(const Event& e, const ConverseRequest& request) {
  // Without an OK key in the request, ok_key is empty, and pressing on the list then ends nothing.
  terminal::ListCursor& list = conversing_.list;
  if (e.kind == Event::Kind::kKey) {
    if (std::optional<int> wanted = list.wanted_by(e.key)) {
      if (select_line(list.new_selection(*wanted), request))
        return 0;
      return std::nullopt;
    }
    if (e.key == terminal::kLeft || e.key == terminal::kRight) {
      move_focus(terminal::focus_step(e));
      return std::nullopt;
    }
  }
  if (is_press(e))
    return conversing_.ok_key;
  return std::nullopt;
}

// Messages ----------------------------------------------------------------

std::vector<terminal::Target> TerminalGui::draw_message_box(const std::wstring& title,
                                                            const terminal::MessageBoxLayout& box,
                                                            int focus) {
  // The reset keeps the board beneath from being drawn as active, so it gets no focus style or
  // status. Each button's target code is its index.
  conversing_ = Conversing{};
  std::vector<terminal::Target> targets;
  if (auto at = draw_under_box(box.rows, box.columns)) {
    screen_.frame(*at, title, Style::kDialog);
    for (std::size_t i = 0; i < box.lines.size(); ++i)
      screen_.text(at->row + 2 + static_cast<int>(i), at->column + 2, box.lines[i], Style::kDialog);
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
      const terminal::MessageBoxLayout::Button& b = box.buttons[i];
      Rect place{at->row + b.place.row, at->column + b.place.column, b.place.rows, b.place.columns};
      screen_.text(place.row, place.column, b.label,
                   static_cast<int>(i) == focus ? Style::kFocus : Style::kButton);
      targets.push_back({place, static_cast<int16_t>(i)});
    }
  }
  screen_.cursor(-1, -1);
  screen_.show();
  return targets;
}

void TerminalGui::message(std::span<uint8_t> block) {
  MessageBoxRequest request = read_message(block);
  // A screen that has already closed answers as if nobody were left to answer.
  if (!screen_.start() || screen_.closed())
    return end_message(request, MessageEnd::kGone);
  std::wstring title = terminal::shown_text(request.title);
  std::wstring text = terminal::shown_text(request.text);
  std::vector<std::wstring> buttons = request.question ? std::vector<std::wstring>{L"Sim", L"Não"}
                                                       : std::vector<std::wstring>{L"OK"};
  terminal::MessageBoxLayout box = terminal::message_box_layout(title, text, buttons);
  // Index 0 is "Sim" or the lone "OK", so pressing OK ends as kYes; index 1 is "Não".
  const MessageEnd ends[] = {MessageEnd::kYes, MessageEnd::kNo};
  int count = static_cast<int>(buttons.size());
  // A question whose default answer is 'n' starts with "Não" focused.
  int focus = request.question && request.default_answer == 'n' ? 1 : 0;
  while (true) {
    std::vector<terminal::Target> targets = draw_message_box(title, box, focus);
    Event e = screen_.next();
    if (e.kind == Event::Kind::kClose)
      return end_message(request, MessageEnd::kGone);
    if (e.kind == Event::Kind::kMouse && e.mouse == Event::Mouse::kPress) {
      int t = terminal::target_at(targets, e.row, e.column);
      if (t >= 0)
        return end_message(request, ends[t]);
    } else if (is_key(e, terminal::kEscape)) {
      return end_message(request, MessageEnd::kDismissed);
    } else if (is_press(e)) {
      return end_message(request, ends[focus]);
    } else if (int step = terminal::focus_step(e)) {
      // The focus wraps around; with two buttons, one step from 1 gives 0, and a step back from 0
      // gives (0 − 1 + 2) % 2 = 1.
      focus = (focus + step + count) % count;
    } else if (request.question && e.kind == Event::Kind::kText &&
               (e.text == L's' || e.text == L'S' || e.text == L'n' || e.text == L'N')) {
      return end_message(request,
                         e.text == L's' || e.text == L'S' ? MessageEnd::kYes : MessageEnd::kNo);
    }
  }
}

} // namespace qov
