/*
 * Checks in_use_question's title, listed names and advice for one name, a few names, exactly five
 * and more than five, and checks its singular and plural lead.
 */
#include "platform/programs/in_use_question.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(InUseQuestionTest, NamesAFewFilesWithWindowsSeparatorsAndCountsTheRest) {
  struct Case {
    std::vector<std::string> names;
    std::string title;
    std::vector<std::string> lines;
  };
  // The cases straddle kInUseNamesShown: five names list all five, six add "e mais 1", and twelve
  // add "e mais 7".
  const Case cases[] = {
      {{"qovexemf/run.dll"}, "Ficheiro em uso", {"qovexemf\\run.dll"}},
      {{"a", "b/c/d"}, "Ficheiros em uso", {"a", "b\\c\\d"}},
      {{"1", "2", "3", "4", "5"}, "Ficheiros em uso", {"1", "2", "3", "4", "5"}},
      {{"1", "2", "3", "4", "5", "6"}, "Ficheiros em uso", {"1", "2", "3", "4", "5", "e mais 1"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
       "Ficheiros em uso",
       {"1", "2", "3", "4", "5", "e mais 7"}},
  };
  for (const Case& c : cases) {
    InUseQuestion q = in_use_question(c.names);
    EXPECT_EQ(q.title, c.title);
    EXPECT_EQ(q.lines, c.lines);
    EXPECT_NE(q.advice.find("Repetir"), std::string::npos);
  }
  // Only a single name takes the singular lead; two names already take the plural.
  EXPECT_EQ(in_use_question({"x"}).lead, "Este ficheiro está a ser usado por outro programa:");
  EXPECT_EQ(in_use_question({"x", "y"}).lead,
            "Estes ficheiros estão a ser usados por outro programa:");
}

} // namespace
} // namespace qov
