// The record-file service on the machine's real files: names found without
// regard to case, a damaged register mended on the disk, and symbolic links
// in the register's folder never followed.
#include "platform/posix/posix_byte_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "platform/posix/posix_machine.h"
#include "tests/support/installer_run.h"

namespace qov {
namespace {
namespace fs = std::filesystem;
using Mode = RecordFile::OpenMode;

std::string record(const std::string& text) {
  std::string r = text;
  r.resize(78, ' ');
  return r + "\r\n";
}

std::span<const char, kRecordSize> bytes(const std::string& r) {
  return std::span<const char, kRecordSize>(r.data(), kRecordSize);
}

class PosixRecordFileTest : public ::testing::Test {
protected:
  PosixRecordFileTest() { m.make_folder("c/QOVEXEMF"); }

  // Every record an input reading gives, then the status that ended it.
  std::vector<std::string> read_all(const std::string& name) {
    std::unique_ptr<RecordFile> f = machine.new_record_file();
    std::vector<std::string> records;
    RecordStatus s = f->open(name, Mode::kInput);
    char buffer[kRecordSize];
    while (s == RecordStatus::kDone && (s = f->read_next(buffer)) == RecordStatus::kDone)
      records.emplace_back(buffer, kRecordSize);
    records.emplace_back(status_code(s));
    f->close();
    return records;
  }

