// The question of the Win32 front end when files an archive would replace
// are held by another program: our own dialog, owned by and centred on the
// installer's window, with the question icon, the files' names and the
// buttons "Repetir" (the default: Enter) and "Cancelar" (Esc, closing).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qov {

// Shows the question for `names` (UTF-8) and returns when it is answered:
// true for "Repetir".
bool ask_retry_in_use(HWND owner, const std::vector<std::string>& names);

// The dialog's text: what is wrong, the names (at most a few, then how many
// more), what to do. Long names keep their ends.
std::wstring in_use_text(const std::vector<std::string>& names);

} // namespace qov
