// The extraction core with the POSIX write layer, on archives built byte by
// byte: the forms of the format, damage found while reading, links planted
// below the destination, and the way the archive is read.
#include "platform/programs/extraction_core.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "platform/programs/reredodi_test_machine.h"
#include "platform/programs/zip_extractor.h"
#include "tests/support/fault_machine.h"
#include "tests/support/progress_log.h"
#include "tests/support/zip_maker.h"

namespace qov {
namespace {

using testing::make_zip;
using testing::noise;
using testing::ProgressLog;
using testing::read_all;
using testing::TempFolder;
using testing::tree_of;
using testing::write_all;
using testing::ZipItem;
namespace fs = std::filesystem;

class ExtractionCoreTest : public ::testing::Test {
protected:
  fs::path archive() const { return temp_.path() / "archive.zip"; }
  fs::path dest() const { return temp_.path() / "dest"; }
  ExtractOutcome extract(const std::string& bytes) {
    write_all(archive(), bytes);
    return extract_zip(archive().string(), dest().string());
  }
  TempFolder temp_;
};

TEST_F(ExtractionCoreTest, ReadsEveryFormOfTheFormat) {
  std::string big = noise(3 << 20, 5); // several chunks
  struct Case {
    const char* label;
    std::vector<ZipItem> items;
    bool zip64_end = false;
  };
  std::vector<Case> cases = {
      {"stored and deflated", {{"a.txt", "alpha", false}, {"d/b.txt", std::string(9000, 'b')}}},
      {"data descriptors",
       {{"a.txt", "alpha", false, 0x031e, 0100644u << 16, 0, true},
        {"d/b.txt", std::string(9000, 'b'), true, 0x031e, 0100644u << 16, 0, true}}},
      {"ZIP64 entries and end record",
       {{"a.txt", "alpha", false, 0x031e, 0100644u << 16, 0, false, true},
        {"d/b.txt", std::string(9000, 'b'), true, 0x031e, 0100644u << 16, 0, true, true}},
       true},
      {"empty file and folders",
       {{"vazio.txt", "", false},
        {"pasta/", "", false},
        {"d/", "", false, 0x0014, 0x10},
        {"d/b.txt", std::string(9000, 'b')}}},
      {"large file in chunks", {{"big.bin", big, false}, {"big2.bin", big}}},
      // bsdtar names the folder it archives "./": the destination itself.
      {"bsdtar's ./ entries",
       {{"./", "", false}, {"./a/", "", false}, {"./a/b.txt", "bsdtar"}, {"./c.txt", "c"}}},
  };
  std::vector<ZipItem> many;
  for (int i = 0; i < 300; ++i)
    many.push_back(
        {"m/" + std::to_string(i % 7) + "/f" + std::to_string(i), noise(40000, i), i % 2 == 0});
  cases.push_back({"more data than the memory budget", many});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dest());
    ExtractOutcome out = extract(make_zip(c.items, c.zip64_end));
    ASSERT_EQ(out.code, kExtractOk) << out.reason;
    size_t files = 0;
    for (const ZipItem& item : c.items) {
      if (item.name.back() == '/' || item.external == 0x10) {
        EXPECT_TRUE(fs::is_directory(dest() / item.name)) << item.name;
        continue;
      }
      ++files;
      EXPECT_EQ(read_all(dest() / item.name), item.data) << item.name;
    }
    size_t found = 0;
    for (const auto& e : fs::recursive_directory_iterator(dest()))
      found += e.is_regular_file();
    EXPECT_EQ(found, files) << "no temporary file stays";
  }
}

// Text that compresses well: deflate then ends its streams with long
// matches, which inflate may still be copying when its output is full.
std::string low_entropy(size_t size, int seed) {
  std::string s;
  while (s.size() < size)
    s += "linha " + std::to_string(seed++ % 7) + " dados\r\n";
  s.resize(size);
  return s;
}

// The workers inflate into a 256 KiB buffer: an entry whose data fills it
// exactly, or ends just after it, needs inflate called again with no input
// left to give what it still holds.
TEST_F(ExtractionCoreTest, EntriesEndingAroundTheInflateBufferAtEveryLevel) {
  constexpr size_t kBuffer = 256u << 10;
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::vector<ZipItem> items;
    for (size_t k : {1, 2, 4})
      for (int delta : {-1, 0, 1, 2, 3, 130, 257, 258, 259}) {
        size_t size = k * kBuffer + delta;
        items.push_back({"f" + std::to_string(size), low_entropy(size, delta), true, 0x031e,
                         0100644u << 16, 0, false, false, level});
      }
    fs::remove_all(dest());
    ExtractOutcome out = extract(make_zip(items));
    ASSERT_EQ(out.code, kExtractOk) << out.reason;
    for (const ZipItem& item : items)
      ASSERT_TRUE(read_all(dest() / item.name) == item.data) << item.name;
  }
}

