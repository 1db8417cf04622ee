// The parts of the Win32 front end that do not need a screen: the exact
// Windows-1252 text of the folder page, extraction on a worker thread while
// the window thread keeps its message loop, the question about files in use
// asked from the worker and answered on the window thread, the scaling of
// lengths and pictures to a DPI, and access keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/threaded_extractor.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_dialog.h"
#include "platform/windows/win32_dpi.h"

namespace qov {
namespace {

TEST(Dpi, LengthsAndRectanglesScaleFromNinetySixDpi) {
  EXPECT_EQ(dpi::scale(672, 144), 1008);
  EXPECT_EQ(dpi::scale(544, 144), 816);
  EXPECT_EQ(dpi::scale(13, 120), 16); // 16.25
  EXPECT_EQ(dpi::scale(7, 96), 7);
  EXPECT_EQ(dpi::unscale_up(1008, 144), 672);
  EXPECT_EQ(dpi::unscale_up(100, 144), 67) << "66.7 rounds up: a measured text is not cut";
  // Two pictures side by side at odd places still meet when scaled.
  RECT left = dpi::scale(RECT{3, 5, 17, 9}, 120), right = dpi::scale(RECT{17, 5, 31, 9}, 120);
  EXPECT_EQ(left.right, right.left);
  EXPECT_EQ(left.left, 4);
  EXPECT_EQ(right.right, 39);
}

// A picture enlarged by half: its size, a plain area stays that colour, and
// between a black and a white pixel the filter gives greys in order.
TEST(Dpi, PicturesAreResampledWithAFilter) {
  constexpr int kWidth = 4, kHeight = 2;
  // Top row: black, black, white, white; bottom row all red.
  uint32_t pixels[kWidth * kHeight] = {0x000000, 0x000000, 0xffffff, 0xffffff,
                                       0xff0000, 0xff0000, 0xff0000, 0xff0000};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(picture, nullptr);
  std::memcpy(bits, pixels, sizeof pixels);
  HBITMAP scaled = dpi::scaled_bitmap(picture, 8, 4);
  ASSERT_NE(scaled, nullptr);
  BITMAP got{};
  ASSERT_NE(GetObjectW(scaled, sizeof got, &got), 0);
  EXPECT_EQ(got.bmWidth, 8);
  EXPECT_EQ(std::abs(got.bmHeight), 4);
  ASSERT_NE(got.bmBits, nullptr);
  auto row = [&](int y) {
    const auto* p = static_cast<const uint32_t*>(got.bmBits) + y * 8;
    return std::vector<uint32_t>(p, p + 8);
  };
  std::vector<uint32_t> top = row(0), bottom = row(3);
  EXPECT_EQ(top.front() & 0xffffff, 0u);
  EXPECT_EQ(top.back() & 0xffffff, 0xffffffu);
  for (int x = 1; x < 8; ++x)
    EXPECT_GE(top[x] & 0xff, top[x - 1] & 0xff) << "at " << x;
  EXPECT_GT(top[4] & 0xff, 0u);
  EXPECT_LT(top[3] & 0xff, 0xffu) << "a grey between black and white, not a hard step";
  for (uint32_t p : bottom)
    EXPECT_EQ(p & 0xffffff, 0xff0000u);
  EXPECT_EQ(dpi::scaled_bitmap(nullptr, 8, 4), nullptr);
  EXPECT_EQ(dpi::scaled_bitmap(picture, 0, 4), nullptr);
  DeleteObject(scaled);
  DeleteObject(picture);
}

TEST(Dpi, TheMessageFontGrowsWithTheDpi) {
  LOGFONTW at96{}, at144{};
  ASSERT_NE(GetObjectW(dpi::message_font(96), sizeof at96, &at96), 0);
  ASSERT_NE(GetObjectW(dpi::message_font(144), sizeof at144, &at144), 0);
  ASSERT_NE(at96.lfHeight, 0);
  EXPECT_NEAR(std::abs(at144.lfHeight), std::abs(at96.lfHeight) * 3 / 2, 1);
  EXPECT_EQ(dpi::message_font(144), dpi::message_font(144)) << "made once for each DPI";
}

TEST(AccessKey, IsTheLetterAfterASingleAmpersand) {
  EXPECT_EQ(access_key(L"&Sim"), L'S');
  EXPECT_EQ(access_key(L"&N\u00e3o"), L'N');
  EXPECT_EQ(access_key(L"P&asta:"), L'A');
  EXPECT_EQ(access_key(L"&procurar..."), L'P');
  EXPECT_EQ(access_key(L"A && B"), 0) << "\"&&\" is a plain \"&\"";
  EXPECT_EQ(access_key(L"A && &B"), L'B');
  EXPECT_EQ(access_key(L"OK"), 0);
  EXPECT_EQ(access_key(L"fim&"), 0);
}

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
  // Answers from `answers` in turn, after dispatching this thread's
  // messages for a while as a question dialog's own loop does.
  bool retry_in_use(const std::string& archive, const std::vector<std::string>& names) override {
    std::string what = "in-use " + archive + ":";
    for (const std::string& n : names)
      what += " " + n;
    add(what);
    if (ping_target != nullptr)
      dispatched_while_asking.push_back(dispatch_a_ping());
    bool answer = answers.empty() ? false : answers.front();
    if (!answers.empty())
      answers.erase(answers.begin());
    return answer;
  }
  std::vector<Recorded> calls;
  std::vector<bool> answers;
  HWND ping_target = nullptr; // pinged while the question is open
  std::vector<bool> dispatched_while_asking;

private:
  bool dispatch_a_ping();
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

bool RecordingView::dispatch_a_ping() {
  HANDLE pinged = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PostMessageW(ping_target, kPing, 0, reinterpret_cast<LPARAM>(pinged));
  DWORD until = GetTickCount() + 10000;
  bool done = false;
  while (!done && static_cast<LONG>(until - GetTickCount()) > 0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    done = WaitForSingleObject(pinged, 0) == WAIT_OBJECT_0;
    if (!done)
      MsgWaitForMultipleObjects(1, &pinged, FALSE, 100, QS_ALLINPUT);
  }
  CloseHandle(pinged);
  return done;
}

// Asks about files in use twice from the worker, and reports between and
// after: what the answers were and that it waited for them.
class AskingExtractor : public Extractor {
public:
  explicit AskingExtractor(ProgressQueue& queue) : queue_(queue) {}
  int32_t extract(ExtractionBlock&, std::string*) override {
    thread = GetCurrentThreadId();
    queue_.begin("D:\\RUNTIMES\\QOVEXEMF.EX@", 300, 3);
    answers.push_back(queue_.retry_in_use("D:\\RUNTIMES\\QOVEXEMF.EX@", {"qovexemf/run.dll"}));
    queue_.advance(300, 3);
    answers.push_back(
        queue_.retry_in_use("D:\\RUNTIMES\\QOVEXEMF.EX@", {"qovexemf/a.gnt", "qovexemf/b.gnt"}));
    queue_.end();
    return 0;
  }
  DWORD thread = 0;
  std::vector<bool> answers;

private:
  ProgressQueue& queue_;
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

// The worker waits for each answer; the window thread shows the question in
// order with the other reports and goes on dispatching meanwhile.
TEST(ThreadedExtractor, TheQuestionAboutFilesInUseIsARoundTripToTheWindowThread) {
  HWND window = ping_window();
  ASSERT_NE(window, nullptr);
  for (std::vector<bool> answers : {std::vector<bool>{true, false}, {false, true}}) {
    ProgressQueue queue;
    RecordingView view;
    view.answers = answers;
    view.ping_target = window;
    AskingExtractor inner(queue);
    ThreadedExtractor threaded(inner, queue, view);
    ExtractionBlock block{};
    std::string error;
    EXPECT_EQ(threaded.extract(block, &error), 0);

    EXPECT_NE(inner.thread, GetCurrentThreadId());
    EXPECT_EQ(inner.answers, answers);
    EXPECT_EQ(view.dispatched_while_asking, (std::vector<bool>{true, true}));
    std::vector<std::string> seen;
    for (const Recorded& r : view.calls) {
      seen.push_back(r.what);
      EXPECT_EQ(r.thread, GetCurrentThreadId()) << r.what;
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "begin D:\\RUNTIMES\\QOVEXEMF.EX@ 300 3",
                  "in-use D:\\RUNTIMES\\QOVEXEMF.EX@: qovexemf/run.dll", "advance 300 3",
                  "in-use D:\\RUNTIMES\\QOVEXEMF.EX@: qovexemf/a.gnt qovexemf/b.gnt", "end"}));
  }
  DestroyWindow(window);
}

// Without a worker thread the extractor runs on the window thread, where
// the question is asked at once, after what was reported before it.
TEST(ThreadedExtractor, ADirectViewIsAskedAtOnce) {
  ProgressQueue queue;
  RecordingView view;
  view.answers = {true};
  queue.set_direct(&view);
  queue.begin("A", 1, 1);
  EXPECT_TRUE(queue.retry_in_use("A", {"x"}));
  ASSERT_EQ(view.calls.size(), 2u);
  EXPECT_EQ(view.calls[0].what, "begin A 1 1");
  EXPECT_EQ(view.calls[1].what, "in-use A: x");
}

} // namespace
} // namespace qov
