// A DLL planted beside a program as version.dll: when anything loads it, it
// writes planted-dll-loaded.txt beside itself. The Wine suite's DLL-planting
// check looks for that file.
#include <windows.h>

#include <string>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  wchar_t name[MAX_PATH];
  DWORD n = GetModuleFileNameW(instance, name, MAX_PATH);
  std::wstring marker(name, n < MAX_PATH ? n : 0);
  marker = marker.substr(0, marker.find_last_of(L"\\/") + 1) + L"planted-dll-loaded.txt";
  HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE)
    CloseHandle(h);
  return TRUE;
}

// The one function callers of the real version.dll look for first.
extern "C" __declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD) {
  return 0;
}
