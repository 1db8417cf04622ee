// The demo CD's two system controls, comdlg32.ocx and mvzipunz.ocx, as a
// Windows program sees them: one small 32-bit DLL under both names. It holds
// no control; registering it (regsvr32) records where it was registered
// from, so that a test can see which regsvr32 registered which file:
//
//   HKLM\SOFTWARE\QOV-Software\Demo controls, value: the DLL's full name,
//   data: "32-bit" (the only kind of DLL this can be)
//
// On 64-bit Windows a 32-bit regsvr32 writes this under
// HKLM\SOFTWARE\WOW6432Node. DllUnregisterServer takes the value out again.
#include <windows.h>

#include <olectl.h>

#include <string>

namespace {

HMODULE g_module = nullptr;
constexpr wchar_t kKey[] = L"SOFTWARE\\QOV-Software\\Demo controls";

std::wstring module_name() {
  wchar_t name[MAX_PATH];
  DWORD n = GetModuleFileNameW(g_module, name, MAX_PATH);
  return std::wstring(name, n < MAX_PATH ? n : 0);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH)
    g_module = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  std::wstring name = module_name();
  constexpr wchar_t kKind[] = L"32-bit";
  LONG done = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kKind),
                             sizeof kKind);
  RegCloseKey(key);
  return done == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return S_OK;
  RegDeleteValueW(key, module_name().c_str());
  RegCloseKey(key);
  return S_OK;
}
