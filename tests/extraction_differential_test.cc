// The extraction core against libarchive, archive by archive: every archive
// of the fuzz corpus and the demo CD, and generated ones of every form. On
// each, either both give the same files with the same bytes (and the same
// folders), or the core refuses it for the reason the case expects, having
// written nothing when the refusal comes from the central directory.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale.h>
#include <map>
#include <set>

#include "platform/programs/reredodi_test_machine.h"
#include "platform/programs/zip_entry_rules.h"
#include "platform/programs/zip_extractor.h"
#include "platform/programs/zip_format.h"
#include "tests/support/zip_maker.h"

namespace qov {
namespace {

using testing::make_zip;
using testing::read_all;
using testing::TempFolder;
using testing::write_all;
using testing::ZipItem;
namespace fs = std::filesystem;

// Paths are folded: the extraction writes as Windows does, where DADOS\x
// and dados\y are in one folder, and libarchive writes as POSIX does.
struct Files {
  // std::map and std::set compare equal whatever order entries were inserted in, so EXPECT_EQ
  // compares contents only.
  std::map<std::string, std::string> files; // folded path with "/" -> bytes
  // On the libarchive side this also holds every parent implied by a file's path; on disk it holds
  // every directory the walk meets.
  std::set<std::string> folders;
};

// The path as both readers mean it: "/" and "\" separate, "." and empty
// parts are dropped.
std::string normal_path(const std::string& name) {
  // The loop runs one step past the end so the last part is flushed; "./a\\\\b/." yields parts
  // ".", "a", "", "b", "." and the result "a/b".
  std::string out, part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') {
      part += name[i];
      continue;
    }
    if (!part.empty() && part != ".") {
      if (!out.empty())
        out += '/';
      out += part;
    }
    part.clear();
  }
  return out;
}

// Inserts each prefix ending before a '/': "a/b/c.txt" adds "a" and "a/b". The disk walk sees
// every parent folder even when the archive lists no folder entries.
void add_parents(Files& f, const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    f.folders.insert(path.substr(0, slash));
}

// What libarchive reads: nothing, with its error, when it fails anywhere
// (a CRC mismatch included).
std::optional<Files> libarchive_files(const fs::path& zip, std::string* error) {
  // libarchive converts names to the locale's character set: UTF-8 here.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  // The thread's previous locale is restored only after the archive is freed, and the UTF-8 locale
  // is freed last.
  locale_t before = uselocale(utf8);
  archive* a = archive_read_new();
  archive_read_support_format_zip_seekable(a);
  // Names without the UTF-8 flag are read as code page 437. The fallback to the raw pathname
  // covers entries whose conversion yields null.
  archive_read_set_options(a, "zip:hdrcharset=CP437");
  std::optional<Files> out;
  if (archive_read_open_filename(a, zip.c_str(), 65536) == ARCHIVE_OK) {
    Files f;
    archive_entry* e = nullptr;
    int r;
    // The loop ends on ARCHIVE_EOF at the end of the archive or on any other result. Only EOF
    // counts as success, so a warning also leaves the result empty.
    while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
      const char* utf8 = archive_entry_pathname_utf8(e);
      std::string path = fold_name(normal_path(utf8 != nullptr ? utf8 : archive_entry_pathname(e)));
      add_parents(f, path);
      if (archive_entry_filetype(e) == AE_IFDIR) {
        f.folders.insert(path);
        continue;
      }
      std::string data;
      char buffer[65536];
      la_ssize_t n;
      while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<size_t>(n));
      // A negative read is a data error such as a CRC mismatch; forcing ARCHIVE_FATAL keeps the
      // whole archive from counting as read.
      if (n < 0) {
        r = ARCHIVE_FATAL;
        break;
      }
      // A later entry with the same folded path replaces an earlier one.
      f.files[path] = data;
    }
    if (r == ARCHIVE_EOF)
      out = std::move(f);
  }
  if (!out)
    *error = archive_error_string(a) != nullptr ? archive_error_string(a) : "failed";
  // Freed whether or not the open succeeded, after the error string has been copied.
  archive_read_free(a);
  uselocale(before);
  freelocale(utf8);
  return out;
}

Files files_below(const fs::path& root) {
  Files f;
  // A refused archive may leave no destination folder, which yields empty Files.
  if (!fs::exists(root))
    return f;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Disk names are folded the same way as libarchive's, so both sides compare under one folding.
    std::string path = fold_name(fs::relative(e.path(), root).generic_string());
    if (e.is_directory())
      f.folders.insert(path);
    else
      f.files[path] = read_all(e.path());
  }
  return f;
}

// The defaults expect a clean extraction; a refusal case sets the code and a fragment of the
// reason.
struct Expected {
  int32_t code = kExtractOk;
  std::string reason;          // a part of the core's reason
  bool nothing_written = true; // refused from the central directory
};

