/*
 * Draws a screen table on the panel "PANEL001" and waits for a key. clear_panel() clears the panel
 * and defines it afresh with only escape in the key list. draw_screen() sends one field definition
 * per item with a picture, adding each button code to that list, then defines the panel again.
 * converse_screen() repeats the converse until the key is listed or the GUI reports it closed.
 * Only clear_panel() empties the key list and only the first drawn item resets the field
 * numbering, so a screen drawn without clear_panel() keeps the previous buttons.
 */
#include "ui/screens.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "system/fixed_text.h"
#include "ui/gui_layouts.h"
#include "ui/gui_library.h"
#include "ui/panel_blocks.h"

namespace qov {
namespace {

constexpr std::string_view kPanelName = "PANEL001";
constexpr std::size_t kKeyListNumbers = panel_definition::kKeyListNumbers;
// Key-list numbers 2 to 19 take the buttons; number 20 stays 0.
constexpr std::size_t kLastButtonKey = kKeyListNumbers - 1;

// The area a screen is copied into before it is drawn; the items after the
// screen's own are spaces.
constexpr std::size_t kScreenWorkItems = 60;
// Tables longer than 60 items are cut to 60 when copied in.
std::array<ScreenItem, kScreenWorkItems> g_work_area;

int16_t key_at(std::size_t n) {
  // Key numbers count from 1; number n is at byte 2(n-1), so number 2 is at bytes 2 and 3.
  return get_le16(key_list(), 2 * (n - 1));
}
void set_key_at(std::size_t n, int16_t code) {
  put_le16(key_list(), 2 * (n - 1), code);
}

bool all_spaces(const ScreenItem& item) {
  // An all-space item ends the screen; the space-filled work area after the table's own items
  // stops the loop.
  const char* bytes = reinterpret_cast<const char*>(&item);
  return std::all_of(bytes, bytes + sizeof item, [](char c) { return c == ' '; });
}

int16_t two_digits(const char (&digits)[2]) {
  // A non-digit counts as 0, so "1x" gives 10.
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  return static_cast<int16_t>(10 * digit(digits[0]) + digit(digits[1]));
}

// The first key-list number from 2 to 19 that holds the code or is free gets
// it: a code is listed once, and a 19th distinct button is left out.
void add_button_key(int16_t code) {
  for (std::size_t n = 2; n <= kLastButtonKey; ++n) {
    int16_t held = key_at(n);
    if (held == code)
      return;
    if (held == 0) {
      set_key_at(n, code);
      return;
    }
  }
}

void draw_item(const ScreenItem& item, bool first) {
  using namespace field_definition;
  GuiBlockView field = field_definition_block().view();
  if (first)
    field.clear_parts();
  for (std::size_t entry = 1; entry <= kPictureHeader.size(); ++entry)
    field.set_header(entry, kPictureHeader[entry - 1]);
  int16_t code = button_code(item);
  field.set_number(kFieldNumber, static_cast<int16_t>(field.number(kFieldNumber) + 1));
  field.set_number(kRowNumber, two_digits(item.row));
  field.set_number(kColumnNumber, two_digits(item.column));
  field.set_number(kButtonCodeNumber, code);
  for (const FixedCharacter& c : kItemCharacters)
    field.set_character(c.position, c.value);
  field.set_character(kButtonCharacter, code != 0 ? kButtonMark : '\0');
  // The 20 picture characters go to the start of the variable part.
  std::memcpy(field.variable_part().data(), item.picture, sizeof item.picture);
  if (code != 0)
    add_button_key(code);
  // field_definition_bytes() cuts the block to the length that the header just written declares.
  gui_call(kGuiSetField, field_definition_bytes());
}

} // namespace

void reset_screen_work_area() {
  std::memset(g_work_area.data(), 0, sizeof g_work_area);
}

void clear_panel() {
  // Two NUL bytes, then the eight name characters: 10 bytes.
  uint8_t name_block[2 + kPanelName.size()] = {};
  std::memcpy(name_block + 2, kPanelName.data(), kPanelName.size());
  gui_call(kGuiClearPanel, name_block);

  GuiBlockView panel = panel_definition_block().view();
  panel.clear_parts();
  panel.set_number(panel_definition::kWidthNumber, panel_definition::kWidth);
  panel.set_number(panel_definition::kHeightNumber, panel_definition::kHeight);
  panel.set_characters(panel_definition::kNameCharacter, kPanelName);
  // clear_parts zeroed the key list, so escape is its only entry until draw_screen adds buttons.
  set_key_at(1, kGuiKeyEscape);
  gui_call(kGuiDefinePanel, panel.bytes());
}

void draw_screen(ScreenTable table) {
  // Spaces, not zeros, so the end-of-screen test finds the first unused item.
  std::memset(g_work_area.data(), ' ', sizeof g_work_area);
  std::copy_n(table.begin(), std::min(table.size(), g_work_area.size()), g_work_area.begin());
  bool first = true;
  for (const ScreenItem& item : g_work_area) {
    if (all_spaces(item))
      break;
    // A blank picture is skipped without a field number or a key, as for the run-time screen's
    // country item after module "run".
    if (is_spaces(ConstField(item.picture)))
      continue;
    draw_item(item, first);
    first = false;
  }
  // This definition carries the key list filled by the drawn buttons.
  gui_call(kGuiDefinePanel, panel_definition_block().bytes());
}

void prepare_converse(bool show_only) {
  GuiBlockView v = converse_block().view();
  v.clear_parts();
  v.set_characters(converse::kPanelNameCharacter, kPanelName);
  if (show_only)
    v.set_character(kConverseShowOnlyCharacter, 'n');
}

int16_t converse_screen() {
  for (;;) {
    gui_call(kGuiConverse, converse_block().bytes());
    // The GUI leaves the key it ended on in the converse block.
    int16_t key = last_key_code();
    if (key == kGuiKeyClosed)
      return key;
    // Keys fill the list from number 1 with no gaps, so stopping at the first 0 misses nothing. A
    // key not listed conversations again without redrawing.
    for (std::size_t n = 1; n <= kKeyListNumbers; ++n) {
      int16_t listed = key_at(n);
      if (listed == key)
        return key;
      if (listed == 0)
        break;
    }
  }
}

int16_t last_key_code() {
  return converse_block().view().number(converse::kKeyCodeNumber);
}
void set_last_key_code(int16_t code) {
  converse_block().view().set_number(converse::kKeyCodeNumber, code);
}

} // namespace qov
