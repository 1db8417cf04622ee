#include "platform/windows/win32_dialog.h"

#include <algorithm>
#include <cwctype>

#include "platform/windows/win32_dpi.h"

namespace qov {
namespace {

constexpr wchar_t kDialogClass[] = L"QovSetupDialog";

void register_dialog_class(WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kDialogClass, &wc))
    return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kDialogClass;
  RegisterClassExW(&wc);
}

// Makes `window` the active window with the keyboard. When another thread
// holds the foreground (a program the installer just ran, for one), the
// request is made with that thread's input attached, as Windows only lets
// the foreground thread hand the foreground on.
void bring_to_front(HWND window) {
  HWND front = GetForegroundWindow();
  DWORD front_thread = front != nullptr ? GetWindowThreadProcessId(front, nullptr) : 0;
  DWORD own_thread = GetCurrentThreadId();
  bool attached = front_thread != 0 && front_thread != own_thread &&
                  AttachThreadInput(front_thread, own_thread, TRUE);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  if (attached)
    AttachThreadInput(front_thread, own_thread, FALSE);
}

} // namespace

void centre_window(HWND window, HWND over) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT around = work;
  if (over != nullptr && IsWindowVisible(over) && !IsIconic(over))
    GetWindowRect(over, &around);
  RECT r{};
  GetWindowRect(window, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = around.left + (around.right - around.left - width) / 2;
  int y = around.top + (around.bottom - around.top - height) / 2;
  x = std::clamp<int>(x, work.left, std::max<int>(work.left, work.right - width));
  y = std::clamp<int>(y, work.top, std::max<int>(work.top, work.bottom - height));
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT message_font(int dpi) {
  return dpi::message_font(dpi);
}

HFONT message_font() {
  return dpi::message_font(dpi::of_system());
}

wchar_t access_key(const std::wstring& text) {
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != L'&')
      continue;
    if (text[at + 1] != L'&')
      return static_cast<wchar_t>(std::towupper(text[at + 1]));
    ++at; // "&&"
  }
  return 0;
}

Win32Dialog::~Win32Dialog() {
  destroy();
}

int Win32Dialog::scaled(int value) const {
  return dpi::scale(value, dpi_);
}

bool Win32Dialog::create(HWND owner, const std::wstring& title, int width, int height,
                         bool closable) {
  register_dialog_class(&Win32Dialog::window_proc);
  owner_ = owner;
  style_ = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | (closable ? WS_SYSMENU : 0);
  ex_style_ = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  width_ = width;
  height_ = height;
  placed_.clear();
  // Laid out for the owner's monitor, where it is centred.
  dpi_ = dpi::of_window(owner);
  RECT r{0, 0, scaled(width), scaled(height)};
  dpi::adjust_window_rect(&r, style_, ex_style_, dpi_);
  window_ = CreateWindowExW(ex_style_, kDialogClass, title.c_str(), style_, 0, 0, r.right - r.left,
                            r.bottom - r.top, owner, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr)
    return false;
  centre_window(window_, owner);
  if (int now = dpi::of_window(window_); now != dpi_) {
    lay_out(now, nullptr);
    centre_window(window_, owner);
  }
  return true;
}

HWND Win32Dialog::add_control(const wchar_t* kind, const std::wstring& text, DWORD style, int x,
                              int y, int width, int height, int id, DWORD ex_style) {
  RECT at{x, y, x + width, y + height};
  RECT px = dpi::scale(at, dpi_);
  HWND control = CreateWindowExW(ex_style, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                 px.left, px.top, px.right - px.left, px.bottom - px.top, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr)
    return nullptr;
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(message_font(dpi_)), FALSE);
  placed_.push_back(Placed{control, at});
  return control;
}

