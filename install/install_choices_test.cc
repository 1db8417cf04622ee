/*
 * Tests the record's predicates and setters on the one global instance; the fixture's SetUp calls
 * reset_install_choices before each test, so every test starts from spaces, "N" and NUL whatever
 * the previous test wrote.
 */
#include "install/install_choices.h"

#include <string>

#include <gtest/gtest.h>

#include "install/choice_tables.h"

namespace qov {
namespace {

class InstallChoicesTest : public ::testing::Test {
protected:
  void SetUp() override { reset_install_choices(); }
  InstallChoices& c = install_choices;
};

// A code is the module only when it fills the field exactly: the menus and
// the register compare codes byte by byte.
TEST_F(InstallChoicesTest, ModuleCodesDecideZavodRunTimeOnlyAndTheTargetModule) {
  struct Case {
    const char* code;
    bool zavod;
    bool runtime_only;
    std::string_view batch_file;
  };
  // Only "pos" is Zavod and only "run" is the run-time alone; "POS" and "po " fail, so case and
  // every byte count, and every code but "pos", blanks included, targets the application module
  // and its qov.bat.
  for (Case m : {Case{"pos", true, false, "posto.bat"}, Case{"apl", false, false, "qov.bat"},
                 Case{"run", false, true, "qov.bat"}, Case{"POS", false, false, "qov.bat"},
                 Case{"po ", false, false, "qov.bat"}, Case{"   ", false, false, "qov.bat"}}) {
    set_text(c.module_code, m.code);
    EXPECT_EQ(c.is_zavod(), m.zavod) << m.code;
    EXPECT_EQ(c.is_runtime_only(), m.runtime_only) << m.code;
    EXPECT_EQ(c.target_module().batch_file, m.batch_file) << m.code;
  }
}

TEST_F(InstallChoicesTest, ModuleTableSetsTheModuleFields) {
  for (const Module& m : kModules) {
    set_module_choice(m);
    EXPECT_EQ(view(ConstField(c.module_code)), m.code);
    // The whole 12-byte field is compared, so each table bitmap is expected to fill it, trailing
    // spaces included.
    EXPECT_EQ(std::string(c.module_bitmap, sizeof c.module_bitmap), m.bitmap);
  }
}

TEST_F(InstallChoicesTest, OnlyAngolaTurnsItsVersionDigits) {
  struct Case {
    const char* country;
    const char* name;
    const char* expected;
  };
  // The first case holds "4601" twice and both turn; "angolas" is not Angola because the 8-byte
  // field then holds "angolas " instead of "angola  "; "4600" is left alone even for Angola.
  for (Case a : {Case{"angola", "\\qov4601.in@ \\emp4601", "\\qov4611.in@ \\emp4611"},
                 Case{"portugal", "\\qov4601.in@", "\\qov4601.in@"},
                 Case{"mocambiq", "\\qov4601.in@", "\\qov4601.in@"},
                 Case{"angolas", "\\qov4601.in@", "\\qov4601.in@"},
                 Case{"angola", "\\qov4600.in@", "\\qov4600.in@"}}) {
    set_text(c.country, a.country);
    char name[24];
    set_text(name, a.name);
    c.apply_angola_digits(name);
    EXPECT_TRUE(holds(name, a.expected)) << a.country << " " << a.name << ": " << view(name);
    EXPECT_EQ(c.is_angola(), std::string_view(a.country) == "angola") << a.country;
  }
}

TEST_F(InstallChoicesTest, YesOrNoFieldsHoldSOrN) {
  EXPECT_FALSE(c.installation_started());
  EXPECT_FALSE(c.system32_is_present());
  EXPECT_EQ(c.install_started[0], 'N');
  EXPECT_EQ(c.system32_present[0], 'N');
  c.set_installation_started(true);
  c.set_system32_present(true);
  EXPECT_EQ(c.install_started[0], 'S');
  EXPECT_EQ(c.system32_present[0], 'S');
  EXPECT_TRUE(c.installation_started());
  EXPECT_TRUE(c.system32_is_present());
  c.install_started[0] = 's'; // codes are compared byte by byte
  EXPECT_FALSE(c.installation_started());
}

} // namespace
} // namespace qov
