/*
 * Checks the entry rules against tables of names. entry() builds a ZipEntry that by default
 * describes an unflagged regular file made on Unix (made_by high byte 3, mode 0100644 in the high
 * half of external). Some cases override those fields to produce DOS folders, reparse points and
 * Unix links, devices, fifos and sockets. Refusals are matched by a fragment of their reason and
 * acceptances by the whole CheckedEntry. Collisions go through checked(), which first runs
 * check_entry on plain names.
 */
#include "platform/programs/zip_entry_rules.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

// The mode is shifted left by 16 because Unix archivers store st_mode in the high half of the
// external attributes.
ZipEntry entry(std::string name, uint16_t made_by = 0x031e, uint32_t external = 0100644u << 16,
               uint16_t flags = 0) {
  ZipEntry e;
  e.name = std::move(name);
  e.made_by = made_by;
  e.external = external;
  e.flags = flags;
  return e;
}

TEST(ZipEntryRules, RefusesEveryUnsafeKindWithItsReason) {
  struct Case {
    ZipEntry e;
    const char* reason;
  };
  // The NUL case is built with an explicit length so that the bytes after it stay in the name.
  // "a/.../evil" is refused for its final dot, not as "..". "COM\xc2\xb9" is COM¹ in UTF-8.
  const Case cases[] = {
      {entry(""), "empty"},
      {entry("./"), "names no file or folder"},
      {entry("../evil.txt"), "\"..\""},
      {entry("a/b/../../../evil"), "\"..\""},
      {entry("a\\..\\..\\evil"), "\"..\""},
      {entry("/etc/passwd"), "root"},
      {entry("\\evil.txt"), "root"},
      {entry("\\\\server\\share\\x"), "root"},
      {entry("C:evil.txt"), "drive letter"},
      {entry("c:\\windows\\evil.txt"), "drive letter"},
      {entry("file.txt:stream"), "drive letter or a stream"},
      {entry(std::string("keep\0../x", 9)), "character Windows does not allow"},
      {entry("tab\there"), "character Windows does not allow"},
      {entry("what?.txt"), "character Windows does not allow"},
      {entry("a<b"), "character Windows does not allow"},
      {entry("pipe|x"), "character Windows does not allow"},
      {entry("star*"), "character Windows does not allow"},
      {entry("quote\"x"), "character Windows does not allow"},
      {entry("evil.txt."), "ends with a dot or a space"},
      {entry("a/.../evil"), "ends with a dot or a space"},
      {entry("a/.. /evil"), "ends with a dot or a space"},
      {entry("dir /x"), "ends with a dot or a space"},
      {entry("a/.reredodi~0.new"), "reserved for the extraction's own files"},
      {entry(".REREDODI~journal"), "reserved for the extraction's own files"},
      {entry("CON"), "device"},
      {entry("dir/aux.txt"), "device"},
      {entry("Nul .txt"), "device"},
      {entry("com1"), "device"},
      {entry("LPT9.log"), "device"},
      {entry("COM\xc2\xb9"), "device"},
      {entry("conout$"), "device"},
      {entry("link", 0x031e, 0120777u << 16), "symbolic link"},
      {entry("dev", 0x031e, 0020644u << 16), "device, a fifo or a socket"},
      {entry("fifo", 0x031e, 0010644u << 16), "device, a fifo or a socket"},
      {entry("sock", 0x031e, 0140644u << 16), "device, a fifo or a socket"},
      {entry("junction", 0x0014, 0x410), "reparse point"},
      {entry("bad\xff", 0x031e, 0100644u << 16, kFlagUtf8Name), "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e.name);
    std::string why;
    EXPECT_FALSE(check_entry(c.e, &why));
    // Only a fragment has to appear, so the reasons may grow without breaking these cases.
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(ZipEntryRules, AcceptsWhatWindowsWritesUnderTheSameName) {
  struct Case {
    ZipEntry e;
    const char* name;
    std::vector<std::string> parts;
    bool folder;
  };
  // "console.txt" has the stem CONSOLE and "COM10" has two digits, so neither is a device.
  // ".hidden" starts with a dot, which is allowed.
  const Case cases[] = {
      {entry("QOVEXEMF/SP2IMA32.DLL"),
       "QOVEXEMF/SP2IMA32.DLL",
       {"QOVEXEMF", "SP2IMA32.DLL"},
       false},
      {entry("win\\sub\\x.txt"), "win\\sub\\x.txt", {"win", "sub", "x.txt"}, false},
      {entry("./a//b/"), "./a//b/", {"a", "b"}, true},
      {entry(".hidden"), ".hidden", {".hidden"}, false},
      {entry("console.txt"), "console.txt", {"console.txt"}, false},
      {entry("COM10"), "COM10", {"COM10"}, false},
      {entry("dados", 0x0014, 0x10), "dados", {"dados"}, true},           // MS-DOS folder
      {entry("dados", 0x031e, 0040755u << 16), "dados", {"dados"}, true}, // Unix folder
      // Code page 437 without the UTF-8 flag; UTF-8 with it or without.
      {entry("caf\x82/\x80\xa4.txt"), "café/Çñ.txt", {"café", "Çñ.txt"}, false},
      {entry("Mo\xc3\xa7"
             "ambique",
             0x031e, 0100644u << 16, kFlagUtf8Name),
       "Moçambique",
       {"Moçambique"},
       false},
      {entry("Mo\xc3\xa7"
             "ambique"),
       "Moçambique",
       {"Moçambique"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e.name);
    std::string why;
    auto checked = check_entry(c.e, &why);
    ASSERT_TRUE(checked) << why;
    EXPECT_EQ(checked->name, c.name);
    EXPECT_EQ(checked->parts, c.parts);
    EXPECT_EQ(checked->folder, c.folder);
  }
}

// Dereferences the result without checking it, so every name given must pass check_entry.
std::vector<CheckedEntry> checked(const std::vector<std::string>& names) {
  std::vector<CheckedEntry> out;
  for (const std::string& n : names) {
    std::string why;
    out.push_back(*check_entry(entry(n), &why));
  }
  return out;
}

TEST(ZipEntryRules, TwoNamesThatAreOneNameWithoutRegardToCaseCollide) {
  // Folders shared in different cases, and a repeated folder entry, are not collisions. Neither is
  // a name that only extends another.
  EXPECT_FALSE(names_collide(checked({"DADOS/a.txt", "dados/b.txt", "Dados/", "x/y/"})));
  EXPECT_FALSE(names_collide(checked({"a.txt", "a.txt.bak"})));
  // The last pair collides because the file "a/b" is, without regard to case, a folder of "A\B\c".
  const std::vector<std::vector<std::string>> colliding = {
      {"README.TXT", "readme.txt"},
      {"a.txt", "a.txt"},
      {"d/Ação.txt", "D/AÇÃO.TXT"},
      {"Œuvre", "œuvre"},
      {"ŠKODA", "škoda"},
      {"Ÿ", "ÿ"},
      {"ΑΒΓ", "αβγ"},
      {"dados", "DADOS/x.txt"},
      {"DADOS/x.txt", "dados"},
      {"a/b", "A\\B\\c"},
  };
  for (const auto& names : colliding) {
    SCOPED_TRACE(names[0] + " " + names[1]);
    EXPECT_TRUE(names_collide(checked(names)));
  }
}

TEST(ZipEntryRules, FoldsWhatWindowsFoldsAndKeepsTheRest) {
  EXPECT_EQ(fold_name("QOVEXEMF"), "qovexemf");
  EXPECT_EQ(fold_name("ÀÉÎÕÜÇÑ"), "àéîõüçñ");
  // × is skipped by fold, ÷ already lies in the small-letter range, and ß has no capital here, so
  // all three stay.
  EXPECT_EQ(fold_name("×÷ß"), "×÷ß");
  EXPECT_EQ(fold_name("ŒŠŽŸ"), "œšžÿ");
  EXPECT_EQ(fold_name("ДОМ"), "дом");
  // An invalid byte is kept as it is, and folding carries on past it.
  EXPECT_EQ(fold_name("bad\xff"
                      "A"),
            "bad\xff"
            "a");
}

} // namespace
} // namespace qov
