/*
 * Puts every working area back in the state it has at program start, one reset call per area, with
 * the pending exit code set to success.
 */
#include "app/run_state.h"

#include "app/startup.h"
#include "install/application_archives.h"
#include "install/install_choices.h"
#include "install/install_register.h"
#include "system/external_programs.h"
#include "system/primitives.h"
#include "system/process_exit.h"
#include "ui/message_block.h"
#include "ui/panel_blocks.h"
#include "ui/screen_tables.h"
#include "ui/screens.h"
#include "ui/update_panel_data.h"

namespace qov {

void reset_run_state() {
  reset_install_choices();
  reset_source_folders();
  reset_register_fields();
  reset_startup_fields();
  reset_primitive_area();
  reset_external_program_blocks();
  // Success is the code the process ends with unless a later step sets another.
  set_pending_exit_code(ExitStatus::kSuccess);
  reset_failed_steps();
  reset_screen_tables();
  reset_screen_work_area();
  reset_panel_blocks();
  reset_message_block();
  reset_psetup_stored_panel();
}

} // namespace qov
