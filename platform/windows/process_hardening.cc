#include "platform/windows/process_hardening.h"

#include <windows.h>

namespace qov {
namespace {

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

// SetDefaultDllDirectories is missing on Vista and on Windows 7 without
// KB2533623; linking it would keep the program from starting there.
SetDefaultDllDirectoriesCall set_default_dll_directories() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC call = kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void (*)()>(call));
}

} // namespace

void harden_process() {
  if (SetDefaultDllDirectoriesCall call = set_default_dll_directories())
    call(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Takes the current folder out of the search where the call above is
  // missing.
  SetDllDirectoryW(L"");
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

} // namespace qov