  testing::TempMachine m;
  PosixMachine machine{posix::MachineMap::in_folder(m.root()), m.root()};
  const std::string name = "c:/qovexemf/qovinst.dir";
};

TEST_F(PosixRecordFileTest, RewritesInPlaceAndExtendsAtTheEnd) {
  std::string a = record("06.000C:\\A"), b = record("06.000C:\\B"), c = record("06.010C:\\C");
  std::string erased = record("");
  m.write_file("c/QOVEXEMF/QovInst.DIR", a + b);
  std::unique_ptr<RecordFile> f = machine.new_record_file();
  char buffer[kRecordSize];
  ASSERT_EQ(f->open(name, Mode::kUpdate), RecordStatus::kDone);
  ASSERT_EQ(f->read_next(buffer), RecordStatus::kDone);
  ASSERT_EQ(f->read_next(buffer), RecordStatus::kDone);
  EXPECT_EQ(std::string(buffer, kRecordSize), b);
  EXPECT_EQ(f->rewrite(bytes(erased)), RecordStatus::kDone);
  EXPECT_EQ(f->close(), RecordStatus::kDone);
  ASSERT_EQ(f->open(name, Mode::kExtend), RecordStatus::kDone);
  EXPECT_EQ(f->write(bytes(c)), RecordStatus::kDone);
  EXPECT_EQ(f->close(), RecordStatus::kDone);
  EXPECT_EQ(read_all(name), (std::vector<std::string>{a, erased, c, "10"}));
  EXPECT_EQ(m.read_file("c/QOVEXEMF/QovInst.DIR"), a + erased + c);
}

// The record form is written beside the damaged file and renamed over it:
// the file keeps its permissions and nothing else stays in the folder.
TEST_F(PosixRecordFileTest, MendsADamagedFileOnTheDisk) {
  m.write_file("c/QOVEXEMF/qovinst.dir", std::string(3 << 20, 'x') + "\n06.000C:\\LAST");
  ASSERT_EQ(chmod(m.host("c/QOVEXEMF/qovinst.dir").c_str(), 0640), 0);
  std::unique_ptr<RecordFile> f = machine.new_record_file();
  ASSERT_EQ(f->open(name, Mode::kExtend), RecordStatus::kDone);
  EXPECT_EQ(f->write(bytes(record("06.000C:\\ADDED"))), RecordStatus::kDone);
  EXPECT_EQ(f->close(), RecordStatus::kDone);
  EXPECT_EQ(m.read_file("c/QOVEXEMF/qovinst.dir"),
            record(std::string(78, 'x')) + record("06.000C:\\LAST") + record("06.000C:\\ADDED"));
  EXPECT_EQ(fs::status(m.host("c/QOVEXEMF/qovinst.dir")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(m.host("c/QOVEXEMF")))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"qovinst.dir"});
}

// A symbolic link planted as the register, or as its folder, sends no
// operation elsewhere: every opening gives 39, and the file the link points
// to is neither read nor changed. A link left where the mended file is
// written first is passed over.
TEST_F(PosixRecordFileTest, NeverFollowsALinkInTheRegistersFolder) {
  const std::string outside = m.make_folder("elsewhere") + "/system.dll";
  const std::string victim = record("06.000C:\\VICTIM");
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"the register a link to a file elsewhere",
       [&] { fs::create_symlink(outside, m.host("c/QOVEXEMF/qovinst.dir")); }},
      {"the register's folder a link to a folder elsewhere",
       [&] {
         fs::remove_all(m.host("c/QOVEXEMF"));
         fs::create_directory_symlink(m.host("elsewhere"), m.host("c/qovexemf"));
         fs::copy_file(outside, m.host("elsewhere/qovinst.dir"));
       }},
      {"a dangling link as the register",
       [&] { fs::create_symlink(m.host("elsewhere/none"), m.host("c/QOVEXEMF/qovinst.dir")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m.host("c"));
    fs::remove_all(m.host("elsewhere"));
    m.make_folder("c/QOVEXEMF");
    m.write_file("elsewhere/system.dll", victim);
    c.plant();
    for (Mode mode : {Mode::kInput, Mode::kUpdate, Mode::kExtend, Mode::kOutput}) {
      std::unique_ptr<RecordFile> f = machine.new_record_file();
      EXPECT_EQ(f->open(name, mode), RecordStatus::kLinkInTheWay) << static_cast<int>(mode);
      EXPECT_EQ(f->write(bytes(record("06.000C:\\NEW"))), RecordStatus::kNotForWriting);
    }
    EXPECT_EQ(m.read_file("elsewhere/system.dll"), victim);
    EXPECT_FALSE(m.exists("elsewhere/none"));
    if (m.exists("elsewhere/qovinst.dir")) {
      EXPECT_EQ(m.read_file("elsewhere/qovinst.dir"), victim);
    }
  }

  fs::remove_all(m.host("c"));
  m.make_folder("c/QOVEXEMF");
  m.write_file("c/QOVEXEMF/qovinst.dir", "06.000C:\\LF\n");
  fs::create_symlink(outside, m.host("c/QOVEXEMF/qovinst.dir.qov-records"));
  std::unique_ptr<RecordFile> f = machine.new_record_file();
  ASSERT_EQ(f->open(name, Mode::kExtend), RecordStatus::kDone);
  EXPECT_EQ(f->write(bytes(record("06.000C:\\NEW"))), RecordStatus::kDone);
  f->close();
  EXPECT_EQ(m.read_file("c/QOVEXEMF/qovinst.dir"),
            record("06.000C:\\LF") + record("06.000C:\\NEW"));
  EXPECT_EQ(m.read_file("elsewhere/system.dll"), victim);
}

// The drive's root may itself be a link (the machine map allows it); only
// what lies below it is held to have none.
TEST_F(PosixRecordFileTest, ADriveRootThatIsALinkStillWorks) {
  m.write_file("real-c/qovexemf/qovinst.dir", record("06.000C:\\A"));
  fs::remove_all(m.host("c"));
  fs::create_directory_symlink(m.host("real-c"), m.host("c"));
  EXPECT_EQ(read_all(name), (std::vector<std::string>{record("06.000C:\\A"), "10"}));
}

TEST_F(PosixRecordFileTest, ANameEndingInASeparatorIsNoFile) {
  m.write_file("c/QOVEXEMF/qovinst.dir", record("06.000C:\\A"));
  EXPECT_EQ(read_all("c:/qovexemf/qovinst.dir/"), std::vector<std::string>{"35"});
  std::unique_ptr<RecordFile> f = machine.new_record_file();
  EXPECT_EQ(f->open("c:/qovexemf/qovinst.dir\\", Mode::kOutput), RecordStatus::kIoError);
  EXPECT_EQ(m.read_file("c/QOVEXEMF/qovinst.dir"), record("06.000C:\\A"));
}

} // namespace
} // namespace qov
