// The installer's top-level sequence.
#pragma once

#include "app/run_state.h"

namespace qov {

// Start-up, the main window, the update offer, the menus and the end. Never
// returns: the process ends with the pending exit code.
[[noreturn]] void run_installer();

} // namespace qov
