// The common controls (comctl32.dll), loaded at run time.
//
// comctl32.dll is not one of Windows' known DLLs: imported by the program, it
// would be looked for in the program's own folder first, so a comctl32.dll
// planted beside setup.exe would load with administrator rights. It is loaded
// here on first use, after the process hardening, from the system folder; the
// manifest's dependency on Common Controls 6 still sends the load to the
// side-by-side version 6. Without the DLL the calls fail and the windows do
// without what they add (subclassed buttons, tooltips, the bar).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

namespace qov::common_controls {

bool init(DWORD classes);
bool set_window_subclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
bool remove_window_subclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT def_subclass_proc(HWND window, UINT message, WPARAM w, LPARAM l);

} // namespace qov::common_controls
