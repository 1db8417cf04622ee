// Runs any REREDODI stand-in on a worker thread while the window thread
// keeps its message loop going, so the installer's windows repaint, move
// and answer Windows (never "Not Responding") during a long extraction.
//
// The installer itself stays one thread of control: extract() returns when
// the extraction has ended, with its result. The extractor's progress
// callbacks arrive on the worker thread; ProgressQueue takes them there and
// extract() hands them, in order, to the window thread's own ExtractionProgress
// (the progress window). The one callback that needs an answer, the question
// about files in use, is a round trip: the worker waits for the window
// thread's answer while that thread shows the question and keeps dispatching.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/programs/extraction_progress.h"
#include "platform/programs/helper_programs.h"

namespace qov {

// The extractor's progress, taken on the worker thread. Successive advances
// are merged, so the queue stays short however often the extractor reports.
class ProgressQueue : public ExtractionProgress {
public:
  ProgressQueue();
  ~ProgressQueue() override;
  ProgressQueue(const ProgressQueue&) = delete;
  ProgressQueue& operator=(const ProgressQueue&) = delete;

  void begin(const std::string& archive, uint64_t total_bytes, uint64_t total_files) override;
  void advance(uint64_t bytes_done, uint64_t files_done) override;
  void end() override;
  void failure(const std::string& archive, const std::string& reason) override;
  // Queues the question and waits until deliver() has had the view answer
  // it (or, with a direct view, asks that view at once).
  bool retry_in_use(const std::string& archive, const std::vector<std::string>& names) override;

  // Signalled whenever a report is queued.
  HANDLE ready() const { return ready_; }
  // Hands the queued reports to `view`, oldest first (window thread); a
  // question's answer goes back to the waiting worker.
  void deliver(ExtractionProgress& view);
  // While set, the extractor runs on the window thread itself (no worker
  // thread could be had): questions go straight to `view`, as nobody else
  // would deliver them.
  void set_direct(ExtractionProgress* view) { direct_ = view; }

private:
  struct Report {
    enum class Kind { kBegin, kAdvance, kEnd, kFailure, kInUse } kind;
    std::string archive, reason;
    uint64_t bytes = 0, files = 0;
    std::vector<std::string> names = {}; // kInUse
  };
  void push(Report report);

  CRITICAL_SECTION lock_;
  HANDLE ready_;
  HANDLE answered_; // set by deliver() once the question is answered
  bool answer_ = false;
  ExtractionProgress* direct_ = nullptr;
  std::deque<Report> reports_;
};

class ThreadedExtractor : public Extractor {
public:
  // `inner` reports to `queue`; `view` shows the reports.
  ThreadedExtractor(Extractor& inner, ProgressQueue& queue, ExtractionProgress& view)
      : inner_(inner), queue_(queue), view_(view) {}
  int32_t extract(ExtractionBlock& block, std::string* error) override;

private:
  Extractor& inner_;
  ProgressQueue& queue_;
  ExtractionProgress& view_;
};

} // namespace qov
