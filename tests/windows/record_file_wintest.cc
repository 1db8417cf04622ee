// The record-file service on Win32 files: statuses, the three ways of
// writing, and files that are not in record form.
#include "platform/records/record_file_service.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_byte_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "tests/windows/support/temp_folder.h"

namespace qov {
namespace {

using testing::TempFolder;
using Mode = RecordFile::OpenMode;

// Pads with spaces, copies at most kRecordSize − 2 bytes of text (longer text is cut), and ends
// the record with CR LF.
std::array<char, kRecordSize> record_of(const std::string& text) {
  std::array<char, kRecordSize> r;
  r.fill(' ');
  text.copy(r.data(), std::min(text.size(), kRecordSize - 2));
  r[78] = '\r';
  r[79] = '\n';
  return r;
}

std::string text_of(const std::array<char, kRecordSize>& r) {
  // Keeps every byte, including trailing spaces, CR LF and NULs, so EXPECT_EQ compares whole
  // records.
  return std::string(r.data(), kRecordSize);
}

TEST(WindowsRecordFile, WritesExtendsAndRewritesInPlace) {
  TempFolder dir;
  std::string name = dir / "qovinst.dir";
  WindowsByteFiles files;
  records::RecordFileService f(files);
  ASSERT_EQ(f.open(name, Mode::kOutput), RecordStatus::kDone);
  EXPECT_EQ(f.write(record_of("first")), RecordStatus::kDone);
  EXPECT_EQ(f.write(record_of("second")), RecordStatus::kDone);
  EXPECT_EQ(f.close(), RecordStatus::kDone);

  // Extend adds after the existing records instead of starting over, as the final byte check
  // shows.
  ASSERT_EQ(f.open(name, Mode::kExtend), RecordStatus::kDone);
  EXPECT_EQ(f.write(record_of("third")), RecordStatus::kDone);
  EXPECT_EQ(f.close(), RecordStatus::kDone);

  ASSERT_EQ(f.open(name, Mode::kUpdate), RecordStatus::kDone);
  std::array<char, kRecordSize> r;
  EXPECT_EQ(f.read_next(r), RecordStatus::kDone);
  EXPECT_EQ(f.read_next(r), RecordStatus::kDone);
  EXPECT_EQ(text_of(r), text_of(record_of("second")));
  // Rewrite replaces the record last read, the second one here, and reading then goes on with the
  // third.
  EXPECT_EQ(f.rewrite(record_of("SECOND")), RecordStatus::kDone);
  EXPECT_EQ(f.read_next(r), RecordStatus::kDone);
  EXPECT_EQ(text_of(r), text_of(record_of("third")));
  EXPECT_EQ(f.read_next(r), RecordStatus::kEndOfFile);
  EXPECT_EQ(f.close(), RecordStatus::kDone);

  // The file must be exactly three records long, byte for byte, with the rewritten record in
  // place.
  EXPECT_EQ(testing::read_file(name), text_of(record_of("first")) + text_of(record_of("SECOND")) +
                                          text_of(record_of("third")));
}

TEST(WindowsRecordFile, GivesTheStatusOfEachFailure) {
  TempFolder dir;
  std::string present = dir / "present.dir";
  testing::write_file(present, text_of(record_of("one")));
  std::array<char, kRecordSize> r;
  struct Case {
    const char* what;
    std::function<RecordStatus(RecordFile&)> step;
    RecordStatus status;
  };
  const Case cases[] = {
      {"input of a missing file",
       [&](RecordFile& f) { return f.open(dir / "none.dir", Mode::kInput); },
       RecordStatus::kNoFile},
      {"update of a missing file",
       [&](RecordFile& f) { return f.open(dir / "none.dir", Mode::kUpdate); },
       RecordStatus::kNoFile},
      {"extension of a missing file",
       [&](RecordFile& f) { return f.open(dir / "none.dir", Mode::kExtend); },
       RecordStatus::kNoFile},
      {"a folder of that name",
       [&](RecordFile& f) {
         // A folder with the name of the file must report kNoFile, not an error of access.
         CreateDirectoryW(wide_from_w1252(dir / "folder.dir").c_str(), nullptr);
         return f.open(dir / "folder.dir", Mode::kUpdate);
       },
       RecordStatus::kNoFile},
      {"a name that ends in a separator",
       [&](RecordFile& f) { return f.open(present + "\\", Mode::kInput); }, RecordStatus::kNoFile},
      {"a file another program holds without sharing",
       [&](RecordFile& f) {
         // Share mode 0 holds the file without sharing, so the update open must report kDenied.
         // The handle is closed afterwards so the final read of present works.
         HANDLE h = CreateFileW(wide_from_w1252(present).c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
         RecordStatus s = f.open(present, Mode::kUpdate);
         CloseHandle(h);
         return s;
       },
       RecordStatus::kDenied},
      {"a record without CR LF",
       [&](RecordFile& f) {
         // The open's status is ignored. A record filled with 'x' has no CR LF at its end, so
         // write refuses it.
         f.open(dir / "new.dir", Mode::kOutput);
         std::array<char, kRecordSize> bad;
         bad.fill('x');
         return f.write(bad);
       },
       RecordStatus::kNotARecord},
      {"output into a missing folder",
       [&](RecordFile& f) { return f.open(dir / "no\\such.dir", Mode::kOutput); },
       RecordStatus::kIoError},
      {"second open",
       [&](RecordFile& f) {
         f.open(present, Mode::kInput);
         // The first open succeeds, and only the second one on the same service reports
         // kAlreadyOpen.
         return f.open(present, Mode::kInput);
       },
       RecordStatus::kAlreadyOpen},
      {"close of a file not open", [&](RecordFile& f) { return f.close(); },
       RecordStatus::kNotOpen},
      {"rewrite without a read",
       [&](RecordFile& f) {
         f.open(present, Mode::kUpdate);
         // Even in update mode, rewrite needs a record read first.
         return f.rewrite(record_of("x"));
       },
       RecordStatus::kNoRecordRead},
      {"read of a file not open", [&](RecordFile& f) { return f.read_next(r); },
       RecordStatus::kNotForReading},
      {"read in output",
       [&](RecordFile& f) {
         f.open(dir / "new.dir", Mode::kOutput);
         return f.read_next(r);
       },
       RecordStatus::kNotForReading},
      {"write in input",
       [&](RecordFile& f) {
         f.open(present, Mode::kInput);
         return f.write(record_of("x"));
       },
       RecordStatus::kNotForWriting},
      {"rewrite in input",
       [&](RecordFile& f) {
         f.open(present, Mode::kInput);
         // This read succeeds, so what refuses the rewrite is the input mode, not a missing read.
         f.read_next(r);
         return f.rewrite(record_of("x"));
       },
       RecordStatus::kNotForRewriting},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh service, so a file one case leaves open cannot change the next case's
    // status.
    WindowsByteFiles files;
    records::RecordFileService f(files);
    EXPECT_EQ(c.step(f), c.status) << c.what;
  }
  // None of the cases, update opens and rewrite attempts included, altered the existing file.
  EXPECT_EQ(testing::read_file(present), text_of(record_of("one")));
}

TEST(WindowsRecordFile, ReadsAFileNotInRecordFormAsTextLines) {
  TempFolder dir;
  std::string name = dir / "qovinst.dir";
  // A blank line, a line too long, NUL bytes, a last line ending in a CR.
  std::string damaged = "06.000C:\\QOV\r\n\r\n\n" + std::string(90, 'L') + "\n" +
                        std::string("\0\0x", 3) + "\nlast\r";
  testing::write_file(name, damaged);

  WindowsByteFiles files;
  records::RecordFileService f(files);
  ASSERT_EQ(f.open(name, Mode::kInput), RecordStatus::kDone);
  std::array<char, kRecordSize> r;
  ASSERT_EQ(f.read_next(r), RecordStatus::kDone);
  // A line ending in CR LF becomes a record padded with spaces.
  EXPECT_EQ(text_of(r), text_of(record_of("06.000C:\\QOV")));
  ASSERT_EQ(f.read_next(r), RecordStatus::kDone);
  // Both blank lines are skipped, and the 90-character line is cut to its first 78 characters.
  EXPECT_EQ(text_of(r), text_of(record_of(std::string(78, 'L'))));
  ASSERT_EQ(f.read_next(r), RecordStatus::kDone);
  // NUL bytes are kept as data.
  EXPECT_EQ(text_of(r), text_of(record_of(std::string("\0\0x", 3))));
  ASSERT_EQ(f.read_next(r), RecordStatus::kDone);
  // The last line, ended by a lone CR, is still read as a line.
  EXPECT_EQ(text_of(r), text_of(record_of("last")));
  EXPECT_EQ(f.read_next(r), RecordStatus::kEndOfFile);
  // Reading again after end of file gives its own status.
  EXPECT_EQ(f.read_next(r), RecordStatus::kReadAfterEnd);
  f.close();
  EXPECT_EQ(testing::read_file(name), damaged) << "reading changes nothing";
}

TEST(WindowsRecordFile, ExtendingAFileNotInRecordFormRewritesItFirst) {
  TempFolder dir;
  std::string name = dir / "qovinst.dir";
  testing::write_file(name, "short line\n");
  WindowsByteFiles files;
  records::RecordFileService f(files);
  // Extending a file not in record form converts its existing line into a record before the new
  // one is added.
  ASSERT_EQ(f.open(name, Mode::kExtend), RecordStatus::kDone);
  EXPECT_EQ(f.write(record_of("added")), RecordStatus::kDone);
  f.close();
  EXPECT_EQ(testing::read_file(name),
            text_of(record_of("short line")) + text_of(record_of("added")));
  // No file with this added suffix is left beside the converted file.
  EXPECT_FALSE(testing::exists(name + ".qov-records"));
}

} // namespace
} // namespace qov
