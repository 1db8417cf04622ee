#include "ui/menus.h"

#include <string_view>

#include "install/choice_tables.h"
#include "install/install_choices.h"
#include "install/install_record.h"
#include "install/installation_procedure.h"
#include "system/fixed_text.h"
#include "ui/gui_library.h"
#include "ui/message_block.h"
#include "ui/panel_blocks.h"
#include "ui/screens.h"
#include "ui/update_panel_data.h"

namespace qov {
namespace {

constexpr int16_t kNoUpdate = 0;

// The keys that belong to no button mean leave on a menu, like its leave
// button.
bool is_leave(int16_t key) {
  return key == kGuiKeyClosed || key == kGuiKeyEscape || key == kButtonLeave;
}

// "OK" and "Outras Versões" of the update panel take the menus past the
// screens that ask what the selected installation already says.
bool steers_menus(int16_t update_key) {
  return update_key == kPsetupOtherVersions || update_key == kPsetupOk;
}

bool installation_started() {
  return install_choices.installation_started();
}

void set_bitmap(ScreenItem& item, ConstField bitmap) {
  copy_field(bitmap_name(item), bitmap);
}

// What the module menu and the later levels decide; country_digit is never
// blanked.
void blank_module_choices() {
  InstallChoices& c = install_choices;
  set_spaces(c.module_code);
  set_spaces(c.module_bitmap);
  set_spaces(c.country);
  set_spaces(c.country_bitmap);
  set_spaces(c.version_code);
  set_spaces(c.version_bitmap);
  set_spaces(c.runtime_family);
  set_spaces(c.runtime_bitmap);
}

// Draws the main menu screen; it is never conversed.
void show_main_menu() {
  clear_panel();
  draw_screen(main_menu_screen());
  set_spaces(install_choices.action_code);
  set_spaces(install_choices.action_bitmap);
  blank_module_choices();
  install_choices.set_installation_started(false);
}

// The module of the installation selected on the update panel: a Zavod
// installation has its mark on its line.
void set_module_from_update_line() {
  set_text(install_choices.action_code, "inst");
  if (update_line::is_zavod(psetup_dir_value()))
    set_module_choice(kZavodModule);
  else
    set_module_choice(kApplicationModule);
}

bool version_is_current() {
  return view(install_choices.version_code) >= std::string_view("489");
}

// One pass of the module menu with no update pending: the module screen, and
// the level the chosen module leads to. False when the user leaves.
bool choose_module() {
  clear_panel();
  draw_screen(module_screen());
  blank_module_choices();
  prepare_converse();
  int16_t key = converse_screen();
  if (is_leave(key))
    return false;
  if (key == kButtonPosOrPortugal) {
    set_module_choice(kZavodModule);
    run_country_menu();
  } else if (key == kButtonAplOrAngola) {
    set_module_choice(kApplicationModule);
    run_country_menu();
  } else {
    set_module_choice(kRuntimeModule);
    set_text(install_choices.runtime_bitmap, kMfFamily.bitmap);
    run_version_step();
  }
  return true;
}

// The country of a button of the country screen; any key but the first two
// country buttons is the third.
const Country& country_of_button(int16_t key) {
  if (key == kButtonPosOrPortugal)
    return kPortugal;
  if (key == kButtonAplOrAngola)
    return kAngola;
  return kMocambique;
}

} // namespace

void run_main_menu(int16_t update_key) {
  for (;;) {
    if (steers_menus(update_key)) {
      set_module_from_update_line();
    } else {
      show_main_menu();
      // The key with which the user left the module menu last time.
      if (is_leave(last_key_code()))
        return;
    }
    // The main menu's install button is taken as pressed.
    set_last_key_code(kButtonInstall);
    set_text(install_choices.action_code, "inst");
    set_text(install_choices.action_bitmap, "cd_inst.bmp ");
    run_module_menu(update_key);
    update_key = kNoUpdate;
  }
}

void run_module_menu(int16_t update_key) {
  for (;;) {
    if (update_key == kPsetupOtherVersions) {
      run_version_step();
    } else if (update_key == kPsetupOk) {
      if (!version_is_current()) {
        // Offered instead: another version into the same folder.
        show_message(version_too_old_message());
        update_key = kPsetupOtherVersions;
        continue;
      }
      run_installation_procedure();
    } else if (!choose_module()) {
      return;
    }
    update_key = kNoUpdate;
    if (installation_started())
      return;
  }
}

void run_country_menu() {
  do {
    clear_panel();
    ScreenTable screen = country_screen();
    set_bitmap(screen[choice_item::kAction], install_choices.action_bitmap);
    set_bitmap(screen[choice_item::kModule], install_choices.module_bitmap);
    draw_screen(screen);
    InstallChoices& c = install_choices;
    set_spaces(c.country);
    set_spaces(c.country_bitmap);
    set_spaces(c.version_code);
    set_spaces(c.version_bitmap);
    set_spaces(c.runtime_family);
    set_spaces(c.runtime_bitmap);
    prepare_converse();
    int16_t key = converse_screen();
    if (is_leave(key))
      return;
    set_country_choice(country_of_button(key));
    run_version_step();
  } while (!installation_started());
}

void run_version_step() {
  set_text(install_choices.version_code, "600");
  set_text(install_choices.version_bitmap, "cd_ver60.bmp");
  set_text(install_choices.runtime_bitmap, kMfFamily.bitmap);
  run_runtime_menu();
}

void run_runtime_menu() {
  InstallChoices& c = install_choices;
  clear_panel();
  ScreenTable screen = runtime_screen();
  set_bitmap(screen[choice_item::kAction], c.action_bitmap);
  set_bitmap(screen[choice_item::kModule], c.module_bitmap);
  set_bitmap(screen[choice_item::kCountry], c.country_bitmap);
  set_bitmap(screen[choice_item::kVersion], c.version_bitmap);
  set_bitmap(screen[choice_item::kRuntime], c.runtime_bitmap);
  draw_screen(screen);
  set_spaces(c.runtime_family);
  set_spaces(c.runtime_bitmap);
  prepare_converse();
  int16_t key = converse_screen();
  if (is_leave(key))
    return;
  const RuntimeFamily* family = key == kButtonMfOrMocambique ? &kMfFamily
                                : key == kButtonRunOrRm      ? &kRmFamily
                                                             : nullptr;
  if (family != nullptr) {
    set_text(c.runtime_family, family->code);
    set_text(c.archive_extension, family->archive_extension);
  }
  if (holds(c.action_code, "inst"))
    run_installation_procedure();
}

} // namespace qov
