/*
 * Checks the name functions without touching files: how parse_windows_name splits a name into
 * anchor, drive or share and parts; how walk applies "." and ".."; and which letters folded and
 * same_name treat as equal.
 */
#include "platform/posix/windows_names.h"

#include <gtest/gtest.h>

namespace qov::posix {
namespace {

// Renders a parse as one string for compact comparison: the anchor, each part after '|', then
// "|(folder)" when folder_only is set, or "invalid" when there is no result. For example, "C:\"
// becomes "C:root|(folder)".
std::string shown(const std::optional<WindowsName>& n) {
  if (!n)
    return "invalid";
  std::string s;
  switch (n->anchor) {
  case Anchor::kCurrentFolder:
    s = "cur";
    break;
  case Anchor::kCurrentRoot:
    s = "root";
    break;
  case Anchor::kDriveCurrent:
    s = std::string(1, n->drive) + ":cur";
    break;
  case Anchor::kDriveRoot:
    s = std::string(1, n->drive) + ":root";
    break;
  case Anchor::kShare:
    s = "share " + n->server + " " + n->share;
    break;
  }
  for (const std::string& p : n->parts)
    s += "|" + p;
  return n->folder_only ? s + "|(folder)" : s;
}

TEST(WindowsNames, TakesNamesApartAsWindowsReadsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\QOV\\EMPRESA", "C:root|QOV|EMPRESA"},
      {"c:/qovexemf/qovinst.dir", "C:root|qovexemf|qovinst.dir"},
      {"D:runtimes\\x", "D:cur|runtimes|x"},
      {"e:", "E:cur"},
      {"\\autorun\\bin", "root|autorun|bin"},
      {"autorun\\bin\\setup.exe\\", "cur|autorun|bin|setup.exe|(folder)"},
      {"D:\\autorun\\bin\\setup.exe/", "D:root|autorun|bin|setup.exe|(folder)"},
      {"D:\\autorun\\bin\\setup.exe\\ .", "D:root|autorun|bin|setup.exe|(folder)"},
      {"D:\\autorun\\bin\\setup.exe\\.", "D:root|autorun|bin|setup.exe|."},
      {"D:\\autorun\\bin\\setup.exe\\.\\", "D:root|autorun|bin|setup.exe|.|(folder)"},
      {"C:\\", "C:root|(folder)"},
      {"a\\\\b//c", "cur|a|b|c"},
      {"..\\.\\x", "cur|..|.|x"},
      {"\\\\SERVER\\QOV\\x", "share SERVER QOV|x"},
      {"//srv/share", "share srv share"},
      {"C:\\QOV\\EMPRESA. .", "C:root|QOV|EMPRESA"},
      {"C:\\Minha Pasta\\a b", "C:root|Minha Pasta|a b"},
      {"", "invalid"},
      {"1:\\x", "invalid"},
      {"C:\\a:b", "invalid"},
      {"C:\\a?b", "invalid"},
      {"\\\\server", "invalid"},
      {"\\\\server\\..\\x", "invalid"},
      {"C:\\a\tb", "invalid"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(shown(parse_windows_name(name)), expected) << name;
}

TEST(WindowsNames, DotDotNeverClimbsAboveTheRoot) {
  std::vector<std::string> folder = {"AUTORUN", "BIN"};
  // Trace: {AUTORUN,BIN}, then ".." gives {AUTORUN}, ".." gives {}, the two further ".." stay at
  // {}, then x and y give {x,y}, and the final ".." gives {x}.
  walk(folder, {"..", ".", "..", "..", "..", "x", ".", "y", ".."});
  EXPECT_EQ(folder, std::vector<std::string>{"x"});
}

// Every letter pair of Windows-1252: A-Z, the Latin-1 letters, and the four
// pairs outside Latin-1, Š/š, Œ/œ, Ž/ž and Ÿ/ÿ. Nothing else folds.
TEST(WindowsNames, ComparesWithoutRegardToCase) {
  EXPECT_TRUE(same_name("QOVROT.TXT", "qovrot.txt"));
  EXPECT_TRUE(same_name("GESTÃO", "gestão"));
  // The pairs include both ends of the Latin-1 range (À, Þ) and the four two-byte pairs outside
  // Latin-1.
  const std::pair<const char*, const char*> pairs[] = {
      {"À", "à"}, {"Ç", "ç"}, {"Ð", "ð"}, {"Ø", "ø"}, {"Þ", "þ"},
      {"Ö", "ö"}, {"Š", "š"}, {"Œ", "œ"}, {"Ž", "ž"}, {"Ÿ", "ÿ"},
  };
  for (const auto& [upper, lower] : pairs) {
    // ASCII letters of the opposite case around each letter check that the whole name is folded.
    EXPECT_TRUE(same_name(std::string("x") + upper + "y", std::string("X") + lower + "Y")) << upper;
    EXPECT_EQ(folded(upper), lower);
    EXPECT_EQ(folded(lower), lower);
  }
  // × and ÷ differ because the multiplication sign is not folded. ß and "ss" differ in length. Ÿ
  // folds to ÿ, never to y. Ł has no partner in the fold.
  const std::pair<const char*, const char*> strangers[] = {
      {"qovrot.txt", "qovrot.tx"},
      {"a×", "a÷"},
      {"ß", "ss"},
      {"Ÿ", "y"},
      {"Š", "s"},
      {"Ł", "ł"}, // Polish, not in Windows-1252
  };
  for (const auto& [a, b] : strangers)
    EXPECT_FALSE(same_name(a, b)) << a << " " << b;
}

} // namespace
} // namespace qov::posix
