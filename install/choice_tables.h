// The countries and the run-time families an installation can be made for,
// with the values each one puts into `InstallChoices`. The menus set them
// from the buttons; the register sets them from a recorded installation.
#pragma once

#include <array>
#include <string_view>

#include "system/fixed_text.h"

namespace qov {

struct Country {
  std::string_view name;   // `country`, 8 characters
  char digit;              // `country_digit`, also kept in the install record
  std::string_view bitmap; // `country_bitmap`
};

inline constexpr Country kPortugal{"portugal", '0', "cd_por.bmp"};
inline constexpr Country kAngola{"angola", '1', "cd_ang.bmp"};
inline constexpr Country kMocambique{"mocambiq", '2', "cd_moc.bmp"};
inline constexpr std::array<Country, 3> kCountries = {kPortugal, kAngola, kMocambique};

// The country of a country digit. A digit that is neither "0" nor "1" is
// Moçambique, as the register has always read it.
const Country& country_of_digit(char digit);

// `country`, `country_digit` and `country_bitmap` := the country's values.
void set_country_choice(const Country& country);

struct RuntimeFamily {
  std::string_view code;              // `runtime_family`; names the register file
  std::string_view bitmap;            // `runtime_bitmap`
  std::string_view archive_extension; // `archive_extension`
  std::string_view list_name;         // the family column of the update list
};

inline constexpr RuntimeFamily kMfFamily{"mf", "cd_mf.bmp", "in@", "MfCobol"};
inline constexpr RuntimeFamily kRmFamily{"rm", "cd_rm.bmp", "co@", "RmCobol"};
inline constexpr std::array<RuntimeFamily, 2> kRuntimeFamilies = {kMfFamily, kRmFamily};

// The family whose list name starts the family column of an update line:
// "Rm" is "rm", anything else "mf".
const RuntimeFamily& family_of_list_column(ConstField column);

} // namespace qov