// Sets the little-endian value of `bytes` bytes at `at`.
std::string with_value(std::string zip, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    zip[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
  return zip;
}

TEST_F(ExtractionCoreTest, FindsTheEndRecordAndChecksTheDirectoryAgainstIt) {
  const std::vector<ZipItem> items = {
      {"a.txt", "alpha"}, {"d/b.txt", std::string(9000, 'b'), false}, {"c.txt", "gamma"}};
  const std::string good = make_zip(items);
  const size_t end = good.size() - 22;
  const uint32_t cd_size = static_cast<uint32_t>(end - testing::central_directory_offset(good));
  const std::string program = "MZ" + noise(70000, 9); // a self-extractor's program
  const std::string comment = with_value(good, end + 20, 7, 2) + "comment";
  struct Case {
    const char* label;
    std::string bytes;
    const char* reason; // nullptr: extracted
  };
  std::string not_shifted = program + good;
  not_shifted[program.size()] = 'X'; // the first local header
  std::string zip64 = make_zip(items, true);
  std::string bad_locator = zip64;
  bad_locator[zip64.size() - 22 - 20] = 'X';
  std::string left_over = good.substr(0, end) + "XXXXX" + good.substr(end);
  left_over = with_value(left_over, end + 5 + 12, cd_size + 5, 4);
  auto counted = [&](uint32_t n) {
    return with_value(with_value(good, end + 8, n, 2), end + 10, n, 2);
  };
  const Case cases[] = {
      {"a byte after the end record", good + "\n", nullptr},
      {"padded to 10,240-byte blocks", good + std::string(10240 - good.size() % 10240, '\0'),
       nullptr},
      {"a comment and bytes after it", comment + noise(3000, 4), nullptr},
      {"a program joined before it, offsets not adjusted", program + good, nullptr},
      {"the same with ZIP64 records", program + zip64, nullptr},
      {"counts fewer entries", counted(2), "holds more records than the 2 its end record counts"},
      {"counts no entry", counted(0), "holds more records than the 0 its end record counts"},
      {"counts more entries", counted(4), "the end record counts 4 entries"},
      {"directory size one short", with_value(good, end + 12, cd_size - 1, 4),
       "the central directory's size in the end record is wrong"},
      {"directory size one more", with_value(good, end + 12, cd_size + 1, 4),
       "the central directory's size in the end record is wrong"},
      {"bytes left in the directory", left_over,
       "records do not fill its size (5 bytes left over)"},
      {"a program before it, the entries not shifted alike", not_shifted,
       "the central directory lies 70002 bytes after where the end record says, but the entries "
       "are not shifted alike"},
      {"ZIP64 values and no locator", with_value(good, end + 16, 0xffffffff, 4),
       "no ZIP64 locator precedes it"},
      {"a ZIP64 locator with a bad signature", bad_locator, "no ZIP64 locator precedes it"},
      {"no end record", good.substr(0, end) + "PK\x05", "no end of central directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dest());
    ExtractOutcome out = extract(c.bytes);
    if (c.reason != nullptr) {
      EXPECT_EQ(out.code, kExtractDamagedArchive) << out.reason;
      EXPECT_NE(out.reason.find(c.reason), std::string::npos) << out.reason;
      EXPECT_FALSE(fs::exists(dest()));
      continue;
    }
    ASSERT_EQ(out.code, kExtractOk) << out.reason;
    for (const ZipItem& item : items)
      EXPECT_EQ(read_all(dest() / item.name), item.data) << item.name;
  }
}

TEST_F(ExtractionCoreTest, ReasonsShowEntryNamesEscaped) {
  struct Case {
    std::string name;
    bool bad_crc; // else the name itself is refused
    const char* shown;
  };
  const Case cases[] = {
      {std::string("keep\0../x", 9), false, "\"keep\\x00../x\": holds a character"},
      {"a\x1b[2J\rREREDODI: ok", false, "\"a\\x1b[2J\\x0dREREDODI: ok\""},
      {"del\x7f\xc2\x9b[31m.txt", true, "CRC mismatch in \"del\\x7f\\xc2\\x9b[31m.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string zip = make_zip({{"ok.txt", "ok"}, {c.name, "data", false}});
    if (c.bad_crc)
      zip[zip.rfind("data")] = 'D';
    ExtractOutcome out = extract(zip);
    EXPECT_NE(out.code, kExtractOk);
    EXPECT_NE(out.reason.find(c.shown), std::string::npos) << out.reason;
    for (unsigned char ch : out.reason)
      EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << "a raw control character in " << out.reason;
  }
}

TEST_F(ExtractionCoreTest, OnlyARegularFileIsReadAsTheArchive) {
  fs::path fifo = temp_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(temp_.path() / "folder");
  for (const fs::path& p : {fs::path("/dev/zero"), fifo, temp_.path() / "folder"}) {
    SCOPED_TRACE(p.string());
    ExtractOutcome out = extract_zip(p.string(), dest().string());
    EXPECT_EQ(out.code, kExtractMissingArchive);
    EXPECT_EQ(out.reason, "missing archive: not a regular file");
  }
  EXPECT_EQ(extract_zip((temp_.path() / "none.zip").string(), dest().string()).reason,
            "missing archive: not found");
}

// Replaces the bytes at `at` (same length).
std::string patched(std::string zip, size_t at, const std::string& bytes) {
  zip.replace(at, bytes.size(), bytes);
  return zip;
}

TEST_F(ExtractionCoreTest, DamageFoundWhileReadingKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string body = noise(20000, 3);
  std::string good = make_zip({{"first.txt", "first", false}, {"file.txt", body}});
  size_t second = good.find("PK\x03\x04", 4);
  size_t cd = testing::central_directory_offset(good);
  // The central directory of `good` with the file's uncompressed size one
  // less: inflating gives more bytes than it says.
  std::string shorter = good;
  size_t record = shorter.find("PK\x01\x02", shorter.find("PK\x01\x02") + 4);
  shorter[record + 24] = static_cast<char>(shorter[record + 24] - 1);
  std::string bad_crc = good;
  bad_crc[record + 16] ^= 1;
  bad_crc[second + 14] ^= 1;
  std::string shorter_local = shorter;
  shorter_local[second + 22] = static_cast<char>(shorter_local[second + 22] - 1);
  struct Case {
    const char* label;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"the local header names another entry", patched(good, second + 30, "F"),
       "names another entry"},
      {"the local header gives another method", patched(good, second + 8, std::string("\0", 1)),
       "another method"},
      {"the local header gives another CRC", patched(good, second + 14, "XXXX"),
       "another CRC or size"},
      {"no local header where the directory says", patched(good, second, "XX"),
       "damaged local header"},
      {"compressed data changed", patched(good, second + 60, std::string(40, '\xff')), "file.txt"},
      {"inflates to more than its size", shorter_local, "more bytes than its size"},
      {"a CRC mismatch", bad_crc, "CRC mismatch in \"file.txt\""},
      {"truncated before the directory", good.substr(0, cd) + good.substr(cd + 10), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dest());
    write_all(dest() / "FILE.TXT", "the old file");
    ExtractOutcome out = extract(c.bytes);
    EXPECT_EQ(out.code, kExtractDamagedArchive) << out.reason;
    EXPECT_NE(out.reason.find(c.reason), std::string::npos) << out.reason;
    EXPECT_EQ(read_all(dest() / "FILE.TXT"), "the old file");
    for (const auto& e : fs::directory_iterator(dest()))
      EXPECT_EQ(e.path().filename().string().find(kOwnPrefix), std::string::npos);
  }
}

TEST_F(ExtractionCoreTest, AnUnsafeArchiveWritesNothingNotEvenTheDestination) {
  for (const char* bad : {"../x", "CON", "a/b.", "A.TXT"}) {
    SCOPED_TRACE(bad);
    ExtractOutcome out = extract(make_zip({{"a.txt", "a"}, {"dir/b.txt", "b"}, {bad, "evil"}}));
    EXPECT_EQ(out.code, kExtractUnsafeArchive) << out.reason;
    EXPECT_FALSE(fs::exists(dest()));
  }
}

TEST_F(ExtractionCoreTest, NeverWritesThroughALinkBelowTheDestination) {
  fs::path outside = temp_.path() / "outside";
  fs::create_directories(outside);
  write_all(outside / "secret.txt", "outside");
  struct Case {
    const char* label;
    std::function<void()> plant;
    const char* entry;
  };
  const Case cases[] = {
      {"a link to a folder on the way",
       [&] { fs::create_directory_symlink(outside, dest() / "saida"); }, "SAIDA/secret.txt"},
      {"a link deeper on the way",
       [&] {
         fs::create_directories(dest() / "a/b");
         fs::create_directory_symlink(outside, dest() / "a/b/c");
       },
       "A/B/C/secret.txt"},
      {"a link in place of the file",
       [&] { fs::create_symlink(outside / "secret.txt", dest() / "secret.txt"); }, "secret.txt"},
      {"a dangling link in place of the file",
       [&] { fs::create_symlink(outside / "none.txt", dest() / "none.txt"); }, "none.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dest());
    fs::create_directories(dest());
    c.plant();
    ExtractOutcome out = extract(make_zip({{c.entry, "planted"}}));
    EXPECT_EQ(out.code, kExtractWriteFailure) << out.reason;
    EXPECT_NE(out.reason.find("a file or link of that name is in the way"), std::string::npos)
        << out.reason;
    EXPECT_EQ(tree_of(outside), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(read_all(outside / "secret.txt"), "outside");
  }
  // The destination itself may be a link.
  fs::remove_all(dest());
  fs::create_directory_symlink(outside, dest());
  ASSERT_EQ(extract(make_zip({{"novo.txt", "through the destination"}})).code, kExtractOk);
  EXPECT_EQ(read_all(outside / "novo.txt"), "through the destination");
}

TEST_F(ExtractionCoreTest, ReplacesAReadOnlyFile) {
  write_all(dest() / "ro.txt", "old");
  fs::permissions(dest() / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(extract(make_zip({{"RO.TXT", "new"}})).code, kExtractOk);
  EXPECT_EQ(read_all(dest() / "ro.txt"), "new");
  EXPECT_EQ(tree_of(dest()), std::vector<std::string>{"ro.txt"});
}

// An archive in memory that records every read.
class RecordingArchive : public ArchiveFile {
public:
  explicit RecordingArchive(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read_at(uint64_t offset, std::span<uint8_t> data) override {
    reads.emplace_back(offset, data.size());
    if (offset > bytes_.size() || data.size() > bytes_.size() - offset)
      return false;
    std::memcpy(data.data(), bytes_.data() + offset, data.size());
    return true;
  }
  std::vector<std::pair<uint64_t, size_t>> reads;

private:
  std::string bytes_;
};

TEST_F(ExtractionCoreTest, ReadsEveryByteOnceAndTheEntriesInOrder) {
  std::vector<ZipItem> items;
  for (int i = 0; i < 400; ++i)
    items.push_back({"d" + std::to_string(i % 9) + "/f" + std::to_string(i), noise(30000 + i, i),
                     i % 3 != 0, 0x031e, 0100644u << 16, 0, i % 5 == 0});
  std::string zip = make_zip(items);
  ASSERT_GT(testing::central_directory_offset(zip), 8u << 20);
  RecordingArchive file(zip);
  auto target = host_target(dest().string());
  ExtractOutcome out = extract_archive(file, *target, nullptr, "x");
  ASSERT_EQ(out.code, kExtractOk) << out.reason;
  uint64_t total = 0;
  size_t backward = 0;
  uint64_t last_end = 0;
  for (size_t i = 0; i < file.reads.size(); ++i) {
    total += file.reads[i].second;
    backward += i > 0 && file.reads[i].first < last_end;
    last_end = file.reads[i].first + file.reads[i].second;
  }
  EXPECT_EQ(total, zip.size()) << "every byte read once";
  // The end (with the directory) first, then back to the start once.
  EXPECT_LE(backward, 2u);
}

// A write layer that writes nothing: the core's own cost, alone.
class NullTarget : public ExtractionTarget {
public:
  class NullPlacement : public FilePlacement {
  public:
    bool open(std::string*) override { return true; }
    bool write(std::span<const uint8_t>, std::string*) override { return true; }
    bool finish(const EntryTime&, std::string*) override { return true; }
  };
  bool open_destination(std::string*) override { return true; }
  void unmake_destination() override {}
  Found find(FolderId, const std::string&, std::string*) override { return Found::kNothing; }
  bool open_folder(FolderId, const std::string&, FolderId* id, std::string*) override {
    *id = ++folders;
    return true;
  }
  bool create_folder(FolderId, const std::string&, FolderId* id, std::string*) override {
    *id = ++folders;
    return true;
  }
  std::unique_ptr<FilePlacement> write_file(FolderId, const std::string&,
                                            const std::string&) override {
    return std::make_unique<NullPlacement>();
  }
  bool exists(FolderId, const std::string&) override { return false; }
  bool rename(FolderId, const std::string&, const std::string&, std::string*) override {
    return true;
  }
  bool remove_file(FolderId, const std::string&) override { return true; }
  bool remove_folder(FolderId, const std::string&) override { return true; }
  bool in_use(FolderId, const std::string&) override { return false; }
  bool checksum(FolderId, const std::string&, uint64_t*, uint32_t*) override { return false; }
  void remove_leftovers(FolderId) override {}
  bool free_space(uint64_t* bytes, std::string* volume) override {
    *bytes = UINT64_MAX;
    *volume = "null";
    return true;
  }
  bool start_journal(const std::string&, std::string*) override { return true; }
  bool add_to_journal(const std::string&, std::string*) override { return true; }
  bool flush(std::string*) override { return true; }
  bool read_journal(std::string*) override { return false; }
  void remove_journal() override {}
  size_t folders = 0;
};

// Runs `work` in a child process. Its result and the child's peak memory
// growth in MiB, or nothing when it has not ended within `seconds` (the
// child is then killed).
std::optional<std::pair<int, long>> bounded(int seconds, const std::function<int()>& work) {
  int fds[2];
  if (::pipe(fds) != 0)
    return std::nullopt;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
    long before = 0, peak = 0;
    auto kib = [](const char* field) {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
          return std::stol(line.substr(std::strlen(field)));
      return 0L;
    };
    before = kib("VmRSS:");
    int result = work();
    peak = kib("VmHWM:");
    long report[2] = {result, (peak - before) / 1024};
    (void)!::write(fds[1], report, sizeof report);
    ::_exit(0);
  }
  ::close(fds[1]);
  pollfd p = {fds[0], POLLIN, 0};
  std::optional<std::pair<int, long>> out;
  long report[2];
  if (::poll(&p, 1, seconds * 1000) == 1 && ::read(fds[0], report, sizeof report) == sizeof report)
    out = std::make_pair(static_cast<int>(report[0]), report[1]);
  else
    ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  return out;
}

// Names of thousands of folders: the checks and the folders cost memory and
// time by the names' length, not its square (24 names of 16,380 folders
// once took gigabytes and minutes).
TEST_F(ExtractionCoreTest, DeepNamesTakeTimeAndMemoryByTheirLength) {
  constexpr int kNames = 24, kDepth = 16380;
  std::string folders;
  for (int d = 0; d < kDepth; ++d)
    folders += "a/";
  std::vector<ZipItem> items;
  for (int i = 0; i < kNames; ++i)
    items.push_back({"r" + std::to_string(i) + "/" + folders + "f", "deep", false});
  const std::string zip = make_zip(items);
  auto run = [&](const std::string& bytes) {
    NullTarget target;
    RecordingArchive file(bytes);
    ExtractOutcome out = extract_archive(file, target, nullptr, "deep");
    return out.code;
  };
  auto extracted = bounded(30, [&] { return run(zip); });
  ASSERT_TRUE(extracted) << "more than 30 seconds";
  EXPECT_EQ(extracted->first, kExtractOk);
  EXPECT_LT(extracted->second, 300) << "MiB";
  RecordProperty("peak_growth_mib", static_cast<int>(extracted->second));
  // Two names that are one, after all the deep ones: the whole archive's
  // name check.
  items.push_back({"Z", "z"});
  items.push_back({"z", "z"});
  auto colliding = bounded(30, [&] { return run(make_zip(items)); });
  ASSERT_TRUE(colliding) << "more than 30 seconds";
  EXPECT_EQ(colliding->first, kExtractUnsafeArchive);
  EXPECT_LT(colliding->second, 300) << "MiB";
  // One folder more than the longest path Windows allows.
  std::string longest = "r/" + folders + "a/bcd";
  ASSERT_EQ(longest.size(), 32767u);
  EXPECT_EQ(run(make_zip({{longest, "x"}})), kExtractOk);
  ExtractOutcome out = extract(make_zip({{longest + "d", "x"}}));
  EXPECT_EQ(out.code, kExtractUnsafeArchive);
  EXPECT_NE(out.reason.find("name too long"), std::string::npos) << out.reason;
}

// Every file and folder below a folder: its bytes (folders: "/"), mode and
// time of last change.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder))
    return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    std::string what = e.is_directory() ? "/" : read_all(e.path());
    out[fs::relative(e.path(), folder).string()] =
        what + "|" + std::to_string(st.st_mode) + "|" +
        (e.is_directory()
             ? ""
             : std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
  }
  return out;
}

// An update over an installation: some files of the archive already there
// (some of them read-only), the rest new, in new folders too.
struct Update {
  std::vector<ZipItem> items;
  void install_old(const fs::path& dest) const {
    for (size_t i = 0; i < items.size(); i += 2) {
      write_all(dest / items[i].name, "old " + items[i].name);
      if (i % 6 == 0)
        fs::permissions(dest / items[i].name, fs::perms::owner_read);
    }
    write_all(dest / "mine.txt", "not the archive's");
  }
};

Update an_update(int files) {
  Update u;
  for (int i = 0; i < files; ++i) {
    std::string folder = i % 3 == 0 ? "" : i % 3 == 1 ? "novo/" : "velho/";
    u.items.push_back(
        {folder + "f" + std::to_string(100 + i), noise(20000 + i * 3000, i), i % 2 == 0});
  }
  return u;
}

// Flips the CRC of the entry in its local header and the directory.
void bad_crc(std::string& zip, const std::string& name) {
  for (size_t at = zip.find(name); at != std::string::npos; at = zip.find(name, at + 1)) {
    bool central = zip.compare(at - 46, 4, "PK\x01\x02") == 0;
    zip[at - (central ? 46 : 30) + (central ? 16 : 14)] ^= 1;
  }
}

// Whatever fails and whatever the threads' timing, a failed extraction
// leaves the destination as it was: the old files with their bytes, modes
// and times, no new file or folder, nothing of our own.
TEST_F(ExtractionCoreTest, AFailureLeavesTheDestinationAsItWas) {
  Update u = an_update(40);
  std::string good = make_zip(u.items);
  std::string crc_25 = good, crc_last = good;
  bad_crc(crc_25, "novo/f125");
  bad_crc(crc_last, "f139");
  struct Case {
    const char* label;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"a bad CRC in the middle", crc_25, "CRC mismatch in \"novo/f125\""},
      {"a bad CRC in the last entry", crc_last, "CRC mismatch in \"f139\""},
      {"truncated in the last entry's data",
       good.substr(0, testing::central_directory_offset(good) - 100) +
           good.substr(testing::central_directory_offset(good)),
       ""},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(c.label) + ", round " + std::to_string(round));
      fs::remove_all(dest());
      fs::create_directories(dest() / "velho");
      u.install_old(dest());
      auto before = snapshot(dest());
      ExtractOutcome out = extract(c.bytes);
      EXPECT_EQ(out.code, kExtractDamagedArchive) << out.reason;
      EXPECT_NE(out.reason.find(c.reason), std::string::npos) << out.reason;
      EXPECT_EQ(snapshot(dest()), before);
    }
  }
  // Into a folder that did not exist: nothing is left, the folder neither.
  fs::remove_all(dest());
  EXPECT_EQ(extract(crc_last).code, kExtractDamagedArchive);
  EXPECT_FALSE(fs::exists(dest()));
  // And the good archive replaces every file, the read-only ones too.
  fs::create_directories(dest() / "velho");
  u.install_old(dest());
  ASSERT_EQ(extract(good).code, kExtractOk);
  for (const ZipItem& item : u.items)
    EXPECT_EQ(read_all(dest() / item.name), item.data) << item.name;
  EXPECT_EQ(tree_of(dest()).size(), u.items.size() + 3); // mine.txt, novo, velho
}

// Sets or clears the immutable mark of a file (ext4 and others): nothing,
// root included, can rename or remove it. False when the file system or the
// process cannot.
bool set_immutable(const fs::path& file, bool on) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0)
    ::close(fd);
  return ok;
}

