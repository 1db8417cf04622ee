// window_texts.exe TITLE: prints the texts of the controls of the first
// top-level window whose title is TITLE, one a line (UTF-8), so that a
// script can read what a dialog of another program shows. Status 1 when
// there is no such window.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void print_utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  std::printf("%s\n", out.c_str());
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
  int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
  print_utf8(text);
  return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: window_texts.exe TITLE\n", stderr);
    return 2;
  }
  HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr)
    return 1;
  EnumChildWindows(window, print_control, 0);
  return 0;
}
