#include "install/install_register.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "install/install_choices.h"
#include "install/register_file.h"
#include "system/fixed_text.h"

namespace qov {

RegisterFields register_fields;

namespace {

using Record = std::array<char, kRecordSize>;
using Mode = RegisterFile::Mode;

// Line 1 of the list is the proposed installation; the recorded ones follow.
constexpr std::size_t kFirstListPosition = kUpdateLineSize + 1;
// A listing stops once the next line would start at or after this position.
constexpr std::size_t kListPositionLimit = 3493;

RegisterFields& fields() {
  return register_fields;
}

bool is_rm(std::string_view family_code) {
  return family_code == kRmFamily.code;
}

RecordStatus open_register(RegisterFile& file, std::string_view family_code, Mode mode) {
  return file.open(register_file_name(family_code), mode);
}

// --- The list position: 4 decimal digits ------------------------------------

std::size_t list_position() {
  std::size_t value = 0;
  for (char c : fields().list_position)
    value = value * 10 + (c >= '0' && c <= '9' ? static_cast<std::size_t>(c - '0') : 0);
  return value;
}
void set_list_position(std::size_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04zu", std::min<std::size_t>(value, 9999));
  std::memcpy(fields().list_position, digits, 4);
}

// --- Records ----------------------------------------------------------------

ConstField version_text(const Record& r) {
  return install_record::kVersionText.of(r);
}
ConstField folder_of(const Record& r) {
  return install_record::kFolder.of(r);
}
ConstField zavod_mark_of(const Record& r) {
  return install_record::kZavodMark.of(r);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The folder is not blank and the version text starts with two digits.
bool is_valid(const Record& r) {
  ConstField version = version_text(r);
  return !is_spaces(folder_of(r)) && is_digit(version[0]) &&
         is_digit(version[install_record::kVersionFirstDigit]);
}

// The record is for update_folder: the same folder characters, and
// update_folder has nothing after them.
bool is_for_update_folder(const Record& r) {
  ConstField folder(install_choices.update_folder);
  std::size_t size = install_record::kFolder.size;
  return view(folder_of(r)) == view(folder.first(size)) && is_spaces(folder.subspan(size));
}

bool is_same_installation(const Record& r) {
  return is_for_update_folder(r) && view(zavod_mark_of(r)) == view(fields().zavod_mark);
}

void end_record(Record& r) {
  set_text(install_record::kLineEnd.of(Field(r)), "\r\n");
}

// The record of the installation being made: version text, folder and Zavod
// mark from the choices.
Record new_record() {
  using namespace install_record;
  const InstallChoices& c = install_choices;
  Record r;
  Field version = kVersionText.of(Field(r));
  set_text(version, "0 ."); // the leading "0" and the point; the digits follow
  version[kVersionFirstDigit] = c.version_code[0];
  version[kVersionSecondDigit] = c.version_code[1];
  version[kVersionThirdDigit] = c.version_code[2];
  version[kCountryDigit] = c.country_digit[0];
  copy_field(kFolder.of(Field(r)), c.update_folder);
  copy_field(kZavodMark.of(Field(r)), fields().zavod_mark);
  end_record(r);
  return r;
}

Record erased_record() {
  Record r;
  r.fill(' ');
  end_record(r);
  return r;
}

void set_update_folder_from(const Record& r) {
  copy_field(install_choices.update_folder, folder_of(r));
}

// --- The update list --------------------------------------------------------

// The list line of a record of the family's register: the start of the
// folder, the Zavod column, the family's list name and the version text with
// a leading "0" shown as a space.
void build_line(const Record& r, const RuntimeFamily& family, Field line) {
  set_spaces(line);
  copy_field(update_line::kFolder.of(line), folder_of(r));
  if (view(zavod_mark_of(r)) == kZavodModule.code)
    update_line::kZavod.of(line)[0] = update_line::kZavodMark;
  set_text(update_line::kFamily.of(line), family.list_name);
  Field version = update_line::kVersionText.of(line);
  copy_field(version, version_text(r));
  if (version[0] == '0')
    version[0] = ' ';
}

bool beats_best_version(const Record& r) {
  return view(version_text(r)) > view(fields().best_version);
}

// Lists the valid records of the family's open register from the list
// position on, until the file ends or the list is full.
void list_records(RegisterFile& file, const RuntimeFamily& family) {
  Record r;
  while (file.read(r) == RecordStatus::kDone) {
    if (!is_valid(r))
      continue;
    std::size_t position = list_position();
    if (position < 1 || position - 1 + kUpdateLineSize > kUpdateListSize)
      return;
    Field line = Field(fields().update_list).subspan(position - 1, kUpdateLineSize);
    build_line(r, family, line);
    if (beats_best_version(r)) {
      set_update_folder_from(r);
      copy_field(fields().best_version, version_text(r));
      copy_field(install_choices.update_line, line);
    }
    set_list_position(position + kUpdateLineSize);
    if (list_position() >= kListPositionLimit)
      return;
  }
}

} // namespace

void reset_register_fields() {
  RegisterFields& f = fields();
  set_spaces(f.update_list);
  set_list_position(kFirstListPosition);
  set_text(f.best_version, "000000");
  set_spaces(f.zavod_mark);
}

std::string register_file_name(std::string_view family_code) {
  constexpr std::string_view kStem = "c:/qovexe";
  constexpr std::string_view kLeaf = "/qovinst.dir";
  constexpr std::size_t kCodeSize = sizeof InstallChoices::runtime_family;
  char name[kStem.size() + kCodeSize + kLeaf.size()];
  kStem.copy(name, kStem.size());
  set_text(Field(name).subspan(kStem.size(), kCodeSize), family_code);
  kLeaf.copy(name + kStem.size() + kCodeSize, kLeaf.size());
  return name_of(name);
}

namespace {

// Reads the open register up to its first valid record, whose folder becomes
// update_folder, and closes it. False when it holds no valid record.
bool take_first_recorded_folder(RegisterFile& file) {
  Record r;
  while (file.read(r) == RecordStatus::kDone) {
    if (is_valid(r)) {
      set_update_folder_from(r);
      file.close();
      return true;
    }
  }
  file.close();
  return false;
}

} // namespace

const RuntimeFamily& find_recorded_folder() {
  set_spaces(install_choices.update_folder);
  RegisterFile file;
  if (open_register(file, kMfFamily.code, Mode::kInput) == RecordStatus::kDone &&
      take_first_recorded_folder(file))
    return kMfFamily;
  if (open_register(file, kRmFamily.code, Mode::kInput) == RecordStatus::kDone)
    take_first_recorded_folder(file);
  return kRmFamily;
}

void record_installation() {
  std::string_view family = view(install_choices.runtime_family);
  set_text(fields().zavod_mark, install_choices.is_zavod() ? kZavodModule.code : "");

  RegisterFile file;
  if (open_register(file, family, Mode::kUpdate) == RecordStatus::kNoFile)
    open_register(file, family, Mode::kOutput);

  Record r;
  bool found = false;
  while (!found && file.status() == RecordStatus::kDone)
    found = file.read(r) == RecordStatus::kDone && is_same_installation(r);

  bool writable = true;
  if (!found) {
    file.close();
    RecordStatus extended = open_register(file, family, Mode::kExtend);
    // Opening for output empties the file, so it is done only when there is
    // no register yet. Any other failure leaves the register as it was and
    // the installation unrecorded.
    if (extended == RecordStatus::kNoFile) {
      file.close();
      open_register(file, family, Mode::kOutput);
    } else if (extended != RecordStatus::kDone) {
      writable = false;
    }
  }

  if (writable) {
    Record record = new_record();
    if (found)
      file.rewrite(record);
    else
      file.write(record);
  }
  file.close();
  unrecord_other_family(family);
}

void unrecord_other_family(std::string_view recorded_family) {
  const RuntimeFamily& other = is_rm(recorded_family) ? kMfFamily : kRmFamily;
  RegisterFile file;
  if (open_register(file, other.code, Mode::kUpdate) != RecordStatus::kDone)
    return;
  Record r;
  while (file.read(r) == RecordStatus::kDone) {
    if (is_for_update_folder(r))
      file.rewrite(erased_record());
  }
  file.close();
}

void list_installations(const RuntimeFamily& first) {
  set_spaces(fields().update_list);
  set_spaces(install_choices.update_folder);
  set_list_position(kFirstListPosition);

  const RuntimeFamily* family = &first;
  RegisterFile file;
  bool open = open_register(file, family->code, Mode::kInput) == RecordStatus::kDone;
  if (!open) {
    family = &kRmFamily;
    open = open_register(file, family->code, Mode::kInput) == RecordStatus::kDone;
  }
  if (open)
    list_records(file, *family);
  file.close();
  if (is_rm(family->code))
    return;
  // The "rm" register follows the "mf" register; its first line is added
  // even when the "mf" register filled the list.
  if (open_register(file, kRmFamily.code, Mode::kInput) != RecordStatus::kDone)
    return;
  list_records(file, kRmFamily);
  file.close();
}

void apply_update_line() {
  InstallChoices& c = install_choices;
  ConstField line(c.update_line);

  const RuntimeFamily& family = family_of_list_column(update_line::kFamily.of(line));
  set_text(c.runtime_family, family.code);
  set_text(c.runtime_bitmap, family.bitmap);
  set_text(c.archive_extension, family.archive_extension);

  ConstField version = update_line::kVersionText.of(line);
  set_country_choice(country_of_digit(version[install_record::kCountryDigit]));

  const char digits[] = {version[install_record::kVersionFirstDigit],
                         version[install_record::kVersionSecondDigit],
                         version[install_record::kVersionThirdDigit]};
  // An installation older than "600" is updated to "600".
  if (view(digits) < std::string_view("600"))
    set_text(c.version_code, "600");
  else
    copy_field(c.version_code, digits);
  NameJoiner(c.version_bitmap)
      .literal("cd_ver")
      .literal(view(c.version_code).substr(0, 2))
      .literal(".bmp");
}

std::span<const char> propose_update_line() {
  std::memcpy(fields().update_list, install_choices.update_line, kUpdateLineSize);
  return {fields().update_list, std::min(list_position(), kUpdateListSize)};
}

} // namespace qov
