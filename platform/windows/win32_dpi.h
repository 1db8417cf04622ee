// The screen's scale for our windows (dots per inch, 96 at 100 %).
//
// The program is aware of each monitor's DPI (its manifest says so): every
// window is laid out in units of 96 DPI and scaled to the DPI of the monitor
// it is on, and follows a move to a monitor with another scale
// (WM_DPICHANGED). The calls that give a window's own DPI came with Windows
// 10 (1607 and later); they are looked up at run time, and without them the
// system's DPI is used (the screen's LOGPIXELSY, as on Windows 7 and 8).
#pragma once

#include <windows.h>

#include <cstdint>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace qov::dpi {

constexpr int kDefault = 96;

// The DPI of the window's monitor, or the system's when the window is null
// or Windows cannot tell a window's own.
int of_window(HWND window);
int of_system();

// A length in units of 96 DPI at `dpi`, rounded to the nearest pixel; and
// back, rounded up (a measured text must not be cut).
inline int scale(int value, int dpi) {
  return MulDiv(value, dpi, kDefault);
}
inline int unscale_up(int value, int dpi) {
  return static_cast<int>((static_cast<int64_t>(value) * kDefault + dpi - 1) / dpi);
}
// Each edge scaled on its own, so that neighbouring rectangles still meet.
RECT scale(const RECT& r, int dpi);

// AdjustWindowRectEx at `dpi` (the frame's size depends on it).
void adjust_window_rect(RECT* r, DWORD style, DWORD ex_style, int dpi);

// The system's message font at `dpi`: created once for each DPI, never
// freed (it lives as long as the process).
HFONT message_font(int dpi);

// For windows created after Windows 10 1607 in a per-monitor (v1) process:
// their title bar and frame are scaled too. To be called on WM_NCCREATE; a
// no-op where the call is missing or not needed.
void enable_frame_scaling(HWND window);

// A copy of `picture` at `width` x `height` pixels, resampled with a
// bilinear filter (a 32-bit DIB section that the caller owns); null when the
// picture cannot be read.
HBITMAP scaled_bitmap(HBITMAP picture, int width, int height);

} // namespace qov::dpi
