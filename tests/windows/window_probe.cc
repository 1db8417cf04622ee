// window-probe.exe TEXT: where the first visible top-level window whose
// title contains TEXT has its client area, in the screen's pixels, as
// Windows sees it: "client WIDTH HEIGHT at X Y dpi DPI". The clicking test
// of the Wine suite uses it to check the main window's size at a DPI and to
// click at a place given in the window's own 96-DPI units. The probe is
// aware of each monitor's DPI, as qov-setup.exe is, so that Windows gives it
// real pixels and not ones scaled for an unaware program. Status 1 when no
// such window is found.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
  std::wstring text;
  HWND found = nullptr;
};

BOOL CALLBACK look_at(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(window))
    return TRUE;
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (std::wcsstr(title, search->text.c_str()) == nullptr)
    return TRUE;
  search->found = window;
  return FALSE;
}

template <typename Fn> Fn as(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

void become_dpi_aware() {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  using ContextFn = BOOL(WINAPI*)(HANDLE);
  auto per_monitor = as<ContextFn>(GetProcAddress(user, "SetProcessDpiAwarenessContext"));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (per_monitor == nullptr || !per_monitor(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))))
    SetProcessDPIAware();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window-probe TEXT\n");
    return 2;
  }
  become_dpi_aware();
  Search search{argv[1]};
  EnumWindows(&look_at, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr)
    return 1;
  RECT client{};
  GetClientRect(search.found, &client);
  POINT origin{0, 0};
  ClientToScreen(search.found, &origin);
  using DpiFn = UINT(WINAPI*)(HWND);
  auto dpi_of = as<DpiFn>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow"));
  std::printf("client %ld %ld at %ld %ld dpi %u\n", client.right - client.left,
              client.bottom - client.top, origin.x, origin.y,
              dpi_of != nullptr ? dpi_of(search.found) : 0u);
  return 0;
}
