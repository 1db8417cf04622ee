/*
 * Shows extraction progress as a box drawn over the terminal screen held by gui_. begin() resets
 * the counts and draws. advance() redraws only when the whole percentage changes or 200 ms have
 * passed. end() gives the screen back with a full redraw. failure() and retry_in_use() are modal:
 * each loops on screen.next(), redrawing its box on every event, until the user answers. Each draw
 * first starts the screen and gives up when it cannot start or has been closed.
 */
#include "platform/terminal/terminal_progress.h"

#include <algorithm>
#include <optional>

#include "platform/terminal/dialog_parts.h"
#include "platform/terminal/terminal_text.h"

namespace qov {

using terminal::Event;
using terminal::Style;

namespace {

// kInside is the width left for text, two columns of frame and margin on each side: 64 - 4 = 60.
constexpr int kColumns = 64;
constexpr int kInside = kColumns - 4;

// The end of a long name is what tells archives apart.
std::wstring tail(const std::wstring& text, int width) {
  if (static_cast<int>(text.size()) <= width)
    return text;
  // Keeps the last width - 1 characters after an ellipsis, so the result is exactly `width` long;
  // a 70-character name at width 60 becomes "…" plus its last 59 characters.
  return L"…" + text.substr(text.size() - static_cast<std::size_t>(width - 1));
}

// Only text events match, and any one of `letters` will do, so "rRcC" takes both cases of both
// keys.
bool is_text(const Event& e, std::wstring_view letters) {
  return e.kind == Event::Kind::kText && letters.find(e.text) != std::wstring_view::npos;
}

} // namespace

// For done 50, total 200, width 60: cells = 55, filled = 50 * 55 / 200 = 13 (truncated), percent =
// 25, and "25%" is padded to "  25%", so the result is exactly `width` wide.
std::wstring progress_bar(uint64_t done, uint64_t total, int width) {
  // An unknown total shows whole kilobytes, truncated: 3000 bytes gives "2 KB".
  if (total == 0)
    return std::to_wstring(done / 1024) + L" KB";
  // A done past the total would give more than 100% and a negative count of empty cells.
  done = std::min(done, total);
  int percent = static_cast<int>(done * 100 / total);
  // Five cells are kept for the right-aligned percentage, whose longest form "100%" still leaves a
  // space before it.
  int cells = std::max(0, width - 5);
  int filled = static_cast<int>(done * static_cast<uint64_t>(cells) / total);
  std::wstring pct = std::to_wstring(percent) + L"%";
  return std::wstring(static_cast<std::size_t>(filled), L'█') +
         std::wstring(static_cast<std::size_t>(cells - filled), L'░') +
         std::wstring(5 - pct.size(), L' ') + pct;
}

void TerminalProgress::begin(const std::string& archive, uint64_t total_bytes, uint64_t) {
  archive_ = archive;
  open_ = true;
  total_ = total_bytes;
  done_ = 0;
  shown_percent_ = -1;
  draw();
}

void TerminalProgress::advance(uint64_t done, uint64_t) {
  // Stored even when nothing is redrawn, so the next draw shows the latest amount.
  done_ = done;
  // Redraw when the bar moves, and now and then for an unknown total.
  int percent = total_ > 0 ? static_cast<int>(std::min(done, total_) * 100 / total_) : -1;
  auto now = std::chrono::steady_clock::now();
  // With an unknown total both percents are -1, so only the 200 ms clock causes redraws.
  if (percent != shown_percent_ || now - shown_at_ > std::chrono::milliseconds(200))
    draw();
}

void TerminalProgress::end() {
  open_ = false;
  // Does not start the screen: a terminal that was never started or has gone away is left alone.
  if (gui_.screen().active() && !gui_.screen().closed())
    gui_.redraw();
}

void TerminalProgress::draw() {
  terminal::Screen& screen = gui_.screen();
  if (!screen.start() || screen.closed())
    return;
  // Computed exactly as in advance(), so the two compare equal until the bar really moves.
  shown_percent_ = total_ > 0 ? static_cast<int>(std::min(done_, total_) * 100 / total_) : -1;
  shown_at_ = std::chrono::steady_clock::now();
  // When no box is given back, the texts are skipped but the screen is still shown.
  if (auto box = gui_.draw_under_box(7, kColumns)) {
    screen.frame(*box, L"A extrair", Style::kDialog);
    screen.text(box->row + 2, box->column + 2, tail(terminal::shown_text(archive_), kInside),
                Style::kDialog);
    screen.text(box->row + 4, box->column + 2, progress_bar(done_, total_, kInside),
                Style::kDialog);
  }
  screen.cursor(-1, -1);
  screen.show();
}

void TerminalProgress::failure(const std::string& archive, const std::string& reason) {
  // The progress box is over once a failure is reported, so the final redraw leaves it out.
  open_ = false;
  terminal::Screen& screen = gui_.screen();
  if (!screen.start() || screen.closed())
    return;
  std::vector<std::wstring> lines = terminal::wrapped(terminal::shown_utf8(reason), kInside);
  // With n reason lines the reasons take rows 5 to 4 + n, a blank row follows, [ OK ] sits on row
  // n + 6 = rows - 2 and the frame ends it; two lines give 10 rows.
  int rows = static_cast<int>(lines.size()) + 8;
  while (true) {
    // Rebuilt on each pass, so a mouse press is tested against where the button was last drawn.
    terminal::Rect ok;
    if (auto box = gui_.draw_under_box(rows, kColumns)) {
      screen.frame(*box, L"Erro na extracção", Style::kDialog);
      screen.text(box->row + 2, box->column + 2, L"Não foi possível extrair o arquivo",
                  Style::kDialog);
      screen.text(box->row + 3, box->column + 2, tail(terminal::shown_text(archive), kInside),
                  Style::kDialog);
      for (std::size_t i = 0; i < lines.size(); ++i)
        screen.text(box->row + 5 + static_cast<int>(i), box->column + 2, lines[i], Style::kDialog);
      // Centred: (64 - 6) / 2 = 29 columns in, 6 wide like "[ OK ]".
      ok = {box->row + rows - 2, box->column + (kColumns - 6) / 2, 1, 6};
      screen.text(ok.row, ok.column, L"[ OK ]", Style::kFocus);
    }
    screen.cursor(-1, -1);
    screen.show();
    Event e = screen.next();
    bool dismissed = e.kind == Event::Kind::kClose ||
                     (e.kind == Event::Kind::kKey &&
                      (e.key == terminal::kEnter || e.key == terminal::kEscape)) ||
                     (e.kind == Event::Kind::kText && e.text == L' ') ||
                     (e.kind == Event::Kind::kMouse && e.mouse == Event::Mouse::kPress &&
                      ok.contains(e.row, e.column));
    if (dismissed)
      break;
  }
  // A full redraw, since open_ is now false and the progress box must not come back.
  gui_.redraw();
}

// The question's box with its buttons, "Repetir" then "Cancelar"; gives
// their places (none when the terminal is too small).
std::vector<terminal::Target> TerminalProgress::draw_in_use(const InUseQuestion& q, int focus) {
  terminal::Screen& screen = gui_.screen();
  std::vector<std::wstring> lead = terminal::wrapped(terminal::shown_utf8(q.lead), kInside);
  std::vector<std::wstring> advice = terminal::wrapped(terminal::shown_utf8(q.advice), kInside);
  // Frame, a blank row, the lead, the names, a blank row, the advice, a
  // blank row, the buttons, frame.
  int rows = static_cast<int>(lead.size() + q.lines.size() + advice.size()) + 6;
  std::vector<terminal::Target> buttons;
  if (auto box = gui_.draw_under_box(rows, kColumns)) {
    screen.frame(*box, terminal::shown_utf8(q.title), Style::kDialog);
    int row = box->row + 2, column = box->column + 2;
    for (const std::wstring& line : lead)
      screen.text(row++, column, line, Style::kDialog);
    for (const std::string& name : q.lines)
      screen.text(row++, column + 2, tail(terminal::shown_utf8(name), kInside - 2), Style::kDialog);
    ++row;
    for (const std::wstring& line : advice)
      screen.text(row++, column, line, Style::kDialog);
    const std::wstring labels[] = {L"[ Repetir ]", L"[ Cancelar ]"};
    // The labels are 11 and 12 wide plus a 3-column gap: 26 in all, starting (64 - 26) / 2 = 19
    // columns in, so "Cancelar" starts at 19 + 11 + 3 = 33.
    int width = static_cast<int>(labels[0].size() + labels[1].size()) + 3;
    int at = box->column + (kColumns - width) / 2;
    for (int i = 0; i < 2; ++i) {
      int size = static_cast<int>(labels[i].size());
      terminal::Rect place{box->row + rows - 2, at, 1, size};
      screen.text(place.row, place.column, labels[i], i == focus ? Style::kFocus : Style::kButton);
      // Target 0 is "Repetir" and 1 is "Cancelar"; retry_in_use() reads a hit on 0 as yes.
      buttons.push_back({place, static_cast<int16_t>(i)});
      at += size + 3;
    }
  }
  screen.cursor(-1, -1);
  screen.show();
  return buttons;
}

// The archive is not used; the question is built from the names alone.
bool TerminalProgress::retry_in_use(const std::string&, const std::vector<std::string>& names) {
  terminal::Screen& screen = gui_.screen();
  if (!screen.start() || screen.closed())
    return false;
  InUseQuestion q = in_use_question(names);
  int focus = 0; // "Repetir"
  std::optional<bool> answer;
  while (!answer) {
    // Redrawn on each event, so a change of focus shows at once.
    std::vector<terminal::Target> buttons = draw_in_use(q, focus);
    Event e = screen.next();
    if (e.kind == Event::Kind::kClose ||
        (e.kind == Event::Kind::kKey && e.key == terminal::kEscape))
      answer = false;
    else if (e.kind == Event::Kind::kMouse && e.mouse == Event::Mouse::kPress) {
      // A press that hits no button leaves the question open.
      if (int t = terminal::target_at(buttons, e.row, e.column); t >= 0)
        answer = t == 0;
    } else if ((e.kind == Event::Kind::kKey && e.key == terminal::kEnter) || is_text(e, L" "))
      answer = focus == 0;
    else if (is_text(e, L"rRcC"))
      answer = is_text(e, L"rR");
    else if (int step = terminal::focus_step(e))
      focus = (focus + step + 2) % 2;
  }
  // The progress box comes back while the extraction goes on.
  if (open_ && !screen.closed())
    draw();
  else
    gui_.redraw();
  return *answer;
}

} // namespace qov
