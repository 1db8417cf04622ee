// The update path: the update screen and the panel "PSETUP", offered when the
// register holds an installation.
#pragma once

#include <cstdint>

#include "install/choice_tables.h"

namespace qov {

// The register operations the update path calls. Tests pass their own
// recorded installations in their place.
struct UpdateRegisterSteps {
  void (*list_installations)(const RuntimeFamily& first);
  void (*apply_update_line)();
  void (*show_installation_list)();
};
// The install register's operations, each with its part on the update
// screen and the panel (the three below).
UpdateRegisterSteps install_register_steps();

// Clears the selection of "DIR" and lists the register's installations
// (list_installations).
void list_installations_for_panel(const RuntimeFamily& first);
// Sets the choices from update_line (apply_update_line) and shows them in
// the update screen's country, run-time and version items.
void apply_update_line_to_screen();
// Puts the update list into the field "DIR" of the panel "PSETUP", the
// selection (update_line) first.
void show_installation_list();

// Whether a key returned by a converse on "PSETUP" leaves the panel: its
// three buttons and a closed window. Any other key (27 among them) leaves it
// only when the selection changed.
bool leaves_update_panel(int16_t key);

// Shows the proposed installation on the update screen and the list of
// recorded installations on "PSETUP" until the user leaves the panel; the
// list starts with the register of `first_family`, the family
// find_recorded_folder returned. Each change of the selection redraws the
// update screen and reopens the panel. Leaves `update_folder` set to the
// selected folder (40 characters, then spaces) and returns the key with
// which the panel was left, which steers the menus (run_main_menu).
int16_t run_update_path(const RuntimeFamily& first_family,
                        const UpdateRegisterSteps& steps = install_register_steps());

} // namespace qov
