// The extraction progress on the terminal: while REREDODI works, a box with
// the archive's name and a progress bar over the installer's windows; a
// failure notice waits until the user dismisses it.
//
// Archive names are Windows-1252 (as in the extraction block); failure
// reasons are UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/programs/extraction_progress.h"
#include "platform/programs/in_use_question.h"
#include "platform/terminal/terminal_gui.h"

namespace qov {

class TerminalProgress : public ExtractionProgress {
public:
  explicit TerminalProgress(TerminalGui& gui) : gui_(gui) {}

  void begin(const std::string& archive, uint64_t total_bytes, uint64_t total_files) override;
  void advance(uint64_t bytes_done, uint64_t files_done) override;
  void end() override;
  void failure(const std::string& archive, const std::string& reason) override;
  // "Repetir" (the first button, Enter) or "Cancelar" (Esc); a terminal that
  // has gone away cancels.
  bool retry_in_use(const std::string& archive, const std::vector<std::string>& names) override;

private:
  void draw();
  std::vector<terminal::Target> draw_in_use(const InUseQuestion& q, int focus);

  TerminalGui& gui_;
  std::string archive_;
  bool open_ = false; // between begin() and end() or failure(): the box shows
  uint64_t total_ = 0, done_ = 0;
  int shown_percent_ = -1;
  std::chrono::steady_clock::time_point shown_at_;
};

// The bar for `done` of `total` in `width` cells: filled and empty blocks,
// then the percentage; without a total, the amount written so far.
std::wstring progress_bar(uint64_t done, uint64_t total, int width);

} // namespace qov