void Win32Dialog::lay_out(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  if (suggested != nullptr) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    RECT r{0, 0, scaled(width_), scaled(height_)};
    dpi::adjust_window_rect(&r, style_, ex_style_, dpi_);
    SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HFONT font = message_font(dpi_);
  for (const Placed& p : placed_) {
    RECT px = dpi::scale(p.at, dpi_);
    SetWindowPos(p.control, nullptr, px.left, px.top, px.right - px.left, px.bottom - px.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(p.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  on_dpi_changed();
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32Dialog::run_modal(HWND focus) {
  if (window_ == nullptr)
    return;
  bool owner_was_enabled = owner_ != nullptr && IsWindowEnabled(owner_);
  if (owner_was_enabled)
    EnableWindow(owner_, FALSE);
  // The access keys are underlined from the start, not only once Alt is
  // pressed: the dialog is as likely to be answered by keys as by mouse.
  SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
  ShowWindow(window_, SW_SHOW);
  bring_to_front(window_);
  focus_ = focus;
  if (focus != nullptr)
    SetFocus(focus);
  done_ = false;
  MSG msg;
  while (!done_) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0)
        PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
      break;
    }
    bool ours = msg.hwnd == window_ || IsChild(window_, msg.hwnd);
    if (ours && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
        on_key(msg.hwnd, msg.wParam))
      continue;
    // Access keys are taken as characters, as a dialog box takes them: the
    // key itself still reaches the window, so that releasing Alt afterwards
    // is not taken for Alt alone, which would open the window's menu.
    if (ours && (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) &&
        on_access_key(msg.hwnd, msg.wParam, msg.message == WM_SYSCHAR))
      continue;
    // Characters of keys we handled (Enter, Esc) are not passed on as text.
    if (ours && msg.message == WM_CHAR && (msg.wParam == L'\r' || msg.wParam == 27))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner_was_enabled)
    EnableWindow(owner_, TRUE);
  destroy();
}

void Win32Dialog::destroy() {
  if (window_ == nullptr)
    return;
  HWND w = window_;
  window_ = nullptr;
  SetWindowLongPtrW(w, GWLP_USERDATA, 0);
  DestroyWindow(w);
}

bool Win32Dialog::on_access_key(HWND target, WPARAM character, bool alt) {
  auto key = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(character)));
  if (!std::iswalnum(static_cast<wint_t>(key)))
    return false;
  wchar_t kind[16] = {};
  GetClassNameW(target, kind, 16);
  if (!alt && lstrcmpiW(kind, L"Edit") == 0) // the letter is text
    return false;
  for (HWND c = GetWindow(window_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c) || !IsWindowEnabled(c))
      continue;
    GetClassNameW(c, kind, 16);
    bool label = lstrcmpiW(kind, L"Static") == 0;
    if (label && (GetWindowLongW(c, GWL_STYLE) & SS_NOPREFIX) != 0)
      continue;
    int n = GetWindowTextLengthW(c);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(c, text.data(), n + 1)));
    if (access_key(text) != key)
      continue;
    if (!label) { // a button: pressed
      SetFocus(c);
      on_command(GetDlgCtrlID(c), BN_CLICKED);
      return true;
    }
    // A label: the next control that takes the focus.
    for (HWND next = GetWindow(c, GW_HWNDNEXT); next != nullptr;
         next = GetWindow(next, GW_HWNDNEXT)) {
      if ((GetWindowLongW(next, GWL_STYLE) & WS_TABSTOP) == 0 || !IsWindowEnabled(next))
        continue;
      SetFocus(next);
      GetClassNameW(next, kind, 16);
      if (lstrcmpiW(kind, L"Edit") == 0)
        SendMessageW(next, EM_SETSEL, 0, -1);
      return true;
    }
    return true;
  }
  return false;
}

LRESULT Win32Dialog::on_message(UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window_, message, w, l);
}

std::vector<HWND> Win32Dialog::tab_stops() const {
  std::vector<HWND> stops;
  for (HWND c = GetWindow(window_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if ((GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowEnabled(c) &&
        IsWindowVisible(c))
      stops.push_back(c);
  return stops;
}

void Win32Dialog::move_focus(int step) {
  std::vector<HWND> stops = tab_stops();
  if (stops.empty())
    return;
  HWND now = GetFocus();
  auto it = std::find(stops.begin(), stops.end(), now);
  int count = static_cast<int>(stops.size());
  int at = it == stops.end() ? (step > 0 ? -1 : 0) : static_cast<int>(it - stops.begin());
  HWND next = stops[static_cast<std::size_t>(((at + step) % count + count) % count)];
  SetFocus(next);
  wchar_t kind[16] = {};
  GetClassNameW(next, kind, 16);
  if (lstrcmpiW(kind, L"Edit") == 0) // as a dialog box does: the text selected
    SendMessageW(next, EM_SETSEL, 0, -1);
}

LRESULT CALLBACK Win32Dialog::window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    dpi::enable_frame_scaling(window);
  }
  auto* self = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr)
    return DefWindowProcW(window, message, w, l);
  if (self->window_ == nullptr)
    self->window_ = window;
  switch (message) {
  case WM_COMMAND:
    self->on_command(LOWORD(w), HIWORD(w));
    return 0;
  // As in a dialog box: the control that had the focus gets it back when
  // the dialog is activated again, or activated late (after the user's
  // click, when it could not take the foreground at once).
  case WM_ACTIVATE:
    if (LOWORD(w) == WA_INACTIVE) {
      HWND focus = GetFocus();
      if (focus != nullptr && IsChild(window, focus))
        self->focus_ = focus;
    }
    break;
  case WM_SETFOCUS:
    if (self->focus_ != nullptr && IsWindow(self->focus_) && IsChild(window, self->focus_)) {
      SetFocus(self->focus_);
      return 0;
    }
    break;
  case WM_CLOSE:
    self->on_close();
    return 0;
  // Moved to a monitor with another scale: Windows' suggested rectangle,
  // the controls and fonts for the new DPI.
  case WM_DPICHANGED:
    self->lay_out(HIWORD(w), reinterpret_cast<const RECT*>(l));
    return 0;
  default:
    break;
  }
  return self->on_message(message, w, l);
}

} // namespace qov
