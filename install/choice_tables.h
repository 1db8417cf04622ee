// The modules, countries and run-time families an installation can be made
// for, with the values each one puts into `InstallChoices` and the names
// the installation uses for it. The menus set them from the buttons; the
// register and the update path set them from a recorded installation.
#pragma once

#include <array>
#include <string_view>

#include "system/fixed_text.h"

namespace qov {

struct Module {
  std::string_view code;   // `module_code`
  std::string_view bitmap; // `module_bitmap`
  // The file of the module the folder dialog looks for, per run-time family.
  std::string_view dialog_file_mf;
  std::string_view dialog_file_rm;
  // The product's batch file in the target folder, started at the end.
  std::string_view batch_file;
  // The program the closing message tells the user to run.
  std::string_view closing_name;
};

// The workstation module Zavod.
inline constexpr Module kZavodModule{"pos",        "cdopc_po.bmp", "QOVPOS.INT",
                                     "QOVPOS.COB", "posto.bat",    "Zavod"};
// The application.
inline constexpr Module kApplicationModule{"apl",     "cdopc_ap.bmp", "QOV.INT",
                                           "QOV.COB", "qov.bat",      "Qov"};
// The run-time alone: nothing goes into a target folder.
inline constexpr Module kRuntimeModule{"run", "cdopc_ru.bmp", "", "", "", ""};
inline constexpr std::array<Module, 3> kModules = {kZavodModule, kApplicationModule,
                                                   kRuntimeModule};

// `module_code` and `module_bitmap` := the module's values.
void set_module_choice(const Module& module);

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
