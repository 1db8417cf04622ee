// RAVUVU32 on Windows: the folder page, our own window titled with the
// block's title, owned by the installer's window and centred on it.
//
// The field "Pasta" holds the proposed folder, focused with its text
// selected; "Procurar..." opens the system's folder picker at the field's
// folder and writes the choice back into the field. "OK" (Enter) gives back
// exactly the field's text, a folder that does not exist yet included;
// "Cancelar", Esc and closing give "CAN". The field takes at most 80
// characters, and a character with no Windows-1252 byte is refused with a
// short message on the page, so a best-fit substitute never names another
// folder.
#pragma once

#include <optional>
#include <string>

#include "platform/programs/helper_programs.h"
#include "platform/windows/win32_gui.h"

namespace qov {

class Win32FolderDialog : public FolderDialog {
public:
  // The page is owned by the GUI's window (none when null).
  explicit Win32FolderDialog(Win32Gui* gui) : gui_(gui) {}
  int32_t choose(FolderDialogBlock& block) override;

private:
  Win32Gui* gui_;
};

// Shows the folder page and returns the field's text (Windows-1252), or
// nothing when the user cancelled.
std::optional<std::string> ask_folder(HWND owner, const std::wstring& title,
                                      const std::wstring& proposed);

} // namespace qov
