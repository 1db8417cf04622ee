// dll-planting-probe.exe [hardened|plain]: with "hardened", first does what
// qov-setup.exe does first (harden_process); then loads version.dll by name,
// as the system's own DLLs do on behalf of a program, and prints the full
// name of the copy that was loaded. The Wine suite runs it with a planted
// version.dll beside it.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/windows/process_hardening.h"

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "hardened") != 0 && std::strcmp(argv[1], "plain") != 0)) {
    std::fprintf(stderr, "usage: dll-planting-probe hardened|plain\n");
    return 2;
  }
  if (std::strcmp(argv[1], "hardened") == 0)
    qov::harden_process();
  HMODULE version = LoadLibraryW(L"version.dll");
  if (version == nullptr) {
    std::printf("not loaded: error %lu\n", GetLastError());
    return 1;
  }
  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(version, name, MAX_PATH);
  std::printf("%.*s\n", static_cast<int>(n), name);
  return 0;
}