// A file in the middle of the archive that cannot be replaced: the files
// before it, already put in place, are moved back.
TEST_F(ExtractionCoreTest, AFileThatCannotBeReplacedUndoesThePlacement) {
  Update u = an_update(40);
  fs::create_directories(dest() / "velho");
  u.install_old(dest());
  const fs::path fixed = dest() / "velho/f108";
  if (!set_immutable(fixed, true))
    GTEST_SKIP() << "no immutable files here (file system, or not root)";
  auto before = snapshot(dest());
  ExtractOutcome out = extract(make_zip(u.items));
  set_immutable(fixed, false);
  EXPECT_EQ(out.code, kExtractWriteFailure);
  EXPECT_EQ(out.reason, "write failure: cannot replace f108: Operation not permitted");
  EXPECT_EQ(snapshot(dest()), before);
}

// An archive in memory whose reads fail from an offset on, as a CD that
// cannot be read there.
class FailingArchive : public ArchiveFile {
public:
  FailingArchive(std::string bytes, uint64_t fail_from)
      : bytes_(std::move(bytes)), fail_from_(fail_from) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read_at(uint64_t offset, std::span<uint8_t> data) override {
    if (offset + data.size() > fail_from_ && offset < fail_from_ + 1000)
      return false;
    std::memcpy(data.data(), bytes_.data() + offset, data.size());
    return true;
  }

private:
  std::string bytes_;
  uint64_t fail_from_;
};

