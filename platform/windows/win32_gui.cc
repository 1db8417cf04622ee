/*
 * Drives the installer's Windows screens from coded request blocks. call sends each code to
 * opening or closing a window, or building and painting the main "board" of pictures and picture
 * buttons. It also runs a converse that waits for a key, or shows a message. The panel store
 * panels_ keeps a stack of open window names: an empty name on top means the main window, any
 * other name means a panel window with a list and buttons. Both windows use one class whose
 * procedure reaches this object through GWLP_USERDATA, and clicks and keys only set key_, which
 * wait_for_key's message loop waits on. Bitmaps are loaded once per lowercased name, and their
 * resampled copies are kept per size and deleted in the destructor.
 */
#include "platform/windows/win32_gui.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "platform/gui/gui_requests.h"
#include "platform/windows/common_controls.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_dialog.h"
#include "platform/windows/win32_dpi.h"
#include "platform/windows/win32_message.h"

namespace qov {
namespace {

// The main window and every panel window are created from this one class, so window_proc serves
// both and handle tells them apart by comparing the handle with main_ and panel_window_.
constexpr wchar_t kWindowClass[] = L"QovSetupWindow";
// Board button i gets id kBoardButtonId + i and panel button i gets kPanelButtonId + i; handle
// subtracts these bases to find the index. Every check there also compares the window, so an equal
// number in the two windows does not clash.
constexpr int kBoardButtonId = 100;
constexpr int kListId = 1999;
constexpr int kPanelButtonId = 2000;

// Drops only trailing spaces and NUL bytes (the two-character view keeps the NUL) and leaves
// leading blanks. For example "LOGO.BMP \0\0" gives "LOGO.BMP", and an all-blank input gives "".
std::string trimmed(std::string_view s) {
  std::size_t end = s.find_last_not_of(std::string_view(" \0", 2));
  return std::string(end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1));
}

// Copies the bytes as they are, so embedded NULs and Windows-1252 bytes survive into the string.
std::string text_of(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Lowercases ASCII only; other bytes, accented Windows-1252 letters included, stay as they are. It
// serves as the bitmap cache key, so "LOGO.BMP" and "logo.bmp" share one entry.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return s;
}

// The configuration file named by "sp2cfg".
std::wstring config_file() {
  wchar_t value[MAX_PATH];
  // The call returns the length without the terminator when the value fits, the buffer size it
  // needs when it does not, and 0 when the variable is unset. So both a missing and an over-long
  // value give an empty name.
  DWORD n = GetEnvironmentVariableW(L"sp2cfg", value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(value, n) : L"";
}

// Reads about 1 MiB at most: the loop stops once 1 << 20 bytes are held, though the last read can
// add up to 4095 more. A file that cannot be opened gives an empty string, and a failing read
// keeps what was read before it.
std::string read_small_file(const std::wstring& name) {
  std::string bytes;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return bytes;
  char buffer[4096];
  DWORD got = 0;
  // A successful read of 0 bytes marks the end of the file and ends the loop.
  while (bytes.size() < (1u << 20) && ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

// The folder of the configuration file: the pictures sit beside it.
std::wstring picture_folder() {
  wchar_t value[MAX_PATH];
  // When the configured name has no slash or backslash, an unset sp2cfg included, the pictures are
  // looked for in the current directory instead.
  std::wstring cfg = config_file();
  DWORD n = 0;
  std::size_t slash = cfg.find_last_of(L"\\/");
  if (slash != std::wstring::npos)
    return cfg.substr(0, slash);
  n = GetCurrentDirectoryW(MAX_PATH, value);
  return std::wstring(value, n);
}

void register_class(WNDPROC proc) {
  // The flag is set after the first attempt whatever RegisterClassExW returned, so later Win32Gui
  // objects reuse that one registration.
  static bool done = false;
  if (done)
    return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A system colour index plus one is how a class background brush is given as a colour rather
  // than a brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
  done = true;
}

// The colour of the frame round a board button under the mouse.
constexpr COLORREF kHoverColour = RGB(255, 200, 40);

} // namespace

Win32Gui::Win32Gui() {
  register_class(&Win32Gui::window_proc);
  // The common controls are set up here for the tooltip window that add_tooltips creates.
  common_controls::init(ICC_WIN95_CLASSES);
}

Win32Gui::~Win32Gui() {
  // The windows go first, then the GDI objects: the loaded originals, their resampled copies and
  // the list font. Null entries stand for failed loads or resamples and are skipped.
  destroy_all();
  for (auto& [name, b] : bitmaps_)
    if (b != nullptr)
      DeleteObject(b);
  for (auto& [key, b] : scaled_bitmaps_)
    if (b != nullptr)
      DeleteObject(b);
  if (list_font_ != nullptr)
    DeleteObject(list_font_);
}

// For opening, panels_ records the window first so that open_window finds its name on top of
// windows(). For closing, close_window reads that same top before panels_ handles the request. A
// handled change to panel content marks the board for rebuilding at the next converse. The result
// is always 0.
int32_t Win32Gui::call(int16_t code, std::span<uint8_t> block) {
  switch (code) {
  case kGuiOpenWindow:
    panels_.handle(code, block);
    open_window(block);
    break;
  case kGuiCloseWindow:
    close_window();
    panels_.handle(code, block);
    break;
  case kGuiShutdown:
    destroy_all();
    break;
  case kGuiConverse:
    converse(block);
    break;
  case kGuiMessage:
    message(block);
    break;
  default:
    // The board is marked only when panels_ reports the code as handled, and only for the three
    // codes that change panel content.
    if (panels_.handle(code, block) &&
        (code == kGuiClearPanel || code == kGuiDefinePanel || code == kGuiSetField))
      board_dirty_ = true;
    break;
  }
  return 0;
}

LRESULT CALLBACK Win32Gui::window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // WM_NCCREATE arrives before the window's creator stores this in GWLP_USERDATA, so frame scaling
  // is switched on here. Until that store happens, every message falls to DefWindowProcW.
  if (message == WM_NCCREATE)
    dpi::enable_frame_scaling(window);
  auto* self = reinterpret_cast<Win32Gui*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr)
    return DefWindowProcW(window, message, w, l);
  return self->handle(window, message, w, l);
}

// Clicks and keys never act directly; they set key_, and wait_for_key stops on it. A change of the
// list's selection gives key 0, which converse takes to mean the currently selected line.
LRESULT Win32Gui::handle(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
  case WM_PAINT:
    if (window == main_) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      paint_board(dc);
      EndPaint(window, &ps);
      return 0;
    }
    break;
  case WM_COMMAND: {
    int id = LOWORD(w);
    if (window == main_ && id >= kBoardButtonId &&
        id < kBoardButtonId + static_cast<int>(board_.size())) {
      key_ = board_[static_cast<std::size_t>(id - kBoardButtonId)].code;
      return 0;
    }
    if (window == panel_window_ && id == kListId && HIWORD(w) == LBN_SELCHANGE) {
      key_ = 0;
      return 0;
    }
    if (window == panel_window_ && id >= kPanelButtonId &&
        id < kPanelButtonId + static_cast<int>(panel_keys_.size())) {
      key_ = panel_keys_[static_cast<std::size_t>(id - kPanelButtonId)];
      return 0;
    }
    break;
  }
  case WM_DRAWITEM: {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    // An owner-drawn item can belong to either window, so its id is tried against the panel's
    // range and then the board's, each with its own window check.
    int at = static_cast<int>(item->CtlID) - kPanelButtonId;
    if (window == panel_window_ && at >= 0 && at < static_cast<int>(panel_bitmaps_.size())) {
      draw_panel_button(*item, panel_bitmaps_[static_cast<std::size_t>(at)]);
      return TRUE;
    }
    int picture = static_cast<int>(item->CtlID) - kBoardButtonId;
    if (window == main_ && picture >= 0 && picture < static_cast<int>(board_.size())) {
      draw_board_button(*item, board_[static_cast<std::size_t>(picture)]);
      return TRUE;
    }
    break;
  }
  // Neither window is destroyed here: returning 0 keeps DefWindowProcW from destroying it, and
  // only key_ records the close.
  case WM_CLOSE:
    key_ = kGuiKeyClosed; // the installer closes its windows itself
    return 0;
  case WM_DPICHANGED:
    if (window == main_ || window == panel_window_) {
      // For WM_DPICHANGED, HIWORD(w) holds the new DPI and l points at Windows' suggested window
      // rectangle.
      dpi_changed(window, HIWORD(w), *reinterpret_cast<const RECT*>(l));
      return 0;
    }
    break;
  }
  return DefWindowProcW(window, message, w, l);
}

