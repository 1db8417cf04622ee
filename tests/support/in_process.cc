/*
 * Connects the installer's logic to in-process fakes for each test. SetUp resets run state, starts
 * a fresh trace file and installs the fake platform. answers() then builds the scripted GUI,
 * folder dialog and helper programs from an answer text. The stop hook turns a process exit into a
 * ProcessStopped exception, which run() catches to report the status. TearDown unregisters each
 * global it set.
 */
#include "tests/support/in_process.h"

#include <cstdio>

#include "app/main_flow.h"
#include "system/external_programs.h"
#include "system/fixed_text.h"
#include "system/platform_services.h"
#include "system/process_exit.h"
#include "system/trace.h"
#include "ui/gui_library.h"

namespace qov::testing {

int32_t RecordingExtractor::extract(ExtractionBlock& block, std::string* error) {
  // Records each call with the archive and destination names and a copy of the block; a nonzero
  // result also sets the error text.
  calls.push_back({name_of(block.archive), name_of(block.destination), block});
  if (result != 0)
    *error = "test failure";
  return result;
}

void InstallerTest::SetUp() {
  reset_run_state();
  trace_path_ = dir_.path() + "/trace.jsonl";
  close_trace();
  keep_trace(trace_path_);          // the trace of the table row before, if any
  std::remove(trace_path_.c_str()); // SetUp may run again inside a table test
  open_trace(trace_path_);
  set_stop_hook([](int status) { throw ProcessStopped{status}; });
  // Fresh fakes replace the old ones, so nothing from an earlier row of a table test remains.
  machine = FakePlatform();
  extractor = RecordingExtractor();
  set_platform(&machine);
  answers("");
}

void InstallerTest::TearDown() {
  set_stop_hook(nullptr);
  close_trace();
  keep_trace(trace_path_);
  set_gui_library(nullptr);
  set_external_programs(nullptr);
  set_platform(nullptr);
}

void InstallerTest::answers(const std::string& text) {
  std::string error;
  script = AnswerFile::parse(text, &error);
  // On a parse failure the assertion returns early, before the GUI and programs are rebuilt.
  ASSERT_TRUE(script) << error;
  script->path = "(test answers)";
  gui = std::make_unique<ScriptGui>(*script);
  dialog = std::make_unique<ScriptFolderDialog>(*script);
  programs = std::make_unique<HelperPrograms>(&extractor, dialog.get());
  set_gui_library(gui.get());
  set_external_programs(programs.get());
}

// nullopt means fn returned without the installer stopping; any other exception propagates.
std::optional<int> InstallerTest::run(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProcessStopped& stopped) {
    return stopped.status;
  }
  return std::nullopt;
}

std::vector<TraceEntry> InstallerTest::trace() const {
  return read_trace(trace_path_);
}

std::vector<int> InstallerTest::gui_codes() const {
  std::vector<int> codes;
  for (const TraceEntry& e : calls_named(trace(), "gui"))
    codes.push_back(e.code());
  return codes;
}

} // namespace qov::testing
