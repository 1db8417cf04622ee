/*
 * Looks up entries in the choice tables: a country by its digit and a family by the update list's
 * column. It also copies a module's or a country's values into install_choices.
 */
#include "install/choice_tables.h"

#include "install/install_choices.h"

namespace qov {

const Country& country_of_digit(char digit) {
  for (const Country& country : kCountries)
    if (country.digit == digit)
      return country;
  return kMocambique;
}

void set_module_choice(const Module& module) {
  set_text(install_choices.module_code, module.code);
  set_text(install_choices.module_bitmap, module.bitmap);
}

void set_country_choice(const Country& country) {
  InstallChoices& c = install_choices;
  set_text(c.country, country.name);
  c.country_digit[0] = country.digit;
  set_text(c.country_bitmap, country.bitmap);
}

const RuntimeFamily& family_of_list_column(ConstField column) {
  // The text compared is "Rm", the first two characters of "RmCobol", and the match is
  // case-sensitive: "RmX" gives rm, while "rm" or an empty column gives mf.
  return view(column).starts_with(kRmFamily.list_name.substr(0, 2)) ? kRmFamily : kMfFamily;
}

} // namespace qov
