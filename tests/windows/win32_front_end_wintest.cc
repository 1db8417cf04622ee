// The parts of the Win32 front end that do not need a screen: the exact
// Windows-1252 text of the folder page, and extraction on a worker thread
// while the window thread keeps its message loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/threaded_extractor.h"
#include "platform/windows/wide_text.h"

namespace qov {
namespace {

TEST(ExactW1252, RefusesWhatHasNoByteInsteadOfABestFit) {
  struct Case {
    std::wstring text;
    bool accepted;
    std::string bytes;      // when accepted
    std::size_t refused_at; // when refused
  };
  const Case cases[] = {
      {L"C:\\QOV\\EMPRESA", true, "C:\\QOV\\EMPRESA", 0},
      {L"C:\\Gest\u00e3o\\Ma\u00e7\u00e3", true, "C:\\Gest\xe3o\\Ma\xe7\xe3", 0},
      {L"C:\\\u20ac\u0160\u017d", true, "C:\\\x80\x8a\x8e", 0}, // the bytes 0x80-0x9F
      {L"", true, "", 0},
      // Best fit would give "o", "L", "a" and "?": other folders.
      {L"C:\\Ol\u0151", false, "", 5},
      {L"C:\\\u0141odz", false, "", 3},
      {L"C:\\\u0101b", false, "", 3},
      {L"C:\\\u4e2d", false, "", 3},
      {L"C:\\\xd83d\xde00", false, "", 3}, // a character outside the BMP
  };
  for (const Case& c : cases) {
    std::string out;
    std::size_t refused = 99;
    bool ok = exact_w1252_from_wide(c.text, &out, &refused);
    EXPECT_EQ(ok, c.accepted) << utf8_from_wide(c.text);
    if (c.accepted)
      EXPECT_EQ(out, c.bytes) << utf8_from_wide(c.text);
    else
      EXPECT_EQ(refused, c.refused_at) << utf8_from_wide(c.text);
  }
}

constexpr UINT kPing = WM_APP + 1;

// A message-only window on the test's thread: a ping it handles sets the
// event, which only happens while that thread dispatches messages.
LRESULT CALLBACK ping_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (message == kPing) {
    SetEvent(reinterpret_cast<HANDLE>(lp));
    return 0;
  }
  return DefWindowProcW(w, message, wp, lp);
}

struct Recorded {
  std::string what;
  DWORD thread;
};

class RecordingView : public ExtractionProgress {
public:
  void begin(const std::string& archive, uint64_t bytes, uint64_t files) override {
    add("begin " + archive + " " + std::to_string(bytes) + " " + std::to_string(files));
  }
  void advance(uint64_t bytes, uint64_t files) override {
    add("advance " + std::to_string(bytes) + " " + std::to_string(files));
  }
  void end() override { add("end"); }
  void failure(const std::string& archive, const std::string& reason) override {
    add("failure " + archive + ": " + reason);
  }
  std::vector<Recorded> calls;

private:
  void add(std::string what) { calls.push_back({std::move(what), GetCurrentThreadId()}); }
};

// Reports like an extractor, and meanwhile needs the window thread to
// answer: it pings the window and waits (bounded) for the ping's effect.
class PingingExtractor : public Extractor {
public:
  PingingExtractor(ProgressQueue& queue, HWND window, bool fail)
      : queue_(queue), window_(window), fail_(fail) {}
  int32_t extract(ExtractionBlock&, std::string* error) override {
    thread = GetCurrentThreadId();
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    queue_.begin("D:\\RUNTIMES\\QOVEXEMF.EX@", 300, 3);
    PostMessageW(window_, kPing, 0, reinterpret_cast<LPARAM>(answered));
    window_answered = WaitForSingleObject(answered, 10000) == WAIT_OBJECT_0;
    CloseHandle(answered);
    for (uint64_t i = 1; i <= 3; ++i)
      queue_.advance(i * 100, i);
    if (fail_) {
      queue_.failure("D:\\RUNTIMES\\QOVEXEMF.EX@", "disco cheio");
      *error = "disco cheio";
      return 5;
    }
    queue_.end();
    return 0;
  }
  DWORD thread = 0;
  bool window_answered = false;

private:
  ProgressQueue& queue_;
  HWND window_;
  bool fail_;
};

HWND ping_window() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ping_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QovPingWindow";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"QovPingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

TEST(ThreadedExtractor, ExtractsOnAWorkerWhileTheWindowThreadDispatches) {
  HWND window = ping_window();
  ASSERT_NE(window, nullptr);
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing extraction" : "good extraction");
    ProgressQueue queue;
    RecordingView view;
    PingingExtractor inner(queue, window, fail);
    ThreadedExtractor threaded(inner, queue, view);
    ExtractionBlock block{};
    std::string error;
    int32_t result = threaded.extract(block, &error);

    EXPECT_EQ(result, fail ? 5 : 0);
    EXPECT_EQ(error, fail ? "disco cheio" : "");
    EXPECT_NE(inner.thread, GetCurrentThreadId()) << "the extraction ran on the window thread";
    EXPECT_TRUE(inner.window_answered) << "no messages were dispatched during the extraction";
    // Every report reached the view on this thread, in order; advances may
    // be merged but the last one is always shown.
    ASSERT_GE(view.calls.size(), 3u);
    EXPECT_EQ(view.calls.front().what, "begin D:\\RUNTIMES\\QOVEXEMF.EX@ 300 3");
    EXPECT_EQ(view.calls[view.calls.size() - 2].what, "advance 300 3");
    EXPECT_EQ(view.calls.back().what,
              fail ? "failure D:\\RUNTIMES\\QOVEXEMF.EX@: disco cheio" : "end");
    for (const Recorded& r : view.calls)
      EXPECT_EQ(r.thread, GetCurrentThreadId()) << r.what;
  }
  DestroyWindow(window);
}

} // namespace
} // namespace qov
