// The layouts of the install record and of the update-list line, the two
// fixed-width texts the register writes and the menus and the update panel
// read. Offsets count from 0.
#pragma once

#include <cstddef>

#include "system/fixed_text.h"

namespace qov {

// A run of characters inside a fixed-width text.
struct TextRange {
  std::size_t offset;
  std::size_t size;

  constexpr std::size_t end() const { return offset + size; }
  Field of(Field text) const { return text.subspan(offset, size); }
  ConstField of(ConstField text) const { return text.subspan(offset, size); }
};

// The install record: 80 bytes of Windows-1252 text.
//   version text  "0", the version code's first character, ".", its second
//                 and third characters, then the country digit
//   folder        the first 69 characters of update_folder
//   Zavod mark    "pos" for the module "pos", otherwise spaces
//   line end      CR LF
// An erased record is 78 spaces and CR LF.
namespace install_record {

inline constexpr std::size_t kSize = 80;
inline constexpr TextRange kVersionText{0, 6};
inline constexpr TextRange kFolder{6, 69};
inline constexpr TextRange kZavodMark{75, 3};
inline constexpr TextRange kLineEnd{78, 2};
static_assert(kVersionText.end() == kFolder.offset && kFolder.end() == kZavodMark.offset &&
              kZavodMark.end() == kLineEnd.offset && kLineEnd.end() == kSize);

// Inside the version text.
inline constexpr std::size_t kVersionFirstDigit = 1;
inline constexpr std::size_t kVersionSecondDigit = 3;
inline constexpr std::size_t kVersionThirdDigit = 4;
inline constexpr std::size_t kCountryDigit = 5;
static_assert(kCountryDigit < kVersionText.size);

} // namespace install_record

// A line of the update list, as the panel "PSETUP" shows it in its list
// field "DIR": 57 characters.
//   folder   the record's first 40 folder characters
//   Zavod    "X" for a Zavod installation (one column after the folder)
//   family   "MfCobol" or "RmCobol" (two columns after the Zavod mark)
//   version  the record's version text, its leading "0" shown as a space
namespace update_line {

inline constexpr std::size_t kSize = 57;
inline constexpr TextRange kFolder{0, 40};
inline constexpr TextRange kZavod{41, 1};
inline constexpr TextRange kFamily{44, 7};
inline constexpr TextRange kVersionText{51, install_record::kVersionText.size};
static_assert(kFolder.end() < kZavod.offset && kZavod.end() < kFamily.offset &&
              kFamily.end() == kVersionText.offset && kVersionText.end() == kSize);

inline constexpr char kZavodMark = 'X';

// Whether the line is that of a Zavod installation.
inline bool is_zavod(ConstField line) {
  return kZavod.of(line)[0] == kZavodMark;
}

} // namespace update_line

} // namespace qov
