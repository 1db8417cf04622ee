// The installer's screens: picture boards of bitmaps, some of which are
// buttons, each at a fixed row and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qov {

// The button codes of the screens. A code means different things on
// different screens, as the names say; a plain picture has code 0.
enum ButtonCode : int16_t {
  kPicture = 0,
  kButtonRunOrRm = 275,        // module "run"; run-time family "rm"
  kButtonInstall = 279,        // main menu: install
  kButtonPosOrPortugal = 281,  // module "pos"; country "portugal"
  kButtonAplOrAngola = 286,    // module "apl"; country "angola"
  kButtonLeave = 287,          // leave the menu
  kButtonCopy = 302,           // main menu: copy (never acted on)
  kButtonMfOrMocambique = 306, // run-time family "mf"; country "mocambiq"
};

// One item of a screen, 26 bytes.
struct ScreenItem {
  char row[2];      // two decimal digits
  char column[2];   // two decimal digits
  uint8_t code[2];  // button code, 16-bit little-endian; 0 for a plain picture
  char picture[20]; // 8 spaces, then the bitmap file name in 12 characters
};
static_assert(sizeof(ScreenItem) == 26);

using ScreenTable = std::span<ScreenItem>;

int16_t button_code(const ScreenItem& item);
// The 12-character bitmap name of the picture field (characters 9 to 20).
std::span<char, 12> bitmap_name(ScreenItem& item);

// The five screens. The menus and the update path overwrite the bitmap names
// of some items with choices already made, so the tables are mutable.
ScreenTable main_menu_screen();
ScreenTable module_screen();
ScreenTable country_screen();
ScreenTable runtime_screen();
// Items 3 to 5 (country, run-time, version) are set from the installation
// being proposed.
ScreenTable update_screen();

// The items whose bitmap name is replaced by a choice before the screen is
// drawn, as indexes into their table.
namespace choice_item {
// The country and the run-time screen.
inline constexpr std::size_t kAction = 1;
inline constexpr std::size_t kModule = 2;
// The run-time screen.
inline constexpr std::size_t kCountry = 3;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kRuntime = 6;
// The update screen: the installation being proposed.
inline constexpr std::size_t kUpdateCountry = 2;
inline constexpr std::size_t kUpdateRuntime = 3;
inline constexpr std::size_t kUpdateVersion = 4;
} // namespace choice_item

// Puts every table in its state at program start; part of the reset of the
// run's state, which comes before any screen is used.
void reset_screen_tables();

} // namespace qov
