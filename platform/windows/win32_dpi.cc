/*
 * Finds the DPI of the system or of a window, scales 96-DPI lengths, rectangles and window frames,
 * builds the message font for a DPI and resamples bitmaps bilinearly. The per-monitor calls of
 * user32 are looked up once into a static table, and each public function uses them where present,
 * falling back to the system DPI, AdjustWindowRectEx or SystemParametersInfoW otherwise. Fonts are
 * cached in a map, one per DPI, behind a mutex. scaled_bitmap reads the picture as top-down 32-bit
 * rows, precomputes the taps for each column and row, and blends each output pixel from four
 * source pixels.
 */
#include "platform/windows/win32_dpi.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace qov::dpi {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);

// A procedure's address as the function type it has (through void*, which
// GCC's -Wcast-function-type accepts).
template <typename Fn> Fn as(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

// The calls of Windows 10 1607 and later, null where user32 lacks them.
struct Calls {
  GetDpiForWindowFn for_window = nullptr;
  GetDpiForSystemFn for_system = nullptr;
  AdjustWindowRectExForDpiFn adjust = nullptr;
  SystemParametersInfoForDpiFn parameters = nullptr;
  EnableNonClientDpiScalingFn frame_scaling = nullptr;
};

const Calls& calls() {
  // The lambda runs once, on first use (a function-local static), and any call user32 does not
  // export stays null.
  static const Calls found = [] {
    Calls c;
    HMODULE user = GetModuleHandleW(L"user32.dll");
    // With user32 not loaded, every entry stays null and each caller takes its fallback.
    if (user == nullptr)
      return c;
    c.for_window = as<GetDpiForWindowFn>(GetProcAddress(user, "GetDpiForWindow"));
    c.for_system = as<GetDpiForSystemFn>(GetProcAddress(user, "GetDpiForSystem"));
    c.adjust = as<AdjustWindowRectExForDpiFn>(GetProcAddress(user, "AdjustWindowRectExForDpi"));
    c.parameters =
        as<SystemParametersInfoForDpiFn>(GetProcAddress(user, "SystemParametersInfoForDpi"));
    c.frame_scaling =
        as<EnableNonClientDpiScalingFn>(GetProcAddress(user, "EnableNonClientDpiScaling"));
    return c;
  }();
  return found;
}

// A DPI outside 48..960, such as 0 from a failed call, becomes 96.
int sane(UINT dpi) {
  return dpi >= 48 && dpi <= 960 ? static_cast<int>(dpi) : kDefault;
}

LOGFONTW message_logfont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (calls().parameters != nullptr && calls().parameters(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                                          &metrics, 0, static_cast<UINT>(dpi)))
    return metrics.lfMessageFont;
  // Older Windows gives the font at the system's DPI.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    LOGFONTW font = metrics.lfMessageFont;
    // The older call gives the font at the system's DPI, so its height is rescaled: -12 at a
    // system DPI of 96 becomes MulDiv(-12, 144, 96) = -18 at 144.
    font.lfHeight = MulDiv(font.lfHeight, dpi, of_system());
    return font;
  }
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  // A stock font with a zero height is taken as -11 at 96 DPI; at 120 that is MulDiv(-11, 120, 96)
  // = -14.
  font.lfHeight = MulDiv(font.lfHeight != 0 ? font.lfHeight : -11, dpi, kDefault);
  return font;
}

// 32-bit pixels, top row first.
BITMAPINFO top_down(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, so row y starts at y * width.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// Where each destination pixel's centre falls between two source pixels:
// the first of them and the weight of the second, in 1/256.
struct Tap {
  int at;
  int weight;
};

std::vector<Tap> taps(int source, int destination) {
  std::vector<Tap> out(static_cast<std::size_t>(destination));
  for (int d = 0; d < destination; ++d) {
    // Centre of d in source pixels, minus a half: 256ths of a pixel.
    int64_t centre = ((2 * int64_t{d} + 1) * source * 256) / (2 * int64_t{destination}) - 128;
    // Centres before the first pixel or after the last are clamped: for source 2 and destination
    // 4, d = 0 gives -64, which becomes 0.
    centre = std::clamp<int64_t>(centre, 0, int64_t{source - 1} * 256);
    int at = static_cast<int>(centre / 256);
    // The last source pixel gets weight 0, so at + 1 is never read past the row.
    int weight = at + 1 < source ? static_cast<int>(centre % 256) : 0;
    out[static_cast<std::size_t>(d)] = Tap{std::min(at, source - 1), weight};
  }
  return out;
}

uint32_t blend(uint32_t a, uint32_t b, int weight) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int x = static_cast<int>((a >> shift) & 0xff), y = static_cast<int>((b >> shift) & 0xff);
    // Each of the four bytes, alpha included, is mixed separately; the +128 rounds to the nearest
    // value: 0 and 255 at weight 64 give (16320 + 128) >> 8 = 64.
    out |= static_cast<uint32_t>((x * (256 - weight) + y * weight + 128) >> 8) << shift;
  }
  return out;
}

} // namespace

