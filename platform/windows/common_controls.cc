#include "platform/windows/common_controls.h"

#include <string>

namespace qov::common_controls {
namespace {

using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
using SetSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
using RemoveSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
using DefSubclassFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

struct Entries {
  InitFn init = nullptr;
  SetSubclassFn set_subclass = nullptr;
  RemoveSubclassFn remove_subclass = nullptr;
  DefSubclassFn def_subclass = nullptr;
};

HMODULE load_from_system_folder() {
  // Windows without LOAD_LIBRARY_SEARCH_SYSTEM32 (Vista, unpatched 7)
  // refuses the flag: the system folder is then named in full.
  HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr)
    return module;
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return nullptr;
  return LoadLibraryW((std::wstring(folder, length) + L"\\comctl32.dll").c_str());
}

// A procedure's address as the function type it has (through void*, which
// GCC's -Wcast-function-type accepts).
template <typename Fn> Fn as(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

// By name in version 6; the subclass calls are by ordinal only in older ones.
FARPROC entry(HMODULE module, const char* name, WORD ordinal) {
  FARPROC p = GetProcAddress(module, name);
  return p != nullptr ? p : GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

const Entries& entries() {
  static const Entries loaded = [] {
    Entries e;
    HMODULE module = load_from_system_folder();
    if (module == nullptr)
      return e;
    e.init = as<InitFn>(GetProcAddress(module, "InitCommonControlsEx"));
    e.set_subclass = as<SetSubclassFn>(entry(module, "SetWindowSubclass", 410));
    e.remove_subclass = as<RemoveSubclassFn>(entry(module, "RemoveWindowSubclass", 412));
    e.def_subclass = as<DefSubclassFn>(entry(module, "DefSubclassProc", 413));
    return e;
  }();
  return loaded;
}

} // namespace

bool init(DWORD classes) {
  INITCOMMONCONTROLSEX controls{sizeof controls, classes};
  return entries().init != nullptr && entries().init(&controls);
}

bool set_window_subclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
  const Entries& e = entries();
  // Subclassing needs all three calls: a subclass that could not be removed
  // or passed on would break the window.
  if (e.set_subclass == nullptr || e.remove_subclass == nullptr || e.def_subclass == nullptr)
    return false;
  return e.set_subclass(window, proc, id, data);
}

bool remove_window_subclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
  return entries().remove_subclass != nullptr && entries().remove_subclass(window, proc, id);
}

LRESULT def_subclass_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Only subclassed windows come here, and subclassing needed this entry.
  return entries().def_subclass(window, message, w, l);
}

} // namespace qov::common_controls
