#include "platform/windows/win32_progress.h"

#include <commctrl.h>

#include <cstdio>

#include "platform/windows/common_controls.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_in_use.h"
#include "platform/windows/win32_message.h"

namespace qov {
namespace {

constexpr int kWidth = 440, kHeight = 112;

} // namespace

std::wstring amount_text(uint64_t bytes) {
  wchar_t text[48];
  if (bytes >= 1024 * 1024)
    std::swprintf(text, 48, L"%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else if (bytes >= 1024)
    std::swprintf(text, 48, L"%llu KB", static_cast<unsigned long long>(bytes / 1024));
  else
    std::swprintf(text, 48, L"%llu bytes", static_cast<unsigned long long>(bytes));
  std::wstring s = text;
  for (wchar_t& c : s) // Portuguese decimal comma
    if (c == L'.')
      c = L',';
  return s;
}

bool Win32ProgressWindow::open(const std::wstring& title) {
  if (window() != nullptr) {
    SetWindowTextW(window(), title.c_str());
    return true;
  }
  common_controls::init(ICC_PROGRESS_CLASS);
  if (!create(gui_.owner(), title, kWidth, kHeight, false))
    return false;
  archive_ = add_control(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 14, 12,
                         kWidth - 28, 20, 0);
  bar_ = add_control(PROGRESS_CLASSW, L"", 0, 14, 38, kWidth - 28, 18, 0);
  SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
  counts_ = add_control(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 14, 64, kWidth - 28, 36, 0);
  return true;
}

void Win32ProgressWindow::begin(const std::string& archive, uint64_t total_bytes,
                                uint64_t total_files) {
  if (!open(L"A extrair ficheiros"))
    return;
  total_bytes_ = total_bytes;
  total_files_ = total_files;
  bytes_ = files_ = 0;
  SetWindowTextW(archive_, (L"Arquivo: " + wide_from_w1252(archive)).c_str());
  // The installer's window takes no clicks while the archive is extracted.
  HWND owner = gui_.owner();
  if (owner != nullptr && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled_owner_ = owner;
  }
  ShowWindow(window(), SW_SHOWNA);
  show_counts(true);
}

void Win32ProgressWindow::advance(uint64_t bytes_done, uint64_t files_done) {
  bytes_ = bytes_done;
  files_ = files_done;
  show_counts(false);
}

// Redrawn at most every 50 ms: the extractor reports far more often.
void Win32ProgressWindow::show_counts(bool now) {
  if (window() == nullptr)
    return;
  DWORD tick = GetTickCount();
  if (!now && tick - shown_at_ < 50)
    return;
  shown_at_ = tick;
  std::wstring text;
  if (total_files_ > 0)
    text = std::to_wstring(files_) + L" de " + std::to_wstring(total_files_) + L" ficheiros, ";
  text += amount_text(bytes_);
  if (total_bytes_ > 0)
    text += L" de " + amount_text(total_bytes_);
  SetWindowTextW(counts_, text.c_str());
  int permille = total_bytes_ > 0 ? static_cast<int>(bytes_ * 1000 / total_bytes_) : 0;
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(permille), 0);
  RedrawWindow(window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32ProgressWindow::end() {
  if (disabled_owner_ != nullptr)
    EnableWindow(disabled_owner_, TRUE);
  disabled_owner_ = nullptr;
  destroy();
}

// The notice is a message dialog of ours over the main window, once the
// progress window has gone; it returns when the user has closed it.
void Win32ProgressWindow::failure(const std::string& archive, const std::string& reason) {
  end();
  MessageRequest notice;
  notice.title = L"Erro na extrac\u00e7\u00e3o";
  notice.text = L"N\u00e3o foi poss\u00edvel extrair o arquivo " + wide_from_w1252(archive) +
                L":\n" + wide_from_utf8(reason);
  show_message(gui_.owner(), notice);
}

// The question is a dialog of ours over the main window and the progress
// window, which stays up meanwhile: the extraction goes on after "Repetir".
bool Win32ProgressWindow::retry_in_use(const std::string&, const std::vector<std::string>& names) {
  return ask_retry_in_use(gui_.owner(), names);
}

bool Win32ProgressWindow::on_key(HWND, WPARAM) {
  return false;
}

void Win32ProgressWindow::on_command(int, int) {}

void Win32ProgressWindow::on_close() {} // it goes when the extraction ends

LRESULT Win32ProgressWindow::on_message(UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CTLCOLORSTATIC) {
    SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return Win32Dialog::on_message(message, w, l);
}

} // namespace qov