TEST_F(ExtractionCoreTest, AReadErrorInTheMiddleChangesNothing) {
  Update u = an_update(40);
  std::string zip = make_zip(u.items);
  fs::create_directories(dest() / "velho");
  u.install_old(dest());
  auto before = snapshot(dest());
  FailingArchive file(zip, zip.size() / 2);
  auto target = host_target(dest().string());
  ExtractOutcome out = extract_archive(file, *target, nullptr, "x");
  EXPECT_EQ(out.code, kExtractDamagedArchive) << out.reason;
  EXPECT_NE(out.reason.find("cannot read"), std::string::npos) << out.reason;
  EXPECT_EQ(snapshot(dest()), before);
}

TEST_F(ExtractionCoreTest, ProgressEndsOnlyAfterSuccess) {
  std::string good =
      make_zip({{"a.txt", std::string(5000, 'a')}, {"pasta/", "", false}, {"b.txt", "bb", false}});
  write_all(archive(), good);
  ProgressLog ok;
  ASSERT_EQ(extract_zip(archive().string(), dest().string(), &ok, "D:\\A.IN@").code, kExtractOk);
  EXPECT_EQ(ok.log, "begin D:\\A.IN@ 5002 2;end;");
  EXPECT_EQ(ok.last_bytes, 5002u);
  EXPECT_EQ(ok.last_files, 2u);

  std::string bad = good;
  bad[good.find("PK\x03\x04", 4) + 30] = 'X'; // the second local header's name
  write_all(archive(), bad);
  ProgressLog failed;
  EXPECT_EQ(extract_zip(archive().string(), dest().string(), &failed, "D:\\A.IN@").code,
            kExtractDamagedArchive);
  EXPECT_EQ(failed.log, "begin D:\\A.IN@ 5002 2;failure D:\\A.IN@ damaged archive;");
}

