/*
 * Runs an extractor on a worker thread while the calling thread waits on the thread, the queue's
 * ready event and window messages. Each wake hands queued reports to the view and dispatches
 * messages. ProgressQueue is shared by both threads under lock_: the worker pushes, the window
 * thread delivers. A files-in-use question blocks the worker on answered_ until deliver() stores
 * the view's answer in answer_.
 */
#include "platform/windows/threaded_extractor.h"

#include <utility>

namespace qov {
namespace {

// Lives on extract()'s stack, which is why extract() waits for the thread before returning.
struct Work {
  Extractor* inner;
  ExtractionBlock* block;
  std::string* error;
  int32_t result = 0;
};

DWORD WINAPI run_extraction(void* data) {
  auto* work = static_cast<Work*>(data);
  work->result = work->inner->extract(*work->block, work->error);
  return 0;
}

// Dispatches what is waiting for this thread's windows. A quit request is
// put back for the installer's own loop.
void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit is posted again and the loop stops, so it is neither consumed nor dispatched
      // here.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

} // namespace

// Both events auto-reset and start unsignalled: one SetEvent wakes one wait.
ProgressQueue::ProgressQueue()
    : ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      answered_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSection(&lock_);
}

ProgressQueue::~ProgressQueue() {
  DeleteCriticalSection(&lock_);
  for (HANDLE event : {ready_, answered_})
    if (event != nullptr)
      CloseHandle(event);
}

void ProgressQueue::push(Report report) {
  EnterCriticalSection(&lock_);
  // Only runs of advances merge: advances at 10, 20 and 30 bytes become one at 30, but an advance
  // after a begin is kept.
  if (report.kind == Report::Kind::kAdvance && !reports_.empty() &&
      reports_.back().kind == Report::Kind::kAdvance)
    reports_.back() = std::move(report);
  else
    reports_.push_back(std::move(report));
  LeaveCriticalSection(&lock_);
  if (ready_ != nullptr)
    SetEvent(ready_);
}

void ProgressQueue::begin(const std::string& archive, uint64_t total_bytes, uint64_t total_files) {
  push({Report::Kind::kBegin, archive, "", total_bytes, total_files});
}
void ProgressQueue::advance(uint64_t bytes_done, uint64_t files_done) {
  push({Report::Kind::kAdvance, "", "", bytes_done, files_done});
}
void ProgressQueue::end() {
  push({Report::Kind::kEnd, "", "", 0, 0});
}
void ProgressQueue::failure(const std::string& archive, const std::string& reason) {
  push({Report::Kind::kFailure, archive, reason, 0, 0});
}

bool ProgressQueue::retry_in_use(const std::string& archive,
                                 const std::vector<std::string>& names) {
  if (direct_ != nullptr) {
    // Earlier reports are delivered first, so the view sees them before the question.
    deliver(*direct_);
    return direct_->retry_in_use(archive, names);
  }
  // Without the events nobody could answer: the archive is given up.
  if (ready_ == nullptr || answered_ == nullptr)
    return false;
  push({Report::Kind::kInUse, archive, "", 0, 0, names});
  // No lock is held while waiting, so the window thread can pop reports and store the answer.
  if (WaitForSingleObject(answered_, INFINITE) != WAIT_OBJECT_0)
    return false;
  EnterCriticalSection(&lock_);
  bool answer = answer_;
  LeaveCriticalSection(&lock_);
  return answer;
}

void ProgressQueue::deliver(ExtractionProgress& view) {
  while (true) {
    EnterCriticalSection(&lock_);
    if (reports_.empty()) {
      LeaveCriticalSection(&lock_);
      return;
    }
    // The report is taken out under the lock and handled outside it, so the worker can keep
    // pushing while the view draws or asks its question.
    Report r = std::move(reports_.front());
    reports_.pop_front();
    LeaveCriticalSection(&lock_);
    switch (r.kind) {
    case Report::Kind::kBegin:
      view.begin(r.archive, r.bytes, r.files);
      break;
    case Report::Kind::kAdvance:
      view.advance(r.bytes, r.files);
      break;
    case Report::Kind::kEnd:
      view.end();
      break;
    case Report::Kind::kFailure:
      view.failure(r.archive, r.reason);
      break;
    case Report::Kind::kInUse: {
      bool answer = view.retry_in_use(r.archive, r.names);
      EnterCriticalSection(&lock_);
      answer_ = answer;
      LeaveCriticalSection(&lock_);
      // Set only after answer_ is stored, so the woken worker reads this answer.
      SetEvent(answered_);
      break;
    }
    }
  }
}

int32_t ThreadedExtractor::extract(ExtractionBlock& block, std::string* error) {
  Work work{&inner_, &block, error};
  HANDLE thread = CreateThread(nullptr, 0, run_extraction, &work, 0, nullptr);
  // Reports pile up while the extraction runs here and are shown only afterwards; questions alone
  // go straight to the view.
  if (thread == nullptr) { // no thread to be had: extract here, shown afterwards
    queue_.set_direct(&view_);
    run_extraction(&work);
    queue_.set_direct(nullptr);
    queue_.deliver(view_);
    return work.result;
  }
  HANDLE waits[2] = {thread, queue_.ready()};
  // Without the ready event, reports are delivered only when a message arrives or the thread ends.
  DWORD count = queue_.ready() != nullptr ? 2 : 1;
  while (true) {
    DWORD woke =
        MsgWaitForMultipleObjectsEx(count, waits, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    queue_.deliver(view_);
    // Index 0 is the thread: its end stops the loop, after the delivery above has shown what was
    // queued.
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
      break;
    pump_messages();
  }
  // Should the wait above have failed, the worker may still be waiting on a
  // question: go on answering until it ends.
  while (WaitForSingleObject(thread, 50) == WAIT_TIMEOUT)
    queue_.deliver(view_);
  CloseHandle(thread);
  // Picks up reports pushed between the last delivery and the end of the thread.
  queue_.deliver(view_); // what the worker reported last
  return work.result;
}

} // namespace qov
