/*
 * Keeps process-wide exit state (a pending exit code, a failed-step flag and an optional stop
 * hook) and ends the process from it. stop_process lets a noted failed step override the pending
 * code. stop_process_with traces the status, then either passes it to the hook or closes the
 * trace, flushes every C stream and exits.
 */
#include "system/process_exit.h"

#include <cstdio>
#include <cstdlib>

#include "system/trace.h"

namespace qov {
namespace {
int32_t g_pending_exit_code = 0;
bool g_failed_step = false;
StopHook g_stop_hook = nullptr;
} // namespace

void set_pending_exit_code(int32_t code) {
  g_pending_exit_code = code;
}

void note_failed_step() {
  g_failed_step = true;
}
bool failed_step_noted() {
  return g_failed_step;
}
void reset_failed_steps() {
  g_failed_step = false;
}

void set_stop_hook(StopHook hook) {
  g_stop_hook = hook;
}

void stop_process() {
  // stop_process_with never returns, so the pending code is used only when no step failed.
  if (g_failed_step)
    stop_process_with(ExitStatus::kStepFailed);
  stop_process_with(g_pending_exit_code);
}

void stop_process_with(int status) {
  trace(TraceObject("exit").num("code", status));
  if (g_stop_hook != nullptr) {
    g_stop_hook(status);
    std::abort(); // a hook that returns is a test fault
  }
  close_trace();
  std::fflush(nullptr);
  std::exit(status);
}

} // namespace qov
