#include "ui/update_panel.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "install/install_choices.h"
#include "install/install_record.h"
#include "install/install_register.h"
#include "system/fixed_text.h"
#include "ui/gui_layouts.h"
#include "ui/gui_library.h"
#include "ui/panel_blocks.h"
#include "ui/screen_tables.h"
#include "ui/screens.h"
#include "ui/update_panel_data.h"
#include "ui/windows.h"

namespace qov {
namespace {

// "DIR", the list field of "PSETUP", is its field 1.
constexpr int16_t kListFieldNumber = 1;
// At most this many characters of the sub-items after the field's value
// are kept when the list is put in its place.
constexpr std::size_t kKeptSubItems = 1000;

// Replaces the value sub-item of the field definition just read back by the
// update list, keeping the sub-items that follow it.
void put_list_in_definition(std::span<const char> list) {
  replace_field_value(
      field_definition_block().view(),
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(list.data()), list.size()),
      kKeptSubItems);
}

void show_update_screen() {
  draw_screen(update_screen());
  prepare_converse(/*show_only=*/true);
  converse_screen();
  converse_block().view().set_character(kConverseShowOnlyCharacter, '\0');
}

void open_panel_window() {
  gui_call(kGuiLoadStoredPanel, psetup_stored_panel());
  GuiBlock window = blank_window_definition();
  window.view().set_characters(window_definition::kPanelNameCharacter, "PSETUP  ");
  gui_call(kGuiOpenWindow, window.bytes());
  EmptyBlock empty;
  gui_call(kGuiAfterOpen, empty.bytes);
}

void close_panel_window() {
  EmptyBlock empty;
  gui_call(kGuiCloseWindow, empty.bytes);
}

void prepare_panel_converse() {
  GuiBlockView v = psetup_converse_block().view();
  v.clear_parts();
  v.set_characters(converse::kPanelNameCharacter, "PSETUP  ");
  v.variable_part()[kPsetupFirstConverseOffset] = 'x';
}

// Converses with "PSETUP" until a leaving key comes back or the selection in
// "DIR" is no longer `update_line`. Returns the last key.
int16_t converse_panel() {
  GuiBlockView v = psetup_converse_block().view();
  for (;;) {
    gui_call(kGuiConverse, v.bytes());
    v.variable_part()[kPsetupFirstConverseOffset] = '\0';
    int16_t key = v.number(converse::kKeyCodeNumber);
    if (leaves_update_panel(key))
      return key;
    if (view(psetup_dir_value()) != view(install_choices.update_line))
      return key;
  }
}

} // namespace

UpdateRegisterSteps install_register_steps() {
  return {list_installations_for_panel, apply_update_line_to_screen, show_installation_list};
}

void list_installations_for_panel(const RuntimeFamily& first) {
  set_spaces(psetup_dir_value());
  list_installations(first);
}

void apply_update_line_to_screen() {
  apply_update_line();
  const InstallChoices& c = install_choices;
  ScreenTable screen = update_screen();
  copy_field(bitmap_name(screen[choice_item::kUpdateCountry]), c.country_bitmap);
  copy_field(bitmap_name(screen[choice_item::kUpdateRuntime]), c.runtime_bitmap);
  copy_field(bitmap_name(screen[choice_item::kUpdateVersion]), c.version_bitmap);
}

void show_installation_list() {
  std::span<const char> list = propose_update_line();
  copy_field(psetup_dir_value(), install_choices.update_line);

  prepare_field_read_back(field_definition_block().view(), kListFieldNumber);
  gui_call(kGuiGetField, field_definition_bytes());

  put_list_in_definition(list);
  gui_call(kGuiSetField, field_definition_bytes());
}

bool leaves_update_panel(int16_t key) {
  return key == kGuiKeyClosed || key == kPsetupCancel || key == kPsetupOk ||
         key == kPsetupOtherVersions;
}

int16_t run_update_path(const RuntimeFamily& first_family, const UpdateRegisterSteps& steps) {
  steps.list_installations(first_family);
  for (;;) {
    clear_panel();
    steps.apply_update_line();
    show_update_screen();
    open_panel_window();
    prepare_panel_converse();
    steps.show_installation_list();
    int16_t key = converse_panel();
    if (leaves_update_panel(key)) {
      ConstField folder = update_line::kFolder.of(psetup_dir_value());
      set_spaces(install_choices.update_folder);
      std::memcpy(install_choices.update_folder, folder.data(), folder.size());
      close_panel_window();
      return key;
    }
    close_panel_window();
    copy_field(install_choices.update_line, psetup_dir_value());
  }
}

} // namespace qov