// A front end that answers the in-use question: gives up, or lets the
// files go and asks for a retry.
class InUseProgress : public ProgressLog {
public:
  std::function<bool()> answer;
  std::vector<std::vector<std::string>> asked;
  bool retry_in_use(const std::string& a, const std::vector<std::string>& names) override {
    log += "in use " + a + ";";
    asked.push_back(names);
    return answer();
  }
};

// A file held by another program (on POSIX: locked with flock) is found
// before anything changes. Without a person, or when the person gives up,
// the archive fails with nothing changed; a retry after the file is let go
// completes it.
TEST_F(ExtractionCoreTest, FilesInUseAreFoundBeforeAnythingChanges) {
  Update u = an_update(12);
  std::string zip = make_zip(u.items);
  write_all(archive(), zip);
  auto hold = [&](const std::string& name) {
    int fd = ::open((dest() / name).c_str(), O_RDONLY);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  };
  for (bool with_person : {false, true}) {
    SCOPED_TRACE(with_person ? "the person gives up" : "no person");
    fs::remove_all(dest());
    fs::create_directories(dest() / "velho");
    u.install_old(dest());
    int held[] = {hold("velho/f102"), hold("f106")};
    auto before = snapshot(dest());
    InUseProgress progress;
    progress.answer = [] { return false; };
    ExtractOutcome out =
        extract_zip(archive().string(), dest().string(), with_person ? &progress : nullptr, "A");
    EXPECT_EQ(out.code, kExtractWriteFailure);
    EXPECT_EQ(out.reason, "write failure: in use: \"velho/f102\" and 1 more");
    EXPECT_EQ(snapshot(dest()), before);
    if (with_person) {
      EXPECT_EQ(progress.asked, (std::vector<std::vector<std::string>>{{"velho/f102", "f106"}}));
      EXPECT_EQ(progress.log, "begin A 438000 12;in use A;failure A write failure;");
    }
    for (int fd : held)
      ::close(fd);
  }
  // "Retry" after the program has let the files go.
  fs::remove_all(dest());
  fs::create_directories(dest() / "velho");
  u.install_old(dest());
  int held = hold("f106");
  InUseProgress progress;
  progress.answer = [&] {
    if (progress.asked.size() == 2)
      ::close(held); // let go after the second question
    return true;
  };
  ExtractOutcome out = extract_zip(archive().string(), dest().string(), &progress, "A");
  ASSERT_EQ(out.code, kExtractOk) << out.reason;
  EXPECT_EQ(progress.asked.size(), 2u);
  for (const ZipItem& item : u.items)
    EXPECT_EQ(read_all(dest() / item.name), item.data) << item.name;
}

