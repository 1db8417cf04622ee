// The pending exit code and the end of the process.
//
// Every call of the GUI library and of the helper programs stores the value
// it returns as the pending exit code; nothing tests it, and the process ends
// with it. An installation step that failed (an extraction, or a copy whose
// source exists) overrides it: the installation still goes on quietly, but
// whoever runs the installer unattended learns of the failure.
#pragma once

#include <cstdint>

namespace qov {

// The statuses the installer decides itself; every other status is the
// value the last call of the GUI library or of a helper program returned.
// Outside tools rely on them (docs/exit-codes.md).
enum class ExitStatus : int {
  kSuccess = 0,
  // No front end, or an unreadable machine map or trace: nothing installed.
  kUsage = 2,
  // An installation step failed; the installation went on quietly.
  kStepFailed = 4,
  // The answer file is malformed, ran out, or had the wrong kind of line.
  kAnswerFileFault = 99,
};

constexpr int exit_code(ExitStatus status) {
  return static_cast<int>(status);
}

void set_pending_exit_code(int32_t code);
inline void set_pending_exit_code(ExitStatus status) {
  set_pending_exit_code(exit_code(status));
}

// Marks the run as one with a failed installation step.
void note_failed_step();
bool failed_step_noted();
// Forgets failed steps (program start).
void reset_failed_steps();

// Ends the process with the pending exit code, or ExitStatus::kStepFailed
// when a step failed: traces the exit object, closes the trace and exits. Tests
// replace the way out with set_stop_hook.
[[noreturn]] void stop_process();
// Ends the process with a given status (usage and script errors).
[[noreturn]] void stop_process_with(int status);
[[noreturn]] inline void stop_process_with(ExitStatus status) {
  stop_process_with(exit_code(status));
}

using StopHook = void (*)(int status);
// The hook runs instead of exit(); it must not return (a test throws).
void set_stop_hook(StopHook hook);

} // namespace qov
