// Our own small dialog windows on Win32 (messages, questions, the folder
// page, the extraction progress): a popup window owned by the installer's
// window and centred on it, with controls in the system's message font and
// the keyboard handled as in a dialog box.
//
// Sizes and positions are given in units of 96 DPI: the dialog scales them,
// and the message font, to the DPI of its monitor, and again when it is
// moved to a monitor with another scale.
//
// Keys are looked at before the controls see them, so that Esc, Enter and
// Tab behave the same whatever control has the focus. Access keys work as
// in a dialog box: the letter after "&" in a button's caption presses it,
// in a label's text moves the focus to the control after the label; with
// Alt, or alone when the focus is not in a text field. A modal run disables
// the owner and pumps messages until the dialog is done.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qov {

// Centres `window` on `over`, or on the screen's work area when `over` is
// null; kept within the work area.
void centre_window(HWND window, HWND over);

// The font of the system's message boxes at `dpi` (created once for each
// DPI, never freed: it lives as long as the process).
HFONT message_font(int dpi);
// At the system's DPI: for text measured before a dialog exists. A dialog's
// own DPI (dpi()) is the better one where there is a dialog.
HFONT message_font();

// The access key of a control's text: the character after a single "&",
// upper-cased; 0 when there is none ("&&" is a plain "&").
wchar_t access_key(const std::wstring& text);

class Win32Dialog {
public:
  Win32Dialog() = default;
  virtual ~Win32Dialog();
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  HWND window() const { return window_; }
  // The DPI the dialog is laid out for.
  int dpi() const { return dpi_; }

protected:
  // A popup window with a caption and a client area of that size (96-DPI
  // units), centred on `owner`; `closable` gives it a close box.
  bool create(HWND owner, const std::wstring& title, int width, int height, bool closable);
  // A control at a place and size in 96-DPI units, in the message font.
  HWND add_control(const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y,
                   int width, int height, int id, DWORD ex_style = 0);
  // A length in 96-DPI units in the dialog's pixels.
  int scaled(int value) const;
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
  // After the dialog was laid out again for another DPI (dpi()).
  virtual void on_dpi_changed() {}

  // The tab stops of the dialog, in order, and moving the focus among them.
  std::vector<HWND> tab_stops() const;
  void move_focus(int step);

private:
  struct Placed {
    HWND control;
    RECT at; // 96-DPI units
  };

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l);
  // The action of the access key `character` (typed with Alt or not);
  // true when it was one.
  bool on_access_key(HWND target, WPARAM character, bool alt);
  // Sizes, places and fonts for `dpi`; `suggested` is Windows' new window
  // rectangle on a move to another monitor, else the size is computed.
  void lay_out(int dpi, const RECT* suggested);

  HWND window_ = nullptr;
  DWORD style_ = 0, ex_style_ = 0;
  int width_ = 0, height_ = 0; // of the client area, 96-DPI units
  int dpi_ = 96;
  std::vector<Placed> placed_;
  HWND owner_ = nullptr;
  HWND focus_ = nullptr; // the control with the focus, for activation
  bool done_ = false;
};

} // namespace qov
