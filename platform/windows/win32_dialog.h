// Our own small dialog windows on Win32 (messages, questions, the folder
// page, the extraction progress): a popup window owned by the installer's
// window and centred on it, with controls in the system's message font and
// the keyboard handled as in a dialog box.
//
// Keys are looked at before the controls see them, so that Esc, Enter and
// Tab behave the same whatever control has the focus. A modal run disables
// the owner and pumps messages until the dialog is done.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qov {

// Centres `window` on `over`, or on the screen's work area when `over` is
// null; kept within the work area.
void centre_window(HWND window, HWND over);

// The font of the system's message boxes (created once, never freed: it
// lives as long as the process).
HFONT message_font();

class Win32Dialog {
public:
  Win32Dialog() = default;
  virtual ~Win32Dialog();
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  HWND window() const { return window_; }

protected:
  // A popup window with a caption and a client area of that size, centred
  // on `owner`; `closable` gives it a close box.
  bool create(HWND owner, const std::wstring& title, int width, int height, bool closable);
  HWND add_control(const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y,
                   int width, int height, int id, DWORD ex_style = 0);
  // Disables the owner, shows the dialog with the focus on `focus`, and
  // pumps messages until finish() is called; the owner is enabled again
  // before the dialog goes, so that it gets the activation back.
  void run_modal(HWND focus);
  void finish() { done_ = true; }
  void destroy();

  // A key pressed in the dialog or one of its controls; true when handled
  // (the control does not see it).
  virtual bool on_key(HWND target, WPARAM key) = 0;
  virtual void on_command(int id, int notification) = 0;
  // The close box or Alt+F4.
  virtual void on_close() = 0;
  virtual LRESULT on_message(UINT message, WPARAM w, LPARAM l);

  // The tab stops of the dialog, in order, and moving the focus among them.
  std::vector<HWND> tab_stops() const;
  void move_focus(int step);

private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l);

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  HWND focus_ = nullptr; // the control with the focus, for activation
  bool done_ = false;
};

} // namespace qov
