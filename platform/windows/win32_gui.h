// The GUI library on Win32: the main window, the picture board "PANEL001"
// with its bitmap buttons, the stored panel "PSETUP" in a window of its own,
// and our own message and question dialogs (win32_message.h).
//
// State (windows, panels, fields) is kept in a PanelStore, and the window,
// converse and message blocks are read through gui_requests.h, as in the
// other back ends; this class shows them and asks. Units: a column is 8 pixels, a row 16, at
// 96 DPI: the windows are scaled to their monitor's DPI, the pictures
// resampled, and the installer's rows and columns stay as they are.
// Pictures are BMP files in the folder of the configuration file that
// "sp2cfg" names (the CD's "autorun\bin").
//
// A converse returns when the user presses a button of the panel (its key
// code), presses Esc (27) or closes the window (-5); on "PSETUP", also when
// the selection of "DIR" changes (key 0, the new line as the value).
//
// The main window is centred on the screen, its client area the board's
// size. Board buttons show hover and pressed states, a focus rectangle and
// a tooltip with the caption that the configuration file gives the bitmap
// (the terminal front end's captions). Keyboard: on each new board the
// first button in table order has the focus; Tab, Shift-Tab and the arrows
// move it; Enter and Space press it. On "PSETUP" the list has the focus and
// works with the arrows; Enter presses "OK" unless a button has the focus.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gui/gui_requests.h"
#include "platform/gui/panel_store.h"
#include "platform/terminal/sp2_config.h"
#include "ui/gui_library.h"

namespace qov {

class Win32Gui : public GuiLibrary {
public:
  static constexpr int kColumn = 8, kRow = 16;

  Win32Gui();
  ~Win32Gui() override;
  Win32Gui(const Win32Gui&) = delete;
  Win32Gui& operator=(const Win32Gui&) = delete;

  int32_t call(int16_t code, std::span<uint8_t> block) override;

  // The window dialogs are owned by: the panel window when open, else the
  // main window (null before it opens).
  HWND owner() const { return panel_window_ != nullptr ? panel_window_ : main_; }
  PanelStore& panels() { return panels_; }

private:
  struct Picture {
    RECT at; // in the board's pixels (96 DPI)
    HBITMAP bitmap;
    int16_t code; // 0 for a plain picture
    std::wstring name;
    std::string file; // the bitmap's name, Windows-1252
  };

  static constexpr DWORD kMainStyle =
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  static constexpr DWORD kPanelStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  static constexpr DWORD kPanelExStyle = WS_EX_DLGMODALFRAME;

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(HWND window, UINT message, WPARAM w, LPARAM l);

  void size_main_window();
  void size_panel_window(const StoredPanel& layout);
  void build_panel_controls(const StoredPanel& layout);
  void place_board_buttons();
  void dpi_changed(HWND window, int dpi, const RECT& suggested);
  HBITMAP at_size(HBITMAP picture, int width, int height);

  void open_window(std::span<uint8_t> block);
  void open_panel_window(const Panel& panel);
  void close_window();
  void destroy_all();
  void converse(std::span<uint8_t> block);
  void message(std::span<uint8_t> block);

  void draw_panel_button(const DRAWITEMSTRUCT& item, HBITMAP picture);
  void draw_board_button(const DRAWITEMSTRUCT& item, const Picture& picture);
  static LRESULT CALLBACK button_proc(HWND button, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                      DWORD_PTR data);
  void add_tooltips();
  // A key of the converse; true when it ends the converse (key_ set) or
  // was used up.
  bool on_key(const MSG& msg);
  void move_board_focus(int step);
  void move_panel_focus(int step);
  std::string caption_of(const std::string& bitmap);
  void build_board();
  void paint_board(HDC dc);
  void fill_list(const ConverseRequest& request);
  HBITMAP bitmap(const std::string& name);
  int16_t wait_for_key();

  PanelStore panels_;
  HWND main_ = nullptr;
  HWND panel_window_ = nullptr;
  HWND list_ = nullptr;
  HFONT list_font_ = nullptr;
  std::vector<Picture> board_;
  std::vector<HWND> board_buttons_;
  std::vector<std::size_t> board_button_pictures_; // index into board_ of each
  HWND hover_ = nullptr;                           // board button under the mouse
  HWND tooltip_ = nullptr;
  std::optional<terminal::Sp2Config> captions_; // read on first use
  bool board_dirty_ = true;
  std::vector<std::string> list_lines_; // the list shown: its lines but the blank ones
  std::vector<int16_t> panel_keys_;     // key codes of the panel window's buttons
  std::vector<HWND> panel_buttons_;
  std::optional<int16_t> panel_ok_key_; // "ICON-OK": Enter on the list
  std::vector<HBITMAP> panel_bitmaps_;  // their pictures (owned by bitmaps_)
  std::map<std::string, HBITMAP> bitmaps_;
  std::map<std::tuple<HBITMAP, int, int>, HBITMAP> scaled_bitmaps_; // resampled copies
  SIZE board_size_{0, 0};                                           // 96 DPI
  int main_dpi_ = 96, panel_dpi_ = 96;
  std::string panel_name_; // of the panel window
  std::optional<int16_t> key_;
};

} // namespace qov