int of_system() {
  if (calls().for_system != nullptr)
    return sane(calls().for_system());
  HDC screen = GetDC(nullptr);
  // A null screen DC gives 96.
  int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDefault;
  if (screen != nullptr)
    ReleaseDC(nullptr, screen);
  return sane(static_cast<UINT>(dpi));
}

int of_window(HWND window) {
  // GetDpiForWindow returns 0 when it cannot tell; the system's DPI is used then.
  if (window != nullptr && calls().for_window != nullptr)
    if (UINT dpi = calls().for_window(window); dpi != 0)
      return sane(dpi);
  return of_system();
}

RECT scale(const RECT& r, int dpi) {
  // A rectangle ending at 100 and one starting at 100 both map to 150 at 144 DPI.
  return RECT{scale(r.left, dpi), scale(r.top, dpi), scale(r.right, dpi), scale(r.bottom, dpi)};
}

void adjust_window_rect(RECT* r, DWORD style, DWORD ex_style, int dpi) {
  if (calls().adjust != nullptr &&
      calls().adjust(r, style, FALSE, ex_style, static_cast<UINT>(dpi)))
    return;
  // This fallback uses the system's frame metrics whatever `dpi` is.
  AdjustWindowRectEx(r, style, FALSE, ex_style);
}

HFONT message_font(int dpi) {
  static std::mutex guard;
  // The map is created on the heap and never deleted, so the handles it holds are never destroyed
  // at exit.
  static std::map<int, HFONT>* fonts = new std::map<int, HFONT>;
  std::lock_guard<std::mutex> lock(guard);
  auto it = fonts->find(dpi);
  if (it != fonts->end())
    return it->second;
  LOGFONTW logfont = message_logfont(dpi);
  HFONT font = CreateFontIndirectW(&logfont);
  // A failed CreateFontIndirectW caches the stock font for that DPI, so later calls return it
  // without trying again.
  if (font == nullptr)
    font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  (*fonts)[dpi] = font;
  return font;
}

void enable_frame_scaling(HWND window) {
  if (calls().frame_scaling != nullptr)
    calls().frame_scaling(window);
}

HBITMAP scaled_bitmap(HBITMAP picture, int width, int height) {
  BITMAP info;
  if (picture == nullptr || width <= 0 || height <= 0 ||
      GetObjectW(picture, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0)
    return nullptr;
  int sw = info.bmWidth, sh = std::abs(info.bmHeight);
  std::vector<uint32_t> source(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh));
  BITMAPINFO source_format = top_down(sw, sh);
  HDC screen = GetDC(nullptr);
  // GetDIBits converts the picture into 32-bit top-down rows; with fewer rows read than the
  // picture has, no section is created.
  int rows = GetDIBits(screen, picture, 0, static_cast<UINT>(sh), source.data(), &source_format,
                       DIB_RGB_COLORS);
  BITMAPINFO format = top_down(width, height);
  void* bits = nullptr;
  HBITMAP scaled =
      rows == sh ? CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  ReleaseDC(nullptr, screen);
  if (scaled == nullptr || bits == nullptr)
    return scaled;
  std::vector<Tap> across = taps(sw, width), down = taps(sh, height);
  auto* out = static_cast<uint32_t*>(bits);
  for (int y = 0; y < height; ++y) {
    const Tap& v = down[static_cast<std::size_t>(y)];
    const uint32_t* upper = source.data() + static_cast<std::size_t>(v.at) * sw;
    // With a vertical weight of 0, lower aliases upper, so the row after the last is never read.
    const uint32_t* lower = v.weight != 0 ? upper + sw : upper;
    for (int x = 0; x < width; ++x) {
      const Tap& h = across[static_cast<std::size_t>(x)];
      // With a horizontal weight of 0, next equals at.
      std::size_t next = static_cast<std::size_t>(h.at + (h.weight != 0 ? 1 : 0));
      uint32_t top = blend(upper[h.at], upper[next], h.weight);
      uint32_t bottom = blend(lower[h.at], lower[next], h.weight);
      // Columns are interpolated in both rows first, then the two results are interpolated between
      // the rows.
      out[static_cast<std::size_t>(y) * width + x] = blend(top, bottom, v.weight);
    }
  }
  // Queued GDI work is flushed before the bitmap is handed back.
  GdiFlush();
  return scaled;
}

} // namespace qov::dpi
