// The install register: one file of 80-byte install records per run-time
// family, c:/qovexemf/qovinst.dir and c:/qovexerm/qovinst.dir, naming the
// folders the installer has installed into. The record's layout is in
// install/install_record.h.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "install/choice_tables.h"
#include "install/install_record.h"
#include "system/platform_services.h"

namespace qov {

static_assert(kRecordSize == install_record::kSize);

inline constexpr std::size_t kUpdateListSize = 4000;
inline constexpr std::size_t kUpdateLineSize = update_line::kSize;

// The register's working fields.
struct RegisterFields {
  // The update list: line 1 the proposed installation, the recorded
  // installations from character 58 on, one line each.
  char update_list[kUpdateListSize];
  // Character position of the next line of the list, 4 decimal digits.
  char list_position[4];
  // The highest version text met by any listing of the run.
  char best_version[6];
  // The Zavod mark of the record being written: "pos" or spaces.
  char zavod_mark[3];
};

extern RegisterFields register_fields;

// Puts the working fields in their state at program start: the list spaces,
// list position "0058", best version "000000".
void reset_register_fields();

// The register file of a run-time family code: "c:/qovexe", the code in two
// characters, "/qovinst.dir".
std::string register_file_name(std::string_view family_code);

// update_folder := the folder of the first valid record of the "mf" file, or
// else of the "rm" file, or spaces. Returns the family whose file the update
// path lists first: "mf" when the "mf" file held the folder, otherwise "rm".
const RuntimeFamily& find_recorded_folder();
// Records the installation in the file of the chosen family
// (`runtime_family`), then erases the same folder from the other family's
// file.
void record_installation();
// Erases every record of update_folder from the register of the family other
// than `recorded_family`: "mf" after "rm", "rm" after any other code.
void unrecord_other_family(std::string_view recorded_family);
// Builds the update list from the register of `first`, then, when `first` is
// "mf", from the "rm" register; proposes the installation with the highest
// version.
void list_installations(const RuntimeFamily& first);
// Sets the run-time, country and version choices from update_line.
void apply_update_line();
// Makes update_line line 1 of the update list, the installation proposed,
// and returns the list as the panel shows it: its characters up to the list
// position.
std::span<const char> propose_update_line();

} // namespace qov
