/*
 * Asks for a folder on a modal page with a label, an edit field, a browse button, a red notice
 * line, OK and Cancel. run() adds the controls and runs the modal loop; keys and commands lead to
 * accept(), cancel() or browse(), and accept and cancel end the loop through finish(), leaving
 * answer_ set or empty. accept() takes the field only when it converts exactly to Windows-1252 and
 * otherwise shows and selects the first character that does not. browse() starts from the nearest
 * existing folder, trying IFileOpenDialog before SHBrowseForFolderW. Win32FolderDialog::choose
 * writes the answer into the block, or "CAN" into its function on a cancel.
 */
#include "platform/windows/win32_folder_dialog.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_dialog.h"
#include "system/fixed_text.h"

namespace qov {
namespace {

constexpr int kFieldId = 201, kBrowseId = 202, kOkId = 203, kCancelId = 204, kNoticeId = 205;
constexpr int kFolderLength = 80; // the folder field of the block

// The nearest folder that exists, going up from `folder`; empty when none.
std::wstring existing_folder(std::wstring folder) {
  // The path climbs one component at a time: a missing "C:\QOV\novo" is tried as "C:\QOV", then as
  // "C:\".
  while (!folder.empty()) {
    DWORD a = GetFileAttributesW(folder.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return folder;
    std::size_t slash = folder.find_last_of(L"\\/");
    // With no separator left, or at three characters such as "C:\" that does not exist, there is
    // nothing further up.
    if (slash == std::wstring::npos || folder.size() <= 3)
      return L"";
    // "C:\QOV" goes up to "C:\", the drive's root, not to "C:".
    folder.resize(slash == 2 && folder[1] == L':' ? 3 : slash);
  }
  return L"";
}

enum class Picked { kChosen, kCancelled, kUnavailable };

// The modern picker: IFileOpenDialog for folders.
Picked pick_modern(HWND owner, const std::wstring& start, std::wstring* chosen) {
  IFileOpenDialog* dialog = nullptr;
  // COM must already be initialized on this thread; a failure here lets the caller fall back to
  // the classic picker.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog))))
    return Picked::kUnavailable;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  if (!start.empty()) {
    IShellItem* folder = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
  }
  Picked result = Picked::kCancelled;
  // A cancelled Show returns a failure, so it leaves kCancelled, and so does any other failure.
  if (SUCCEEDED(dialog->Show(owner))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->GetResult(&item))) {
      wchar_t* path = nullptr;
      // The path is allocated by COM and freed once copied.
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        *chosen = path;
        CoTaskMemFree(path);
        result = Picked::kChosen;
      }
      item->Release();
    }
  }
  dialog->Release();
  return result;
}

int CALLBACK on_browse_event(HWND dialog, UINT message, LPARAM, LPARAM data) {
  // The start folder arrives as a string pointer in `data`; TRUE in wParam says it is a path, and
  // 0 means no start folder.
  if (message == BFFM_INITIALIZED && data != 0)
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// The older picker, where IFileOpenDialog is missing.
Picked pick_classic(HWND owner, const std::wstring& title, const std::wstring& start,
                    std::wstring* chosen) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = on_browse_event;
  // The pointer is into `start`, which outlives the modal SHBrowseForFolderW call.
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info);
  if (picked == nullptr)
    return Picked::kCancelled;
  wchar_t path[MAX_PATH] = {};
  // An item with no file-system path fails here and counts as a cancel.
  bool ok = SHGetPathFromIDListW(picked, path) != FALSE;
  CoTaskMemFree(picked);
  if (!ok)
    return Picked::kCancelled;
  *chosen = path;
  return Picked::kChosen;
}

class FolderPage : public Win32Dialog {
public:
  FolderPage(std::wstring title, std::wstring proposed)
      : title_(std::move(title)), proposed_(std::move(proposed)) {}

