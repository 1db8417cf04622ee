// The menus: main, module, country, the version step and run-time.
//
// They are nested: the main menu runs the module menu, which runs the country
// menu or the version step, which run the run-time menu, which starts the
// installation procedure. Each menu blanks the choices it and the later levels
// decide before it waits, so coming back to a menu starts from blank fields.
#pragma once

#include <cstdint>

namespace qov {

// Runs the main menu until the module menu is left with 287, 27 or -5.
// `update_key` is the key with which the update panel "PSETUP" was left (0
// when it was not offered): "OK" (15) starts the installation of the selected
// installation at once, "Outras Versões" (316) goes straight to the version
// step; any other key leaves the menus as without an update.
void run_main_menu(int16_t update_key = 0);

// The levels under it, repeated until the installation procedure has been
// entered (`install_started` "S") or the user leaves them. The module menu
// acts on the update key in its first pass only.
void run_module_menu(int16_t update_key = 0);
void run_country_menu();
// Sets the version "600" without asking, then runs the run-time menu once.
void run_version_step();
void run_runtime_menu();

} // namespace qov
