#include "install/choice_tables.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

// The register keeps a country digit in every record, and a record of
// another writer may hold anything there: only "0" and "1" name the first
// two countries.
TEST(ChoiceTablesTest, EveryOtherCountryDigitIsMocambique) {
  struct Case {
    char digit;
    std::string_view country;
  };
  for (Case c : {Case{'0', "portugal"}, Case{'1', "angola"}, Case{'2', "mocambiq"},
                 Case{'9', "mocambiq"}, Case{' ', "mocambiq"}, Case{'\0', "mocambiq"}})
    EXPECT_EQ(country_of_digit(c.digit).name, c.country) << int(c.digit);
}

TEST(ChoiceTablesTest, OnlyAnRmColumnIsTheRmFamily) {
  struct Case {
    std::string_view column;
    std::string_view family;
  };
  for (Case c : {Case{"RmCobol", "rm"}, Case{"Rm     ", "rm"}, Case{"MfCobol", "mf"},
                 Case{"rmCobol", "mf"}, Case{"       ", "mf"}})
    EXPECT_EQ(family_of_list_column(ConstField(c.column.data(), c.column.size())).code, c.family)
        << c.column;
}

} // namespace
} // namespace qov