  // Without a window the result is empty; otherwise it is the answer left by accept() or cancel().
  std::optional<std::string> run(HWND owner) {
    constexpr int kWidth = 470, kHeight = 132;
    if (!create(owner, title_, kWidth, kHeight, true))
      return std::nullopt;
    // Alt+P is "Procurar...": the label's access key is its second letter.
    add_control(L"STATIC", L"P&asta:", SS_LEFT, 14, 20, 48, 20, 0);
    // Added right after the label, so the label's access key moves the focus here.
    field_ = add_control(L"EDIT", proposed_, WS_TABSTOP | ES_AUTOHSCROLL, 64, 16, 284, 24, kFieldId,
                         WS_EX_CLIENTEDGE);
    SendMessageW(field_, EM_SETLIMITTEXT, kFolderLength, 0);
    add_control(L"BUTTON", L"&Procurar...", WS_TABSTOP | BS_PUSHBUTTON, 358, 15, 98, 26, kBrowseId);
    // SS_NOPREFIX keeps an "&" shown in the notice literal instead of turning it into an access
    // key.
    notice_ = add_control(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 64, 48, 392, 34, kNoticeId);
    add_control(L"BUTTON", L"&OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 254, 92, 98, 26, kOkId);
    add_control(L"BUTTON", L"&Cancelar", WS_TABSTOP | BS_PUSHBUTTON, 358, 92, 98, 26, kCancelId);
    // The proposed text is selected, so typing replaces it.
    SendMessageW(field_, EM_SETSEL, 0, -1);
    run_modal(field_);
    return answer_;
  }

protected:
  bool on_key(HWND target, WPARAM key) override {
    switch (key) {
    case VK_ESCAPE:
      cancel();
      return true;
    case VK_RETURN: {
      // Enter on Procurar or Cancelar presses that button; anywhere else, including the field, it
      // means OK.
      int id = GetDlgCtrlID(target);
      on_command(id == kBrowseId || id == kCancelId ? id : kOkId, BN_CLICKED);
      return true;
    }
    case VK_TAB:
      move_focus(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
      return true;
    default:
      return false;
    }
  }

  void on_command(int id, int notification) override {
    if (id == kFieldId && notification == EN_CHANGE)
      SetWindowTextW(notice_, L"");
    else if (id == kOkId)
      accept();
    else if (id == kCancelId)
      cancel();
    else if (id == kBrowseId)
      browse();
  }

  void on_close() override { cancel(); }

  LRESULT on_message(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_CTLCOLORSTATIC) {
      // Every label gets a transparent background over the button-face system brush; only the
      // notice is drawn in red.
      HDC dc = reinterpret_cast<HDC>(w);
      SetBkMode(dc, TRANSPARENT);
      if (reinterpret_cast<HWND>(l) == notice_)
        SetTextColor(dc, RGB(176, 0, 0));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return Win32Dialog::on_message(message, w, l);
  }

private:
  std::wstring field_text() const {
    int n = GetWindowTextLengthW(field_);
    // One extra place for the terminator, then the string is cut to the count actually copied.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(field_, text.data(), n + 1)));
    return text;
  }

  void accept() {
    std::wstring text = field_text();
    std::string bytes;
    std::size_t refused = 0;
    if (!exact_w1252_from_wide(text, &bytes, &refused)) {
      // On failure `refused` is used as the index of the first character that could not be
      // converted.
      std::wstring shown(1, text[refused]);
      // A character outside the BMP is shown whole, and the selection below covers both of its
      // UTF-16 units.
      if (refused + 1 < text.size() && IS_HIGH_SURROGATE(text[refused]))
        shown += text[refused + 1];
      std::wstring notice =
          L"O car\u00e1cter \u00ab" + shown + L"\u00bb n\u00e3o pode ser usado no nome da pasta.";
      SetWindowTextW(notice_, notice.c_str());
      SetFocus(field_);
      SendMessageW(field_, EM_SETSEL, static_cast<WPARAM>(refused),
                   static_cast<LPARAM>(refused + shown.size()));
      return;
    }
    // The answer is set only when the conversion succeeded; finish() then ends the modal loop.
    answer_ = std::move(bytes);
    finish();
  }

  void cancel() {
    answer_.reset();
    finish();
  }

  void browse() {
    std::wstring start = existing_folder(field_text());
    std::wstring chosen;
    // COM is initialized for the pickers and released only when this call succeeded, so the counts
    // stay balanced.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    Picked picked = pick_modern(window(), start, &chosen);
    if (picked == Picked::kUnavailable)
      picked = pick_classic(window(), title_, start, &chosen);
    if (SUCCEEDED(com))
      CoUninitialize();
    if (picked == Picked::kChosen) {
      // EM_SETLIMITTEXT does not limit SetWindowTextW, so the chosen path is cut to kFolderLength
      // here.
      SetWindowTextW(field_, chosen.substr(0, kFolderLength).c_str());
      SendMessageW(field_, EM_SETSEL, 0, -1);
    }
    // The focus returns to the field whether a folder was chosen or not.
    SetFocus(field_);
  }

  std::wstring title_, proposed_;
  HWND field_ = nullptr, notice_ = nullptr;
  std::optional<std::string> answer_;
};

} // namespace

std::optional<std::string> ask_folder(HWND owner, const std::wstring& title,
                                      const std::wstring& proposed) {
  FolderPage page(title, proposed);
  return page.run(owner);
}

int32_t Win32FolderDialog::choose(FolderDialogBlock& block) {
  // Without a GUI there is no owner; the block's title and folder are read as Windows-1252 text.
  std::optional<std::string> folder =
      ask_folder(gui_ != nullptr ? gui_->owner() : nullptr, wide_from_w1252(name_of(block.title)),
                 wide_from_w1252(name_of(block.folder)));
  if (!folder) {
    // On a cancel the three bytes "CAN" go into the function field, with no terminator written,
    // and the folder is left as it was.
    std::memcpy(block.function, "CAN", 3);
    return 0;
  }
  // The chosen folder's Windows-1252 bytes go into the block's folder field.
  set_text(block.folder, *folder);
  return 0;
}

} // namespace qov
