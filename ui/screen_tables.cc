/*
 * Holds the five screen tables as global arrays of 26-byte items. reset_screen_tables() fills
 * them, and the accessors hand them out as spans over the arrays, not copies. A name written
 * through bitmap_name() therefore stays in the table until the next reset. Each item is built by
 * item(): two row digits, two column digits, the little-endian button code, and a picture of eight
 * spaces followed by the bitmap name padded with spaces.
 */
#include "ui/screen_tables.h"

#include <array>
#include <cstring>

#include "ui/gui_block.h"

namespace qov {
namespace {

// row and column must point at two or more characters; exactly two are copied.
ScreenItem item(const char* row, const char* column, int16_t code, std::string_view bitmap) {
  ScreenItem it;
  std::memcpy(it.row, row, 2);
  std::memcpy(it.column, column, 2);
  put_le16(it.code, 0, code);
  std::memset(it.picture, ' ', sizeof it.picture);
  // Names longer than 12 characters are cut. Shorter ones keep the trailing spaces: "cd_inst.bmp"
  // (11) becomes "cd_inst.bmp ".
  std::memcpy(it.picture + 8, bitmap.data(), std::min<std::size_t>(12, bitmap.size()));
  return it;
}

// Filled by reset_screen_tables(), part of the reset of the run's state.
std::array<ScreenItem, 6> g_main_menu;
std::array<ScreenItem, 9> g_module;
std::array<ScreenItem, 11> g_country;
std::array<ScreenItem, 11> g_runtime;
std::array<ScreenItem, 5> g_update;

} // namespace

int16_t button_code(const ScreenItem& item) {
  return get_le16(item.code, 0);
}

std::span<char, 12> bitmap_name(ScreenItem& item) {
  // Aliases the item's own bytes; writing through it changes the table.
  return std::span<char, 12>(item.picture + 8, 12);
}

// Each assignment rebuilds a whole array, undoing any bitmap names the menus overwrote.
void reset_screen_tables() {
  g_main_menu = {
      item("00", "00", kPicture, "cd_qov.bmp"), item("02", "20", kButtonInstall, "cd_inst.bmp"),
      item("06", "30", kPicture, "btngrd.bmp"), item("08", "20", kButtonCopy, "cd_copia.bmp"),
      item("12", "31", kPicture, "btngrd.bmp"), item("14", "20", kButtonLeave, "cd_sair.bmp")};
  g_module = {item("00", "00", kPicture, "cd_qov.bmp"),
              item("01", "20", kPicture, "cd_inst.bmp"),
              item("06", "20", kButtonPosOrPortugal, "cdopc_po.bmp"),
              item("08", "34", kPicture, "btnmed.bmp"),
              item("10", "20", kButtonAplOrAngola, "cdopc_ap.bmp"),
              item("12", "34", kPicture, "btnmed.bmp"),
              item("14", "20", kButtonRunOrRm, "cdopc_ru.bmp"),
              item("16", "34", kPicture, "btnmed.bmp"),
              item("18", "20", kButtonLeave, "cdopc_sa.bmp")};
  g_country = {item("00", "00", kPicture, "cd_qov.bmp"),
               item("01", "20", kPicture, "cd_inst.bmp"),
               item("06", "20", kPicture, "cdopc_ap.bmp"),
               item("10", "15", kPicture, "cd_loca.bmp"),
               item("12", "20", kButtonPosOrPortugal, "cd_por.bmp"),
               item("13", "34", kPicture, "btnmed.bmp"),
               item("14", "20", kButtonAplOrAngola, "cd_ang.bmp"),
               item("15", "34", kPicture, "btnmed.bmp"),
               item("16", "20", kButtonMfOrMocambique, "cd_moc.bmp"),
               item("17", "34", kPicture, "btnmed.bmp"),
               item("18", "20", kButtonLeave, "cdopc_sa.bmp")};
  // Index 4 holds "cd_vr489.bmp" until the version choice overwrites it. On rows 16 and 18 the
  // column-34 picture comes before the column-20 button, and items are drawn in table order.
  g_runtime = {item("00", "00", kPicture, "cd_qov.bmp"),
               item("01", "20", kPicture, "cd_inst.bmp"),
               item("06", "14", kPicture, "cdopc_ap.bmp"),
               item("07", "47", kPicture, "cd_por.bmp"),
               item("09", "20", kPicture, "cd_vr489.bmp"),
               item("12", "20", kPicture, "cd_ling.bmp"),
               item("14", "20", kButtonMfOrMocambique, "cd_mf.bmp"),
               item("16", "34", kPicture, "btnmed.bmp"),
               item("16", "20", kButtonRunOrRm, "cd_rm.bmp"),
               item("18", "34", kPicture, "btnmed.bmp"),
               item("18", "20", kButtonLeave, "cdopc_sa.bmp")};
  g_update = {item("00", "00", kPicture, "cd_qov.bmp"), item("01", "10", kPicture, "cd_actu.bmp"),
              item("04", "50", kPicture, "cd_por.bmp"), item("08", "00", kPicture, "cd_mf.bmp"),
              item("08", "41", kPicture, "cd_ver51.bmp")};
}

ScreenTable main_menu_screen() {
  // A span over the global array, valid for the whole run.
  return g_main_menu;
}
ScreenTable module_screen() {
  return g_module;
}
ScreenTable country_screen() {
  return g_country;
}
ScreenTable runtime_screen() {
  return g_runtime;
}
ScreenTable update_screen() {
  return g_update;
}

} // namespace qov