// Runs both readers on one archive and checks the expectation.
void compare(const fs::path& zip, const Expected& expected) {
  SCOPED_TRACE(zip.filename().string());
  TempFolder out;
  fs::path dest = out.path() / "dest";
  // The core runs first; libarchive's verdict is only diagnostic text unless the core succeeds.
  ExtractOutcome ours = extract_zip(zip.string(), dest.string());
  std::string oracle_error;
  std::optional<Files> oracle = libarchive_files(zip, &oracle_error);
  // A failed ASSERT returns from compare only, so the calling loop goes on to the next archive.
  ASSERT_EQ(ours.code, expected.code)
      << ours.reason << " (libarchive: " << (oracle ? "reads it" : oracle_error) << ")";
  if (ours.code == kExtractOk) {
    ASSERT_TRUE(oracle) << "libarchive: " << oracle_error;
    Files mine = files_below(dest);
    EXPECT_EQ(mine.files, oracle->files);
    EXPECT_EQ(mine.folders, oracle->folders);
    return;
  }
  // An empty expected reason matches any reason, because find("") returns 0.
  EXPECT_NE(ours.reason.find(expected.reason), std::string::npos) << ours.reason;
  if (expected.nothing_written) {
    EXPECT_FALSE(fs::exists(dest)) << ours.reason;
  }
  // Even after a late refusal, no file left below the destination may carry kOwnPrefix in its
  // path.
  for (const auto& [path, bytes] : files_below(dest).files)
    EXPECT_EQ(path.find(kOwnPrefix), std::string::npos) << "temporary file left: " << path;
}

TEST(ExtractionDifferential, TheFuzzCorpusAndTheDemoCd) {
  // Keyed by archive file name; any archive not listed here must extract exactly as libarchive
  // reads it.
  const std::map<std::string, Expected> refused = {
      {"backslash-dot-dot", {kExtractUnsafeArchive, "\"..\""}},
      {"dot-dot", {kExtractUnsafeArchive, "\"..\""}},
      {"device", {kExtractUnsafeArchive, "is a device, a fifo or a socket"}},
      {"drive", {kExtractUnsafeArchive, "drive letter"}},
      {"rooted", {kExtractUnsafeArchive, "starts at a root"}},
      {"symlink", {kExtractUnsafeArchive, "is a symbolic link"}},
      {"empty-directory-name.zip", {kExtractUnsafeArchive, "the name is empty"}},
  };
  std::vector<fs::path> archives;
  for (const char* folder : {"fuzz/corpus/extraction", "fuzz/regressions/extraction"})
    for (const auto& e : fs::directory_iterator(fs::path(QOV_SOURCE_DIR) / folder))
      archives.push_back(e.path());
  for (const auto& e : fs::recursive_directory_iterator(QOV_DEMO_CD)) {
    std::string ext = e.path().extension().string();
    // extension() includes the dot, so this picks names like "qov600_2.in@" and "qovexemf.ex@".
    if (ext.size() == 4 && ext.back() == '@')
      archives.push_back(e.path());
  }
  // Guards against missing folders letting the test pass on no archives.
  ASSERT_GT(archives.size(), 30u);
  for (const fs::path& zip : archives) {
    auto it = refused.find(zip.filename().string());
    compare(zip, it != refused.end() ? it->second : Expected{});
  }
}

// Builds CRLF lines until the size is reached, then cuts to exactly size bytes, possibly mid-line;
// seed 1 starts with "linha 7919 dados\r\n", and size 0 gives "".
std::string text(size_t size, int seed) {
  std::string s;
  while (s.size() < size)
    s += "linha " + std::to_string(seed++ * 7919 % 100000) + " dados\r\n";
  s.resize(size);
  return s;
}

