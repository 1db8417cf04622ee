// hold_file.exe PATH RELEASE: holds PATH open without sharing, as a running
// program holds its own files (nobody may open it to replace or delete it),
// until the file RELEASE exists; then lets go and ends. Prints "held" once
// the file is held; status 1 when it cannot be opened, 2 for usage, 3 when
// RELEASE never comes (10 minutes).
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_file.exe PATH RELEASE\n", stderr);
    return 2;
  }
  HANDLE file =
      CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %ls (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  for (int waited = 0; waited < 600 * 10; ++waited) {
    if (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) {
      CloseHandle(file);
      return 0;
    }
    Sleep(100);
  }
  CloseHandle(file);
  return 3;
}
