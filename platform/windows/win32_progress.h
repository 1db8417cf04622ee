// The extraction progress of the Win32 front end: a window over the
// installer's window with the archive's name, the files and bytes done and
// a bar. While it shows, the installer's window takes no input. A failed
// extraction is shown with its reason in a message dialog (win32_message.h)
// and waits for "OK"; files in use are asked about (win32_in_use.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/threaded_extractor.h"
#include "platform/windows/win32_dialog.h"

namespace qov {

class Win32Gui;

class Win32ProgressWindow : public ExtractionProgress, private Win32Dialog {
public:
  explicit Win32ProgressWindow(Win32Gui& gui) : gui_(gui) {}

  void begin(const std::string& archive, uint64_t total_bytes, uint64_t total_files) override;
  void advance(uint64_t bytes_done, uint64_t files_done) override;
  void end() override;
  void failure(const std::string& archive, const std::string& reason) override;
  bool retry_in_use(const std::string& archive, const std::vector<std::string>& names) override;

private:
  bool on_key(HWND target, WPARAM key) override;
  void on_command(int id, int notification) override;
  void on_close() override;
  LRESULT on_message(UINT message, WPARAM w, LPARAM l) override;

  bool open(const std::wstring& title);
  void show_counts(bool now);

  Win32Gui& gui_;
  HWND archive_ = nullptr, counts_ = nullptr, bar_ = nullptr;
  HWND disabled_owner_ = nullptr;
  uint64_t total_bytes_ = 0, total_files_ = 0, bytes_ = 0, files_ = 0;
  DWORD shown_at_ = 0;
};

// "3,2 MB", "870 KB", "12 bytes": an amount for people.
std::wstring amount_text(uint64_t bytes);

} // namespace qov