TEST(ExtractionDifferential, GeneratedArchivesOfEveryForm) {
  // Unix mode 0100644 (regular file, rw-r--r--) in the upper half of the external attributes.
  constexpr uint32_t kFile = 0100644u << 16;
  std::vector<ZipItem> deep;
  std::string path;
  for (int i = 0; i < 40; ++i) {
    path += "nivel" + std::to_string(i) + "/";
    deep.push_back({path + "f.txt", text(100 + i, i)});
  }
  std::vector<ZipItem> wide;
  // Spreads 500 files over 13 folders named with backslashes, alternating the third ZipItem field.
  // Sizes are i * 97 % 20000, so i = 0 is an empty file.
  for (int i = 0; i < 500; ++i)
    wide.push_back({"d" + std::to_string(i % 13) + "\\f" + std::to_string(i) + ".dat",
                    text(i * 97 % 20000, i), i % 2 == 0});
  struct Case {
    const char* label;
    std::vector<ZipItem> items;
    bool zip64_end = false;
    Expected expected = {};
  };
  // Cases without an Expected must match libarchive. The fifo's mode carries type bits 0010000.
  // The Windows link has made-by host 0 (MS-DOS) and attributes 0x410, a directory that is a
  // reparse point.
  const Case cases[] = {
      {"stored", {{"a.txt", text(5000, 1), false}, {"b/c.txt", text(70000, 2), false}}},
      {"deflated", {{"a.txt", text(5000, 1)}, {"b/c.txt", text(3 << 20, 2)}}},
      {"data descriptors",
       {{"a.txt", text(5000, 1), true, 0x031e, kFile, 0, true},
        {"b.txt", text(9000, 3), false, 0x031e, kFile, 0, true}}},
      {"ZIP64",
       {{"a.txt", text(5000, 1), true, 0x031e, kFile, 0, false, true},
        {"b.txt", text(9000, 3), false, 0x031e, kFile, 0, true, true}},
       true},
      {"empty files and folders",
       {{"vazio.txt", "", false},
        {"pasta/", "", false},
        {"pasta/sub/", "", false},
        {"outra/vazio", ""}}},
      {"a deep tree", deep},
      {"many files in folders written with backslashes", wide},
      {"names in code page 437", {{"caf\x82/Rela\x87\xc6o.txt", "cp437"}}},
      {"names with the UTF-8 flag",
       {{"Mo\xc3\xa7"
         "ambique/\xc3\x81gua.txt",
         "utf-8", true, 0x031e, kFile, kFlagUtf8Name}}},
      {"two names that are one without regard to case",
       {{"LEIA.TXT", "a"}, {"leia.txt", "b"}},
       false,
       {kExtractUnsafeArchive, "name one file"}},
      {"a device name",
       {{"ok.txt", "a"}, {"dados/aux.dat", "b"}},
       false,
       {kExtractUnsafeArchive, "names a device"}},
      {"a trailing dot",
       {{"ok.txt", "a"}, {"dados./x", "b"}},
       false,
       {kExtractUnsafeArchive, "ends with a dot or a space"}},
      {"a character Windows forbids",
       {{"ok.txt", "a"}, {"que?.txt", "b"}},
       false,
       {kExtractUnsafeArchive, "does not allow"}},
      {"a fifo",
       {{"ok.txt", "a"}, {"fifo", "", false, 0x031e, 0010644u << 16}},
       false,
       {kExtractUnsafeArchive, "a fifo"}},
      {"a Windows link",
       {{"ok.txt", "a"}, {"juncao", "", false, 0x0014, 0x410}},
       false,
       {kExtractUnsafeArchive, "reparse point"}},
  };
  TempFolder work;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own archive, named after its label, in one shared folder.
    fs::path zip = work.path() / (std::string(c.label) + ".zip");
    write_all(zip, make_zip(c.items, c.zip64_end));
    compare(zip, c.expected);
  }
}

TEST(ExtractionDifferential, ABadCrcAndTruncationsAtManyOffsets) {
  TempFolder work;
  std::string good = make_zip({{"a.txt", text(30000, 1)},
                               {"b/c.txt", text(40000, 2), false},
                               {"d.txt", text(20000, 3), true, 0x031e, 0100644u << 16, 0, true}});
  // A bit of the stored entry's data flipped: the sizes agree, the CRC not.
  std::string flipped = good;
  // The first "b/c.txt" is the local header's name, so skipping its 7 bytes reaches the stored
  // data, and 5000 more lands inside it. Stored sizes still agree, but the CRC does not.
  flipped[good.find("b/c.txt") + 7 + 5000] ^= 0x01;
  write_all(work.path() / "bad-crc.zip", flipped);
  std::string oracle_error;
  // Confirms the oracle also rejects a CRC mismatch, so both readers agree on the damage.
  EXPECT_FALSE(libarchive_files(work.path() / "bad-crc.zip", &oracle_error));
  // The damage shows only while writing data, so files may already exist and nothing_written is
  // false.
  compare(work.path() / "bad-crc.zip",
          {kExtractDamagedArchive, "CRC mismatch in \"b/c.txt\"", false});
  // The step is size / 47 + 1: a 9400-byte archive is cut at 0, 201, 402 … 9246. The whole archive
  // is never tried.
  for (size_t cut = 0; cut < good.size(); cut += good.size() / 47 + 1) {
    fs::path zip = work.path() / ("cut-" + std::to_string(cut) + ".zip");
    write_all(zip, good.substr(0, cut));
    // Every prefix, the empty one included, must be refused as damaged, for any reason and with
    // nothing written.
    compare(zip, {kExtractDamagedArchive, "", true});
  }
}

} // namespace
} // namespace qov
