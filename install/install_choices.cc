/*
 * Defines the installer's one working record and its accessors: each predicate compares one
 * fixed-width field with a code from the choice tables or with kYes, and each setter writes kYes
 * or kNo. reset_install_choices blanks the whole record with spaces first, and only then writes
 * "N" into the two yes-or-no fields and NUL into three fields, so that order must stay.
 */
#include "install/install_choices.h"

#include <cstring>

#include "install/choice_tables.h"
#include "system/fixed_text.h"

namespace qov {

InstallChoices install_choices;

bool InstallChoices::is_zavod() const {
  return holds(module_code, kZavodModule.code);
}
bool InstallChoices::is_runtime_only() const {
  return holds(module_code, kRuntimeModule.code);
}
const Module& InstallChoices::target_module() const {
  return is_zavod() ? kZavodModule : kApplicationModule;
}

bool InstallChoices::is_angola() const {
  return holds(country, kAngola.name);
}
void InstallChoices::apply_angola_digits(Field file_name) const {
  // The caller picks the span searched: join_document passes only the file name after its folder.
  if (is_angola())
    replace_all(file_name, "4601", "4611");
}

bool InstallChoices::system32_is_present() const {
  return holds(system32_present, kYes);
}
void InstallChoices::set_system32_present(bool present) {
  set_text(system32_present, present ? kYes : kNo);
}

bool InstallChoices::installation_started() const {
  return holds(install_started, kYes);
}
void InstallChoices::set_installation_started(bool started) {
  set_text(install_started, started ? kYes : kNo);
}

void reset_install_choices() {
  InstallChoices& c = install_choices;
  std::memset(&c, ' ', sizeof c);
  c.set_installation_started(false);
  c.set_system32_present(false);
  set_nuls(c.country_digit);
  set_nuls(c.archive_extension);
  set_nuls(c.target_folder);
}

} // namespace qov