void Win32Gui::open_window(std::span<uint8_t> block) {
  // The name on top of the window stack picks the target. A non-empty name opens that panel's
  // window, but only when it has a stored layout. An empty name opens the main window, which is
  // created once; a second request while it exists does nothing.
  const std::string& panel = panels_.windows().back();
  if (!panel.empty()) {
    if (const Panel* p = panels_.find(panel); p != nullptr && p->layout)
      open_panel_window(*p);
    return;
  }
  if (main_ != nullptr)
    return;
  WindowRequest request = read_window(block);
  int columns = request.columns > 0 ? request.columns : kMainWindowColumns;
  int rows = request.rows > 0 ? request.rows : kMainWindowRows;
  // The board size is kept in layout units, columns × kColumn by rows × kRow, and is scaled to the
  // window's DPI only when the window is sized or painted.
  board_size_ = SIZE{columns * kColumn, rows * kRow};
  // Centred on the main monitor, whose DPI is the system's.
  main_dpi_ = dpi::of_system();
  // The window is created with zero size and at the origin; size_main_window and centre_window
  // give it its real size and place.
  main_ = CreateWindowExW(0, kWindowClass, wide_from_w1252(request.title).c_str(), kMainStyle, 0, 0,
                          0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (main_ == nullptr)
    return;
  SetWindowLongPtrW(main_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  size_main_window();
  centre_window(main_, nullptr);
  // Centring can move the window onto a monitor with another DPI; in that case it is sized and
  // centred again at that monitor's DPI.
  if (int now = dpi::of_window(main_); now != main_dpi_) {
    main_dpi_ = now;
    size_main_window();
    centre_window(main_, nullptr);
  }
  ShowWindow(main_, SW_SHOWNORMAL);
  UpdateWindow(main_);
}

void Win32Gui::size_main_window() {
  // The client area is the board scaled to the window's DPI, and adjust_window_rect adds the frame
  // at that same DPI, so the board fits exactly inside.
  RECT r{0, 0, dpi::scale(board_size_.cx, main_dpi_), dpi::scale(board_size_.cy, main_dpi_)};
  dpi::adjust_window_rect(&r, kMainStyle, 0, main_dpi_);
  SetWindowPos(main_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Gui::size_panel_window(const StoredPanel& layout) {
  // A layout narrower than 20 columns or lower than 8 rows is widened to that minimum.
  RECT r{0, 0, dpi::scale(std::max(layout.width, 20) * kColumn, panel_dpi_),
         dpi::scale(std::max(layout.height, 8) * kRow, panel_dpi_)};
  dpi::adjust_window_rect(&r, kPanelStyle, kPanelExStyle, panel_dpi_);
  SetWindowPos(panel_window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moved to a monitor with another scale: Windows' suggested rectangle, and
// everything inside laid out again at the new DPI.
void Win32Gui::dpi_changed(HWND window, int dpi, const RECT& suggested) {
  // The suggested rectangle is applied first, so the layout that follows works on the window's new
  // size.
  SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (window == main_) {
    main_dpi_ = dpi;
    place_board_buttons();
    InvalidateRect(main_, nullptr, TRUE);
    return;
  }
  panel_dpi_ = dpi;
  const Panel* panel = panels_.find(panel_name_);
  if (panel == nullptr || !panel->layout)
    return;
  // Focus and selection are read before build_panel_controls destroys every child, then restored
  // by position on the new controls. A null focus counts as the list having it. The list lines are
  // re-added from list_lines_, the untrimmed copy that fill_list keeps.
  HWND focus = GetFocus();
  bool list_focused = focus == list_ || focus == nullptr;
  int focused_button = -1;
  for (std::size_t i = 0; i < panel_buttons_.size(); ++i)
    if (panel_buttons_[i] == focus)
      focused_button = static_cast<int>(i);
  LRESULT selection = list_ != nullptr ? SendMessageW(list_, LB_GETCURSEL, 0, 0) : LB_ERR;
  build_panel_controls(*panel->layout);
  if (list_ != nullptr) {
    for (const std::string& line : list_lines_)
      SendMessageW(list_, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(wide_from_w1252(trimmed(line)).c_str()));
    // When nothing was selected, LB_GETCURSEL gave LB_ERR (-1), and passing that on leaves the new
    // list without a selection.
    SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  }
  if (focused_button >= 0 && static_cast<std::size_t>(focused_button) < panel_buttons_.size())
    SetFocus(panel_buttons_[static_cast<std::size_t>(focused_button)]);
  else if (list_focused && list_ != nullptr)
    SetFocus(list_);
  InvalidateRect(panel_window_, nullptr, TRUE);
}

void Win32Gui::open_panel_window(const Panel& panel) {
  // Only one panel window exists at a time: an open one is destroyed before the next is made. Its
  // starting DPI is the main window's, or the system's when there is none.
  if (panel_window_ != nullptr)
    DestroyWindow(panel_window_);
  const StoredPanel& layout = *panel.layout;
  panel_name_ = panel.name;
  panel_dpi_ = main_ != nullptr ? main_dpi_ : dpi::of_system();
  panel_window_ =
      CreateWindowExW(kPanelExStyle, kWindowClass, wide_from_w1252(trimmed(layout.caption)).c_str(),
                      kPanelStyle, 0, 0, 0, 0, main_, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (panel_window_ == nullptr)
    return;
  SetWindowLongPtrW(panel_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  size_panel_window(layout);
  centre_window(panel_window_, main_);
  // As with the main window, centring over main_ can change the monitor, and then the window is
  // sized and centred again at the new DPI.
  if (int now = dpi::of_window(panel_window_); now != panel_dpi_) {
    panel_dpi_ = now;
    size_panel_window(layout);
    centre_window(panel_window_, main_);
  }
  build_panel_controls(layout);
  ShowWindow(panel_window_, SW_SHOWNORMAL);
  UpdateWindow(panel_window_);
  // The list has the focus, so that the arrows move its selection.
  if (list_ != nullptr)
    SetFocus(list_);
  else if (!panel_buttons_.empty())
    SetFocus(panel_buttons_.front());
}

// The list with its headings and the buttons of "PSETUP", at panel_dpi_.
void Win32Gui::build_panel_controls(const StoredPanel& layout) {
  // Every child, heading labels included, is destroyed before the controls are built again, so
  // this can run repeatedly at different DPIs.
  for (HWND c = GetWindow(panel_window_, GW_CHILD); c != nullptr;) {
    HWND next = GetWindow(c, GW_HWNDNEXT);
    DestroyWindow(c);
    c = next;
  }
  int dpi = panel_dpi_;
  // px converts layout pixels given at 96 DPI to the panel's DPI.
  auto px = [dpi](int units) { return dpi::scale(units, dpi); };
  if (list_font_ != nullptr)
    DeleteObject(list_font_);
  // The negative height asks for the character height rather than the cell height. The font is
  // fixed-pitch, so every character is tm.tmAveCharWidth wide, which the list widths and heading
  // positions rely on.
  list_font_ = CreateFontW(-px(14), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           FIXED_PITCH | FF_MODERN, L"Courier New");
  HINSTANCE instance = GetModuleHandleW(nullptr);

  // The list with its headings above it, in the list's own fixed-pitch
  // font so that the headings stand over their columns.
  list_ = nullptr;
  HDC dc = GetDC(panel_window_);
  HGDIOBJ old = SelectObject(dc, list_font_);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(panel_window_, dc);
  // The width is kept at least 1, so widths computed from it never collapse to zero.
  int char_width = std::max<int>(tm.tmAveCharWidth, 1);
  // Each list field makes its own list box but list_ keeps only the last one. The headings are
  // placed over every list that is made.
  for (const StoredPanel::ListField& f : layout.lists) {
    int x = px(f.column * kColumn), y = px(f.row * kRow);
    // Room for the lines, the scroll bar (17 pixels at 96 DPI) and the edges.
    int width = f.width * char_width + px(17 + 8);
    // The height is at least three lines plus 8 pixels at 96 DPI for the edges.
    list_ =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, x, y, width,
                        std::max(f.lines, 3) * tm.tmHeight + px(8), panel_window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance, nullptr);
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(list_font_), FALSE);
    // A heading longer than its column pushes the next one along rather
    // than being covered by it.
    int free_x = x;
    for (const StoredPanel::Heading& h : layout.headings) {
      std::wstring text = wide_from_w1252(h.text);
      // A heading's column is a 1-based character position inside the list, after a 4-pixel inset.
      // For example, column 11 with 8-pixel characters starts 80 pixels past the inset, unless the
      // previous heading plus a one-character gap ends further right.
      int at = std::max(x + px(4) + (h.column - 1) * char_width, free_x);
      int width = static_cast<int>(text.size()) * char_width;
      HWND label = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                                   at, y - tm.tmHeight - px(2), width, tm.tmHeight, panel_window_,
                                   nullptr, instance, nullptr);
      SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(list_font_), FALSE);
      free_x = at + width + char_width;
    }
  }
  // The buttons draw themselves: their bitmap, then their caption.
  panel_keys_.clear();
  panel_bitmaps_.clear();
  panel_buttons_.clear();
  // panel_ok_key_ is the key that Enter gives while the list has the focus (see on_key).
  panel_ok_key_ = stored_ok_key(layout);
  for (const StoredPanel::Button& b : layout.buttons) {
    HWND button = CreateWindowExW(
        0, L"BUTTON", wide_from_w1252(b.caption).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, px(b.column * kColumn), px(b.row * kRow),
        px(18 * kColumn), px(2 * kRow), panel_window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPanelButtonId + panel_keys_.size())),
        instance, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(message_font(dpi)), FALSE);
    panel_buttons_.push_back(button);
    panel_keys_.push_back(static_cast<int16_t>(b.key));
    // A button without a bitmap name stores null, and so does one whose file failed to load
    // (bitmap caches the failure).
    panel_bitmaps_.push_back(b.bitmap.empty() ? nullptr : bitmap(b.bitmap));
  }
}

void Win32Gui::draw_panel_button(const DRAWITEMSTRUCT& item, HBITMAP picture) {
  // The button frame is drawn first. The picture follows at the left, centred vertically and cut
  // to the inner height, and the caption is centred in the width that remains.
  RECT r = item.rcItem;
  bool pressed = (item.itemState & ODS_SELECTED) != 0;
  DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  InflateRect(&r, -dpi::scale(4, panel_dpi_), -dpi::scale(3, panel_dpi_));
  BITMAP info;
  if (picture != nullptr && GetObjectW(picture, sizeof info, &info) != 0) {
    int width = dpi::scale(info.bmWidth, panel_dpi_);
    HBITMAP shown = at_size(picture, width, dpi::scale(info.bmHeight, panel_dpi_));
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(memory, shown);
    int height = std::min<int>(dpi::scale(info.bmHeight, panel_dpi_), r.bottom - r.top);
    BitBlt(item.hDC, r.left, r.top + (r.bottom - r.top - height) / 2, width, height, memory, 0, 0,
           SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    r.left += width + dpi::scale(4, panel_dpi_);
  }
  // A caption longer than 63 characters is cut to fit this buffer.
  wchar_t caption[64];
  int n = GetWindowTextW(item.hwndItem, caption, 64);
  SetBkMode(item.hDC, TRANSPARENT);
  DrawTextW(item.hDC, caption, n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if ((item.itemState & ODS_FOCUS) != 0) {
    InflateRect(&r, 1, 1);
    DrawFocusRect(item.hDC, &r);
  }
}

void Win32Gui::close_window() {
  // The top window name is read while it is still on the stack. A panel name tears down the panel
  // window, an empty name the main window. Child controls go with their parent, so only the
  // handles are dropped; board_ and board_dirty_ stay as they are.
  const std::vector<std::string>& open = panels_.windows();
  if (open.empty())
    return;
  if (!open.back().empty()) {
    if (panel_window_ != nullptr)
      DestroyWindow(panel_window_);
    panel_window_ = nullptr;
    list_ = nullptr;
    panel_buttons_.clear();
  } else if (main_ != nullptr) {
    DestroyWindow(main_);
    main_ = nullptr;
    board_buttons_.clear();
    board_button_pictures_.clear();
    tooltip_ = hover_ = nullptr;
  }
}

void Win32Gui::destroy_all() {
  // All window handles are cleared so later calls see no windows. The bitmaps and the font stay
  // for the destructor.
  if (panel_window_ != nullptr)
    DestroyWindow(panel_window_);
  if (main_ != nullptr)
    DestroyWindow(main_);
  panel_window_ = main_ = list_ = tooltip_ = hover_ = nullptr;
  board_buttons_.clear();
  board_button_pictures_.clear();
  panel_buttons_.clear();
}

// The picture at a size: itself at its own size, else a copy resampled
// once and kept.
HBITMAP Win32Gui::at_size(HBITMAP picture, int width, int height) {
  BITMAP info;
  // bmHeight is negative for top-down DIBs, hence the absolute value. A picture already at the
  // asked size comes back unchanged and is never cached.
  if (picture == nullptr || GetObjectW(picture, sizeof info, &info) == 0 ||
      (info.bmWidth == width && std::abs(info.bmHeight) == height))
    return picture;
  auto key = std::make_tuple(picture, width, height);
  auto it = scaled_bitmaps_.find(key);
  // A failed resample is stored as null too, so each size is tried only once and the original
  // picture is used from then on.
  if (it != scaled_bitmaps_.end())
    return it->second != nullptr ? it->second : picture;
  HBITMAP scaled = dpi::scaled_bitmap(picture, width, height);
  scaled_bitmaps_[key] = scaled;
  return scaled != nullptr ? scaled : picture;
}

HBITMAP Win32Gui::bitmap(const std::string& name) {
  // A null result is cached as well, so a missing file is looked for only once. The path is the
  // picture folder, a backslash and the name as given.
  std::string key = lower(name);
  auto it = bitmaps_.find(key);
  if (it != bitmaps_.end())
    return it->second;
  std::wstring path = picture_folder() + L"\\" + wide_from_w1252(name);
  auto b = static_cast<HBITMAP>(
      LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  bitmaps_[key] = b;
  return b;
}

// The pictures and buttons of "PANEL001", in field order: a field's
// picture is the bitmap name in characters 9 to 20 of its variable part.
void Win32Gui::build_board() {
  // Rebuilds only after panels_ has changed panel content, and only while the main window exists;
  // otherwise the dirty mark waits for a later converse.
  if (!board_dirty_ || main_ == nullptr)
    return;
  board_dirty_ = false;
  for (HWND b : board_buttons_)
    DestroyWindow(b);
  board_buttons_.clear();
  board_.clear();
  Panel* panel = panels_.find("PANEL001");
  if (panel != nullptr) {
    for (const auto& [number, field] : panel->fields) {
      std::span<const uint8_t> picture = field.variable;
      // The name is the bytes from offset 8 on, trimmed and cut to 12 characters. For example a
      // variable part "ABCDEFGHLOGO.BMP    " gives "LOGO.BMP". Fields without a name get no
      // picture.
      std::string name = picture.size() > 8 ? trimmed(text_of(picture.subspan(8))) : "";
      if (name.size() > 12)
        name.resize(12);
      if (name.empty())
        continue;
      Picture p{};
      p.bitmap = bitmap(name);
      // Code 0 makes a plain picture that paint_board draws; any other code makes a clickable
      // button that gives that code as its key.
      p.code = field.number(field_definition::kButtonCodeNumber);
      p.name = wide_from_w1252(name);
      p.file = name;
      // Without a usable bitmap the picture takes 12 columns by 2 rows, and paint_board or
      // draw_board_button writes its name there instead.
      int width = 12 * kColumn, height = 2 * kRow;
      BITMAP info;
      if (p.bitmap != nullptr && GetObjectW(p.bitmap, sizeof info, &info) != 0) {
        width = info.bmWidth;
        height = info.bmHeight;
      }
      int x = field.number(field_definition::kColumnNumber) * kColumn;
      int y = field.number(field_definition::kRowNumber) * kRow;
      p.at = RECT{x, y, x + width, y + height};
      board_.push_back(p);
    }
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Pictures with code 0 get no button, so board_button_pictures_[k] holds the board_ index of
  // button k. The button's id uses that board_ index, which is also what handle indexes board_
  // with.
  board_button_pictures_.clear();
  hover_ = nullptr;
  for (std::size_t i = 0; i < board_.size(); ++i) {
    const Picture& p = board_[i];
    if (p.code == 0)
      continue;
    // Drawn by us (WM_DRAWITEM): the picture with the hover, pressed and
    // focus marks; the text is the caption, for tooltips and screen readers.
    // Placed at the window's scale (place_board_buttons); a click on one
    // gives its picture's key code, so the board's own coordinates never
    // need the scale.
    std::wstring caption = wide_from_w1252(caption_of(p.file));
    HWND b = CreateWindowExW(0, L"BUTTON", caption.c_str(),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, main_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoardButtonId + i)),
                             instance, nullptr);
    if (b == nullptr)
      continue;
    // The subclass sees mouse and focus messages for the hover and focus marks, and gets this
    // through its reference data.
    common_controls::set_window_subclass(b, &Win32Gui::button_proc, 1,
                                         reinterpret_cast<DWORD_PTR>(this));
    board_buttons_.push_back(b);
    board_button_pictures_.push_back(i);
  }
  place_board_buttons();
  add_tooltips();
  InvalidateRect(main_, nullptr, TRUE);
  UpdateWindow(main_);
  // A new board: the first button in table order has the focus.
  if (!board_buttons_.empty())
    SetFocus(board_buttons_.front());
}

// The board's buttons at their pictures' places, scaled to the window's DPI.
void Win32Gui::place_board_buttons() {
  // Each button takes its picture's layout rectangle scaled to main_dpi_, and gets the message
  // font at the same DPI.
  HFONT font = message_font(main_dpi_);
  for (std::size_t i = 0; i < board_buttons_.size(); ++i) {
    RECT at = dpi::scale(board_[board_button_pictures_[i]].at, main_dpi_);
    SetWindowPos(board_buttons_[i], nullptr, at.left, at.top, at.right - at.left,
                 at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(board_buttons_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

// The plain pictures, each at the window's scale (buttons draw themselves).
void Win32Gui::paint_board(HDC dc) {
  // Buttons are skipped because they draw themselves. A picture whose bitmap is missing shows its
  // name as text at the top left of its place.
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old_font = SelectObject(dc, message_font(main_dpi_));
  for (const Picture& p : board_) {
    if (p.code != 0)
      continue;
    RECT at = dpi::scale(p.at, main_dpi_);
    if (p.bitmap == nullptr) {
      DrawTextW(dc, p.name.c_str(), -1, &at, DT_LEFT | DT_TOP | DT_SINGLELINE);
      continue;
    }
    int width = at.right - at.left, height = at.bottom - at.top;
    // The bitmap is resampled to the scaled rectangle through at_size, so each size is made once
    // and then reused.
    HGDIOBJ old = SelectObject(memory, at_size(p.bitmap, width, height));
    BitBlt(dc, at.left, at.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
  }
  SelectObject(dc, old_font);
  DeleteDC(memory);
}

// The list's lines but the blank ones; the first line equal to the value
// the converse carries is selected.
void Win32Gui::fill_list(const ConverseRequest& request) {
  // Lines that are blank after trimming are left out, and the selection index counts only the kept
  // lines. For example, lines "A", "", "B" with the wanted value "B" select index 1. The
  // comparison uses the untrimmed line, and list_lines_ keeps untrimmed text for select_list_line.
  if (list_ == nullptr)
    return;
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  list_lines_.clear();
  std::string wanted = text_of(request.list_value);
  int selection = -1;
  for (const std::string& line : request.lines) {
    if (trimmed(line).empty())
      continue;
    if (line == wanted && selection < 0)
      selection = static_cast<int>(list_lines_.size());
    list_lines_.push_back(line);
    SendMessageW(list_, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(wide_from_w1252(trimmed(line)).c_str()));
  }
  // When no line matched, -1 leaves the list without a selection.
  SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

int16_t Win32Gui::wait_for_key() {
  // key_ is cleared before waiting, so only an event from this wait can end it. WM_QUIT or a
  // GetMessageW error ends the wait as a close.
  key_.reset();
  MSG msg;
  while (!key_) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
      return kGuiKeyClosed;
    // Key presses go to on_key before translation, and those it uses are never dispatched; all
    // other messages reach the window procedures as usual.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && on_key(msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return *key_;
}

bool Win32Gui::on_key(const MSG& msg) {
  // The panel is tested first, so a key inside the panel never counts for the board. Keys for any
  // other window are left to normal dispatch.
  bool on_panel =
      panel_window_ != nullptr && (msg.hwnd == panel_window_ || IsChild(panel_window_, msg.hwnd));
  bool on_board = !on_panel && main_ != nullptr && (msg.hwnd == main_ || IsChild(main_, msg.hwnd));
  if (!on_panel && !on_board)
    return false;
  bool back = GetKeyState(VK_SHIFT) < 0;
  switch (msg.wParam) {
  case VK_ESCAPE:
    key_ = kGuiKeyEscape;
    return true;
  case VK_TAB:
    on_panel ? move_panel_focus(back ? -1 : 1) : move_board_focus(back ? -1 : 1);
    return true;
  case VK_LEFT:
  case VK_UP:
  case VK_RIGHT:
  case VK_DOWN: {
    if (on_panel && msg.hwnd == list_)
      return false; // the list moves its selection
    int step = msg.wParam == VK_LEFT || msg.wParam == VK_UP ? -1 : 1;
    on_panel ? move_panel_focus(step) : move_board_focus(step);
    return true;
  }
  case VK_RETURN:
  case VK_SPACE: {
    HWND focus = GetFocus();
    if (on_board) {
      auto it = std::find(board_buttons_.begin(), board_buttons_.end(), focus);
      // Enter with no board button focused is swallowed, while Space is passed on.
      if (it == board_buttons_.end())
        return msg.wParam == VK_RETURN;
      key_ = board_[board_button_pictures_[static_cast<std::size_t>(it - board_buttons_.begin())]]
                 .code;
      return true;
    }
    auto it = std::find(panel_buttons_.begin(), panel_buttons_.end(), focus);
    if (it != panel_buttons_.end()) {
      key_ = panel_keys_[static_cast<std::size_t>(it - panel_buttons_.begin())];
      return true;
    }
    if (msg.wParam == VK_RETURN && panel_ok_key_) { // Enter on the list: "OK"
      key_ = *panel_ok_key_;
      return true;
    }
    return false;
  }
  default:
    return false;
  }
}

void Win32Gui::move_board_focus(int step) {
  // Focus wraps round in both directions. With no button focused, a forward step goes to the first
  // button and a backward step to the last. For example, with 4 buttons, at 0 and a step of -1:
  // ((-1 % 4) + 4) % 4 = 3.
  if (board_buttons_.empty())
    return;
  int count = static_cast<int>(board_buttons_.size());
  auto it = std::find(board_buttons_.begin(), board_buttons_.end(), GetFocus());
  int at = it == board_buttons_.end() ? (step > 0 ? -1 : 0)
                                      : static_cast<int>(it - board_buttons_.begin());
  SetFocus(board_buttons_[static_cast<std::size_t>(((at + step) % count + count) % count)]);
}

// The list, then the buttons.
void Win32Gui::move_panel_focus(int step) {
  // The stops are in tab order, list first and then the buttons, with the same wrap rule as
  // move_board_focus.
  std::vector<HWND> stops;
  if (list_ != nullptr)
    stops.push_back(list_);
  stops.insert(stops.end(), panel_buttons_.begin(), panel_buttons_.end());
  if (stops.empty())
    return;
  int count = static_cast<int>(stops.size());
  auto it = std::find(stops.begin(), stops.end(), GetFocus());
  int at = it == stops.end() ? (step > 0 ? -1 : 0) : static_cast<int>(it - stops.begin());
  SetFocus(stops[static_cast<std::size_t>(((at + step) % count + count) % count)]);
}

std::string Win32Gui::caption_of(const std::string& bitmap) {
  // The configuration is read and parsed on the first call only and kept for every later caption.
  if (!captions_)
    captions_ = terminal::Sp2Config::parse(read_small_file(config_file()));
  return captions_->caption(bitmap);
}

// One tooltip window for the board, a tool per button with its caption.
void Win32Gui::add_tooltips() {
  if (tooltip_ != nullptr)
    DestroyWindow(tooltip_);
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, main_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (tooltip_ == nullptr)
    return;
  for (HWND b : board_buttons_) {
    wchar_t caption[128];
    GetWindowTextW(b, caption, 128);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = main_;
    tool.uId = reinterpret_cast<UINT_PTR>(b);
    tool.lpszText = caption;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// Board buttons: follows the mouse for the hover mark.
LRESULT CALLBACK Win32Gui::button_proc(HWND button, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                       DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32Gui*>(data);
  // hover_ holds at most one button. Entering another button repaints both the old and the new one
  // and asks TrackMouseEvent for a single WM_MOUSELEAVE on the new one.
  if (message == WM_MOUSEMOVE && self->hover_ != button) {
    HWND before = self->hover_;
    self->hover_ = button;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, button, 0};
    TrackMouseEvent(&track);
    if (before != nullptr)
      InvalidateRect(before, nullptr, FALSE);
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_MOUSELEAVE && self->hover_ == button) {
    self->hover_ = nullptr;
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_NCDESTROY) {
    // The subclass is removed as the button is destroyed, so the callback never sees a destroyed
    // button.
    common_controls::remove_window_subclass(button, &Win32Gui::button_proc, 1);
  }
  return common_controls::def_subclass_proc(button, message, w, l);
}

// The picture; pressed, it sinks by a pixel in a dark frame; under the
// mouse it gets a light frame; with the focus, a focus rectangle inside.
void Win32Gui::draw_board_button(const DRAWITEMSTRUCT& item, const Picture& picture) {
  RECT r = item.rcItem;
  HDC dc = item.hDC;
  bool pressed = (item.itemState & ODS_SELECTED) != 0;
  // When pressed, the picture moves down and right by at least one pixel, and the dark fill
  // underneath shows in the uncovered strip.
  int shift = pressed ? std::max(1, dpi::scale(1, main_dpi_)) : 0;
  int line = std::max(1, dpi::scale(2, main_dpi_)); // the frames' width
  BITMAP info;
  if (picture.bitmap != nullptr && GetObjectW(picture.bitmap, sizeof info, &info) != 0) {
    HDC memory = CreateCompatibleDC(dc);
    // The picture is stretched or shrunk to the button's current size through at_size's cache.
    HGDIOBJ old = SelectObject(memory, at_size(picture.bitmap, r.right - r.left, r.bottom - r.top));
    if (pressed)
      FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    BitBlt(dc, r.left + shift, r.top + shift, r.right - r.left - shift, r.bottom - r.top - shift,
           memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    SetBkMode(dc, TRANSPARENT);
    RECT text = r;
    OffsetRect(&text, shift, shift);
    DrawTextW(dc, picture.name.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // Each pass frames the box and shrinks it by a pixel, so the frame lies inside the button and is
  // width pixels thick.
  auto frame = [&](RECT box, COLORREF colour, int width) {
    HBRUSH brush = CreateSolidBrush(colour);
    for (int i = 0; i < width; ++i) {
      FrameRect(dc, &box, brush);
      InflateRect(&box, -1, -1);
    }
    DeleteObject(brush);
  };
  if (pressed)
    frame(r, RGB(0, 0, 0), line);
  else if (item.hwndItem == hover_)
    frame(r, kHoverColour, line);
  if ((item.itemState & ODS_FOCUS) != 0) {
    // The focus rectangle lies one pixel inside the frames, with its colours set explicitly, so
    // the frames never cover it.
    RECT focus = r;
    InflateRect(&focus, -line - 1, -line - 1);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
}

void Win32Gui::converse(std::span<uint8_t> block) {
  // The request goes to the panel window only when that window is open, stacked above the main
  // window and named by the request; otherwise the board is rebuilt if it is marked. A show-only
  // request gives key 0 without waiting, and a missing main window gives a close.
  ConverseRequest request = read_converse(block, panels_);
  bool on_panel_window = panel_window_ != nullptr && panels_.windows().size() > 1 &&
                         panels_.windows().back() == request.panel;
  if (on_panel_window)
    fill_list(request);
  else
    build_board();
  if (request.show_only)
    return give_key(request, 0);
  if (main_ == nullptr)
    return give_key(request, kGuiKeyClosed);
  SetForegroundWindow(owner());
  int16_t key = wait_for_key();
  // Key 0 from the panel, a selection change, reports the selected line through select_list_line
  // before the key itself is given back.
  if (on_panel_window && key == 0) {
    LRESULT at = SendMessageW(list_, LB_GETCURSEL, 0, 0);
    if (at >= 0 && static_cast<std::size_t>(at) < list_lines_.size())
      select_list_line(request, list_lines_[static_cast<std::size_t>(at)]);
  }
  give_key(request, key);
}

// Letters 1 to 3 of the block describe the message (read_message): a
// question is answered with "Sim" or "Não", the button its letter 2 names
// offered first. Esc or closing the dialog dismisses it.
void Win32Gui::message(std::span<uint8_t> block) {
  // An answer of 'y' or 'n' maps to yes or no, and any other result counts as dismissed.
  // Afterwards the owner window is brought forward again.
  MessageBoxRequest request = read_message(block);
  MessageRequest dialog;
  dialog.title = wide_from_w1252(request.title);
  dialog.text = wide_from_w1252(request.text);
  dialog.question = request.question;
  dialog.default_answer = request.default_answer;
  char answer = show_message(owner(), dialog);
  end_message(request, answer == 'y'   ? MessageEnd::kYes
                       : answer == 'n' ? MessageEnd::kNo
                                       : MessageEnd::kDismissed);
  if (HWND back = owner(); back != nullptr)
    SetForegroundWindow(back);
}

} // namespace qov