// Runs the extraction in a child process whose handles are limited to
// `handles`; its result code.
int extract_with_handles(const fs::path& zip, const fs::path& dest, rlim_t handles) {
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {handles, handles};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
      _exit(100);
    ExtractOutcome out = extract_zip(zip.string(), dest.string());
    if (out.code != kExtractOk)
      std::fprintf(stderr, "%s\n", out.reason.c_str());
    _exit(out.code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// The handles held stay bounded: not one per folder level, not one per
// complete file waiting for the rest of the archive.
TEST_F(ExtractionCoreTest, HandlesStayBoundedWhateverTheDepthAndTheFiles) {
  std::string deep;
  for (int i = 0; i < 1100; ++i)
    deep += "d/";
  std::vector<ZipItem> deep_items = {{deep + "fundo.txt", "at the bottom"},
                                     {"d/d/meio.txt", "in the middle", false},
                                     {deep + "outro.txt", "beside it"}};
  write_all(archive(), make_zip(deep_items));
  EXPECT_EQ(extract_with_handles(archive(), dest(), 256), kExtractOk);
  EXPECT_EQ(read_all(dest() / (deep + "fundo.txt")), "at the bottom");
  EXPECT_EQ(read_all(dest() / (deep + "outro.txt")), "beside it");

  // A large file first: the small ones after it are complete long before
  // it is, and all of them wait for the end of the archive.
  std::vector<ZipItem> many = {{"grande.bin", noise(4 << 20, 1), false}};
  for (int i = 0; i < 1000; ++i)
    many.push_back({"p" + std::to_string(i % 10) + "/f" + std::to_string(i), noise(100 + i, i)});
  write_all(archive(), make_zip(many));
  fs::remove_all(dest());
  EXPECT_EQ(extract_with_handles(archive(), dest(), 256), kExtractOk);
  for (const ZipItem& item : many)
    ASSERT_EQ(read_all(dest() / item.name), item.data) << item.name;
}

// A destination on a small file system: an update that cannot fit is
// refused before anything is written, with the room it needs; one that runs
// the file system full while writing (small files take whole pages) is
// undone. Either way the installation is as it was.
TEST_F(ExtractionCoreTest, AFullDiskChangesNothing) {
  std::optional<testing::Mount> volume;
  if (testing::Mount::available())
    volume.emplace(testing::Mount::tmpfs((temp_.path() / "vol").string(), 1 << 20));
  if (!volume || !volume->ok())
    GTEST_SKIP() << "no tmpfs can be mounted here (not root, or no mount namespace)";
  const fs::path installed = temp_.path() / "vol" / "QOV";
  for (int i = 0; i < 10; ++i)
    write_all(installed / ("f" + std::to_string(i)), "old " + std::to_string(i));
  auto before = snapshot(installed);

  std::vector<ZipItem> large = {{"f1", "new"}, {"grande.bin", noise(3 << 20, 2), false}};
  write_all(archive(), make_zip(large));
  ExtractOutcome out = extract_zip(archive().string(), installed.string());
  EXPECT_EQ(out.code, kExtractWriteFailure);
  EXPECT_EQ(out.reason.rfind("write failure: disk full: needs 4 MB, ", 0), 0u) << out.reason;
  EXPECT_NE(out.reason.find(" MB free on " + installed.string()), std::string::npos) << out.reason;
  EXPECT_EQ(snapshot(installed), before);

  std::vector<ZipItem> small;
  for (int i = 0; i < 400; ++i)
    small.push_back({"f" + std::to_string(i), noise(100, i)});
  write_all(archive(), make_zip(small));
  out = extract_zip(archive().string(), installed.string());
  EXPECT_EQ(out.code, kExtractWriteFailure);
  EXPECT_NE(out.reason.find("No space left on device"), std::string::npos) << out.reason;
  EXPECT_EQ(snapshot(installed), before);
}

// Start-up looks for interrupted extractions in C:\ and in the folders the
// registers record, in both record forms, each folder once.
TEST(ExtractionRecovery, DestinationsAreCAndTheRecordedFolders) {
  auto record = [](const std::string& folder) {
    std::string r = "06.000" + folder;
    r.resize(78, ' ');
    return r;
  };
  std::map<std::string, std::string> files = {
      {"c:\\qovexemf\\qovinst.dir", record("C:\\QOV\\EMPRESA") + "\r\n" + std::string(78, ' ') +
                                        "\r\n" + record("D:\\OUTRA PASTA") + "\r\n"},
      {"c:\\qovexerm\\qovinst.dir", record("\\\\SERVER\\QOV") + "\n" + record("C:\\QOV\\EMPRESA")},
  };
  auto read = [&](const std::string& name) -> std::optional<std::string> {
    auto found = files.find(name);
    if (found == files.end())
      return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(
      extraction_destinations(read),
      (std::vector<std::string>{"c:\\", "C:\\QOV\\EMPRESA", "D:\\OUTRA PASTA", "\\\\SERVER\\QOV"}));
  files.clear();
  EXPECT_EQ(extraction_destinations(read), std::vector<std::string>{"c:\\"});
}

} // namespace
} // namespace qov
