/*
 * Runs one installation from start to end: start-up, the main window, the update offer, the main
 * menu, then releasing both helper programs and closing the GUI before the process stops.
 */
#include "app/main_flow.h"

#include "app/startup.h"
#include "install/install_choices.h"
#include "install/install_register.h"
#include "system/external_programs.h"
#include "system/fixed_text.h"
#include "system/primitives.h"
#include "system/process_exit.h"
#include "ui/menus.h"
#include "ui/panel_blocks.h"
#include "ui/screen_tables.h"
#include "ui/update_panel.h"
#include "ui/windows.h"

namespace qov {

void run_installer() {
  run_startup();
  open_main_window();
  const RuntimeFamily& listed_first = find_recorded_folder();
  int16_t update_key = 0;
  // find_recorded_folder fills update_folder, and all spaces means no installation is recorded, so
  // the menu gets key 0 and no update is offered.
  if (!is_spaces(install_choices.update_folder))
    update_key = run_update_path(listed_first);
  run_main_menu(update_key);
  release_program(kReredodi);
  release_program(kRavuvu32);
  close_gui();
  stop_process();
}

} // namespace qov
