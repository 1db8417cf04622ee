// The record-file policy over an in-memory disk that forgets, on a crash,
// every byte and folder entry not yet flushed: the statuses, the reading of
// damaged files, what reaches the disk before an operation returns, and what
// a full disk leaves.
#include "platform/records/record_file_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace qov::records {
namespace {

using Mode = RecordFile::OpenMode;

// One folder, C:\QOVEXEMF, of files that keep what was written and what of
// it was flushed.
struct MemoryDisk {
  // A file's contents: data is everything written so far, flushed is what its last flush kept.
  // Nodes are held by shared_ptr, so a file opened twice, or renamed, still refers to the one
  // node.
  struct Node {
    std::string data, flushed;
  };
  // entries is the folder as it stands and flushed_entries is the folder as of its last flush.
  // Both maps point at the same nodes, so a crash keeps a name only if the folder was flushed, and
  // keeps that file's bytes only if the file was flushed.
  std::map<std::string, std::shared_ptr<Node>> entries, flushed_entries;
  // npos means the disk has no limit. write_at takes from room only the bytes that grow a file, so
  // overwriting a record inside a file never uses room.
  std::size_t room = std::string::npos; // bytes the disk can still take

  // What the disk holds after a power cut: the flushed entries with their
  // flushed bytes.
  MemoryDisk crashed() const {
    // Each file that survives gets its flushed bytes as both data and flushed, and the new folder
    // counts as flushed, so crashing the result again changes nothing.
    MemoryDisk d;
    for (const auto& [name, node] : flushed_entries)
      d.entries[name] = std::make_shared<Node>(Node{node->flushed, node->flushed});
    d.flushed_entries = d.entries;
    return d;
  }
  // Sets a file as if it were already safely on the disk. Assigning the whole map also marks every
  // other current entry as flushed.
  void put(const std::string& name, const std::string& bytes) {
    entries[name] = std::make_shared<Node>(Node{bytes, bytes});
    flushed_entries = entries;
  }
  // "(none)" stands for a missing file, so the tests can tell it from an empty one, which gives
  // "".
  std::string bytes(const std::string& name) const {
    auto it = entries.find(name);
    return it == entries.end() ? "(none)" : it->second->data;
  }
};

class MemoryFile : public ByteFile {
public:
  MemoryFile(MemoryDisk& disk, std::shared_ptr<MemoryDisk::Node> node)
      : disk_(disk), node_(std::move(node)) {}
  FileError size(uint64_t* size) override {
    *size = node_->data.size();
    return FileError::kNone;
  }
  // An offset at or past the end reads 0 bytes. Near the end, string::copy returns fewer bytes
  // than asked for.
  FileError read_at(uint64_t offset, std::span<char> into, std::size_t* got) override {
    *got = offset >= node_->data.size()
               ? 0
               : node_->data.copy(into.data(), into.size(), static_cast<std::size_t>(offset));
    return FileError::kNone;
  }
  // Simulates a disk filling up. With room 50, writing 80 bytes at offset 80 of an 80-byte file
  // gives end 160, growth 80 and fits 80-30=50. The file grows to 130 bytes, room drops to 0 and
  // kOther is returned, so the partly written bytes stay on the disk for the service to cut back.
  FileError write_at(uint64_t offset, std::span<const char> bytes) override {
    std::string& data = node_->data;
    std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    std::size_t growth = end > data.size() ? end - data.size() : 0;
    std::size_t fits = bytes.size() - (growth > disk_.room ? growth - disk_.room : 0);
    if (data.size() < offset + fits)
      data.resize(static_cast<std::size_t>(offset) + fits);
    data.replace(static_cast<std::size_t>(offset), fits, bytes.data(), fits);
    if (fits < bytes.size()) {
      disk_.room = 0;
      return FileError::kOther;
    }
    // With unlimited room, growth > room never holds, so every byte fits and room stays npos.
    if (disk_.room != std::string::npos)
      disk_.room -= growth;
    return FileError::kNone;
  }
  // Shrinking a file gives no room back. A later test sets room again by hand.
  FileError truncate(uint64_t size) override {
    node_->data.resize(static_cast<std::size_t>(size));
    return FileError::kNone;
  }
  // Makes this file's bytes survive a crash. Its name survives only once the folder itself is
  // flushed.
  FileError flush() override {
    node_->flushed = node_->data;
    return FileError::kNone;
  }

private:
  MemoryDisk& disk_;
  std::shared_ptr<MemoryDisk::Node> node_;
};

class MemoryFolder : public ByteFolder {
public:
  explicit MemoryFolder(MemoryDisk& disk) : disk_(disk) {}
  // The access mode is ignored: any name present opens.
  FileError open(const std::string& name, Access, std::unique_ptr<ByteFile>* file) override {
    auto it = disk_.entries.find(name);
    if (it == disk_.entries.end())
      return FileError::kNotFound;
    *file = std::make_unique<MemoryFile>(disk_, it->second);
    return FileError::kNone;
  }
  // made is true only for a new name. An existing file is emptied in place, keeping its node, so
  // its old flushed bytes stay until the next flush.
  FileError create(const std::string& name, std::unique_ptr<ByteFile>* file, bool* made) override {
    auto& node = disk_.entries[name];
    *made = !node;
    if (!node)
      node = std::make_shared<MemoryDisk::Node>();
    node->data.clear();
    *file = std::make_unique<MemoryFile>(disk_, node);
    return FileError::kNone;
  }
  // The temporary name is fixed. The mending tests check that it is gone afterwards, because the
  // folder is left with just one entry.
  FileError create_temporary(const std::string& beside, std::unique_ptr<ByteFile>* file,
                             std::string* name) override {
    *name = beside + ".qov-records";
    bool made = false;
    return create(*name, file, &made);
  }
  // Moves the node to the new name without flushing the folder. at() throws when from is missing.
  FileError replace(const std::string& from, const std::string& to) override {
    disk_.entries[to] = disk_.entries.at(from);
    disk_.entries.erase(from);
    return FileError::kNone;
  }
  FileError remove(const std::string& name) override {
    disk_.entries.erase(name);
    return FileError::kNone;
  }
  FileError flush() override {
    disk_.flushed_entries = disk_.entries;
    return FileError::kNone;
  }

private:
  MemoryDisk& disk_;
};

class MemoryFiles : public ByteFileSystem {
public:
  explicit MemoryFiles(MemoryDisk& disk) : disk_(disk) {}
  // Only names starting with the lowercase prefix reach the single folder, and the leaf keeps its
  // case. Any other folder gives kNotFound, which the first test sees as 30 when opening for
  // output.
  FileError open_folder_of(const std::string& windows_name, std::unique_ptr<ByteFolder>* folder,
                           std::string* name) override {
    const std::string prefix = "c:/qovexemf/";
    if (windows_name.rfind(prefix, 0) != 0)
      return FileError::kNotFound;
    *folder = std::make_unique<MemoryFolder>(disk_);
    *name = windows_name.substr(prefix.size());
    return FileError::kNone;
  }

private:
  MemoryDisk& disk_;
};

// kName is the name the service is given, and kLeaf is the key the disk stores under it.
const std::string kName = "c:/qovexemf/qovinst.dir";
const std::string kLeaf = "qovinst.dir";

// record("") is 78 spaces followed by CR LF. Longer text is cut at 78.
std::string record(const std::string& text) {
  std::string r = text.substr(0, 78);
  r.resize(78, ' ');
  return r + "\r\n";
}

// r must hold at least 80 chars and must outlive the span.
std::span<const char, kRecordSize> bytes(const std::string& r) {
  return std::span<const char, kRecordSize>(r.data(), kRecordSize);
}

// The records an input reading gives, then the status that ended it.
std::vector<std::string> read_all(MemoryDisk& disk) {
  // Reading stops at the first status that is not 00, and that status is appended as two
  // characters. A whole file therefore ends in "10", while a failed open gives only its own code.
  MemoryFiles files(disk);
  RecordFileService f(files);
  std::vector<std::string> got;
  RecordStatus s = f.open(kName, Mode::kInput);
  char buffer[kRecordSize];
  while (s == RecordStatus::kDone && (s = f.read_next(buffer)) == RecordStatus::kDone)
    got.emplace_back(buffer, kRecordSize);
  got.emplace_back(status_code(s));
  f.close();
  return got;
}

TEST(RecordFileService, GivesAStatusForEveryOperation) {
  MemoryDisk disk;
  MemoryFiles files(disk);
  RecordFileService f(files);
  char buffer[kRecordSize];
  std::string a = record("06.000C:\\A"), bad = std::string(80, 'x');
  EXPECT_EQ(f.open(kName, Mode::kInput), RecordStatus::kNoFile);
  EXPECT_EQ(f.open(kName, Mode::kUpdate), RecordStatus::kNoFile);
  EXPECT_EQ(f.open(kName, Mode::kExtend), RecordStatus::kNoFile);
  // The folder does not match the disk's prefix, so output has no folder to create the file in.
  EXPECT_EQ(f.open("c:/qovexerm/qovinst.dir", Mode::kOutput), RecordStatus::kIoError);
  EXPECT_EQ(f.close(), RecordStatus::kNotOpen);
  EXPECT_EQ(f.read_next(buffer), RecordStatus::kNotForReading);

  EXPECT_EQ(f.open(kName, Mode::kOutput), RecordStatus::kDone);
  // The second open fails with 41 but leaves the output file open: the write after it succeeds.
  EXPECT_EQ(f.open(kName, Mode::kInput), RecordStatus::kAlreadyOpen);
  EXPECT_EQ(f.write(bytes(a)), RecordStatus::kDone);
  EXPECT_EQ(f.write(bytes(bad)), RecordStatus::kNotARecord);
  EXPECT_EQ(f.read_next(buffer), RecordStatus::kNotForReading);
  EXPECT_EQ(f.rewrite(bytes(a)), RecordStatus::kNotForRewriting);
  EXPECT_EQ(f.close(), RecordStatus::kDone);

  EXPECT_EQ(f.open(kName, Mode::kUpdate), RecordStatus::kDone);
  // Update starts with no record read, so rewrite is refused.
  EXPECT_EQ(f.rewrite(bytes(a)), RecordStatus::kNoRecordRead);
  EXPECT_EQ(f.write(bytes(a)), RecordStatus::kNotForWriting);
  EXPECT_EQ(f.read_next(buffer), RecordStatus::kDone);
  EXPECT_EQ(f.rewrite(bytes(bad)), RecordStatus::kNotARecord);
  EXPECT_EQ(f.rewrite(bytes(a)), RecordStatus::kDone);
  // A rewrite uses up the read before it, so a second rewrite needs another read.
  EXPECT_EQ(f.rewrite(bytes(a)), RecordStatus::kNoRecordRead);
  // The file holds one record, so the second read hits the end; any read after that is 46.
  EXPECT_EQ(f.read_next(buffer), RecordStatus::kEndOfFile);
  EXPECT_EQ(f.read_next(buffer), RecordStatus::kReadAfterEnd);
  EXPECT_EQ(f.close(), RecordStatus::kDone);
  // The rewrite put the same record over itself, so the file is still that one record.
  EXPECT_EQ(disk.bytes(kLeaf), a);
}

// Every kind of damage, read as records; opening for update then writes the
// file as exactly those records, and reading alone changes nothing.
TEST(RecordFileService, ReadsDamagedFilesAsLinesAndMendsThemBeforeWriting) {
  const std::string a = record("06.000C:\\A"), b = record("06.000C:\\B");
  const std::string nuls(78, '\0');
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> records;
  };
  // Files whose size is a multiple of 80 are still read as lines when a record lacks CR LF. The
  // 160 NULs become one cut line. In the 320-byte case, the x record runs into b up to b's LF, is
  // cut to 78 x's, and so b is lost.
  const Case cases[] = {
      {"an empty file", "", {}},
      {"whole records", a + b, {a, b}},
      {"a blank line between records", a + "\r\n" + b, {a, b}},
      {"blank LF lines", "\n" + a.substr(0, 78) + "\n\n\n" + b, {a, b}},
      {"LF line ends", "06.000C:\\A\n06.000C:\\B\n", {a, b}},
      {"a last record without CR LF", a + b.substr(0, 78), {a, b}},
      {"a CR that ends the file", a + b.substr(0, 79), {a, b}},
      {"a line longer than a record",
       std::string(100, 'L') + "\r\n" + a,
       {record(std::string(78, 'L')), a}},
      {"NUL bytes in a line",
       std::string("06\0\0x", 5) + "\n",
       {record(std::string("06\0\0x", 5))}},
      {"a file of NUL bytes, as a crash may leave it", std::string(160, '\0'), {record(nuls)}},
      {"records of 80 bytes, one without CR LF: its line runs into the next",
       a + std::string(80, 'x') + b + a,
       {a, record(std::string(80, 'x')), a}},
      {"a line of spaces is a record", a + "   \n", {a, record("")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk;
    disk.put(kLeaf, c.file);
    std::vector<std::string> expected = c.records;
    expected.push_back("10");
    EXPECT_EQ(read_all(disk), expected);
    // This also holds for the damaged cases: reading leaves their bytes exactly as they were.
    EXPECT_EQ(disk.bytes(kLeaf), c.file) << "reading changes nothing";

    MemoryFiles files(disk);
    RecordFileService f(files);
    // Opening for update mends the file, and the close follows at once, so the bytes checked after
    // it are the mended file alone; an empty file stays empty.
    ASSERT_EQ(f.open(kName, Mode::kUpdate), RecordStatus::kDone);
    f.close();
    std::string mended;
    for (const std::string& r : c.records)
      mended += r;
    EXPECT_EQ(disk.bytes(kLeaf), mended);
    EXPECT_EQ(disk.entries.size(), 1u) << "no file left beside it";
  }
}

// After each operation that reports 00, a power cut leaves what it did: the
// bytes of every write and rewrite, a new file's folder entry, the mended
// form of a damaged file.
TEST(RecordFileService, WhatAnOperationReportsDoneSurvivesAPowerCut) {
  const std::string a = record("06.000C:\\A"), b = record("06.000C:\\B"), c = record("06.010C:\\C");
  MemoryDisk disk;
  MemoryFiles files(disk);
  RecordFileService f(files);
  // Crashes a copy of the disk and reads that copy, so the live disk and the open service go on
  // undisturbed.
  auto survives = [&](std::vector<std::string> expected) {
    MemoryDisk after = disk.crashed();
    expected.push_back("10");
    EXPECT_EQ(read_all(after), expected);
  };

  ASSERT_EQ(f.open(kName, Mode::kOutput), RecordStatus::kDone);
  // Reading gives "10" and not "35" only if opening for output flushed the folder entry.
  survives({});
  ASSERT_EQ(f.write(bytes(a)), RecordStatus::kDone);
  survives({a});
  ASSERT_EQ(f.write(bytes(b)), RecordStatus::kDone);
  survives({a, b});
  f.close();

  char buffer[kRecordSize];
  ASSERT_EQ(f.open(kName, Mode::kUpdate), RecordStatus::kDone);
  ASSERT_EQ(f.read_next(buffer), RecordStatus::kDone);
  ASSERT_EQ(f.rewrite(bytes(c)), RecordStatus::kDone);
  // The rewrite lands over the first record, so b stays second.
  survives({c, b});
  f.close();

  disk.put(kLeaf, "06.000C:\\A\n06.000C:\\B");
  ASSERT_EQ(f.open(kName, Mode::kExtend), RecordStatus::kDone);
  // Checked before any write: the mended form, its rename and the folder flush must already be on
  // the disk when the extend open returns.
  ASSERT_EQ(disk.crashed().bytes(kLeaf), a + b);
  ASSERT_EQ(f.write(bytes(c)), RecordStatus::kDone);
  survives({a, b, c});
  f.close();
}

// A disk that fills up: a write that does not fit is taken back whole, and a
// damaged file that cannot be mended stays as it was, with nothing beside it.
TEST(RecordFileService, AFullDiskLeavesWholeRecords) {
  const std::string a = record("06.000C:\\A"), b = record("06.000C:\\B");
  MemoryDisk disk;
  disk.put(kLeaf, a);
  // 50 bytes of room cannot take an 80-byte record, so the write partly lands and then fails.
  disk.room = 50;
  MemoryFiles files(disk);
  RecordFileService f(files);
  ASSERT_EQ(f.open(kName, Mode::kExtend), RecordStatus::kDone);
  EXPECT_EQ(f.write(bytes(b)), RecordStatus::kIoError);
  f.close();
  // The 50 bytes that landed were cut back to the old 80.
  EXPECT_EQ(disk.bytes(kLeaf), a);
  EXPECT_EQ(disk.crashed().bytes(kLeaf), a);

  const std::string damaged = "06.000C:\\A\n06.000C:\\B\n";
  disk.put(kLeaf, damaged);
  // Mending needs 160 bytes in the temporary file and only 100 fit, so the open fails with 30.
  disk.room = 100;
  EXPECT_EQ(f.open(kName, Mode::kUpdate), RecordStatus::kIoError);
  // The failed open leaves nothing open, so close reports 42.
  EXPECT_EQ(f.close(), RecordStatus::kNotOpen);
  EXPECT_EQ(disk.bytes(kLeaf), damaged);
  EXPECT_EQ(disk.entries.size(), 1u);
}

} // namespace
} // namespace qov::records
