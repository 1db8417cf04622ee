/*
 * Exercises PosixMachine over a TempMachine tree whose folders c, d and E stand for drives and
 * whose unc/server/share folders stand for shares. Each test builds a machine rooted in that tree
 * with a chosen start folder. It then checks Windows names against the host files the machine
 * resolves, creates, copies or describes. Tests add files through m and read the results back
 * through m.host, m.read_file and m.exists, so every expectation is about the real host tree.
 */
#include "platform/posix/posix_machine.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/environment.h"
#include "tests/support/installer_run.h"

namespace qov {
namespace {
namespace fs = std::filesystem;
using testing::TempMachine;

class PosixMachineTest : public ::testing::Test {
protected:
  // Every test starts with C: holding the 6-byte install record and an empty TEMP folder, D:
  // holding the setup program, and the share \\srv\qov holding one file; several tests count
  // folder entries against this layout.
  PosixMachineTest() {
    m.write_file("c/QOVEXEMF/qovinst.dir", "record");
    m.make_folder("c/TEMP");
    m.write_file("d/AUTORUN/BIN/setup.exe", "demo");
    m.write_file("unc/srv/qov/file.txt", "share");
  }
  // The machine sees the whole temporary tree, and its start folder is the host folder at the
  // given path below the tree's root.
  PosixMachine machine_in(const std::string& relative) {
    return PosixMachine(posix::MachineMap::in_folder(m.root()), m.host(relative));
  }
  // The temporary tree itself; each test's extra files and folders are made through it.
  TempMachine m;
};

TEST_F(PosixMachineTest, NamesTheStartFolderAsWindowsWould) {
  // E is an upper-case host folder and the share folder has a space, so the cases below cover both
  // a drive folder's case and a name with a space.
  m.make_folder("E/Dados");
  m.make_folder("unc/srv/qov/Sub Pasta");
  const std::pair<const char*, const char*> cases[] = {
      {"d/AUTORUN/BIN", "D:\\AUTORUN\\BIN"},
      {"d", "D:\\"},
      {"E/Dados", "E:\\Dados"},
      {"unc/srv/qov/Sub Pasta", "\\\\srv\\qov\\Sub Pasta"},
      {"", "C:\\"},
      {"unc", "C:\\"},
  };
  for (const auto& [start, expected] : cases)
    EXPECT_EQ(machine_in(start).current_folder(), expected) << start;
}

TEST_F(PosixMachineTest, ResolvesNamesRelativeToTheCurrentFolders) {
  PosixMachine machine = machine_in("c/TEMP");
  const std::string record = m.host("c/QOVEXEMF/qovinst.dir");
  const std::string setup = m.host("d/AUTORUN/BIN/setup.exe");
  // Traces against C:\TEMP: "..\QOVEXEMF" climbs out of TEMP, and ".." at a root stays there, so
  // "C:\..\..\QOVEXEMF" reaches the record. "C:qovinst.dir" looks in C:\TEMP and finds nothing.
  // "C:\..\d\..." stays on C:, where no d folder exists. Server and share names match without
  // regard to case.
  const std::pair<const char*, std::string> cases[] = {
      {"c:/qovexemf/qovinst.dir", record},
      {"C:\\QOVEXEMF\\QOVINST.DIR", record},
      {"\\qovexemf\\qovinst.dir", record},
      {"..\\QOVEXEMF\\qovinst.dir", record},
      {"C:\\..\\..\\QOVEXEMF\\.\\qovinst.dir", record},
      {"C:qovinst.dir", ""},
      {"D:autorun\\bin\\setup.exe", setup},
      {"C:\\..\\d\\AUTORUN\\BIN\\setup.exe", ""},
      {"\\\\SRV\\QOV\\..\\..\\file.txt", m.host("unc/srv/qov/file.txt")},
      {"\\\\srv\\other\\file.txt", ""},
      {"X:\\QOVEXEMF\\qovinst.dir", ""},
  };
  // existing gives the host path or nothing; value_or("") makes the cases that must not resolve
  // compare equal to "".
  for (const auto& [name, host] : cases)
    EXPECT_EQ(machine.existing(name).value_or(""), host) << name;
}

TEST_F(PosixMachineTest, KeepsAFolderPerDrive) {
  PosixMachine machine = machine_in("c/TEMP");
  // A drive-qualified change with mixed separators and lower case also makes D: current; the
  // folder is shown as spelled on disk.
  EXPECT_EQ(machine.change_folder("d:\\autorun/bin"), 0);
  EXPECT_EQ(machine.current_folder(), "D:\\AUTORUN\\BIN");
  // Returning to C: finds C:'s own remembered folder, TEMP, not the root.
  EXPECT_EQ(machine.set_drive('C'), 0);
  EXPECT_EQ(machine.current_folder(), "C:\\TEMP");
  // "D:setup.exe" is resolved from D:'s current folder, BIN, while the bare name is looked for in
  // C:\TEMP.
  EXPECT_TRUE(machine.file_info("D:setup.exe"));
  EXPECT_FALSE(machine.file_info("setup.exe"));
  EXPECT_EQ(machine.set_drive('D'), 0);
  EXPECT_TRUE(machine.file_info("setup.exe"));

  // Each failed change returns nonzero and leaves the current folder as it was, which the next two
  // checks confirm.
  EXPECT_NE(machine.set_drive('X'), 0);
  EXPECT_NE(machine.change_folder("C:\\MISSING"), 0);
  // A file cannot become the current folder.
  EXPECT_NE(machine.change_folder("C:\\QOVEXEMF\\qovinst.dir"), 0);
  EXPECT_EQ(machine.current_folder(), "D:\\AUTORUN\\BIN");
  EXPECT_EQ(machine.current_host_folder(), m.host("d/AUTORUN/BIN"));

  // A share can be current, and then "\file.txt" is taken from the share's root.
  EXPECT_EQ(machine.change_folder("\\\\srv\\qov"), 0);
  EXPECT_EQ(machine.current_folder(), "\\\\srv\\qov");
  EXPECT_TRUE(machine.file_info("\\file.txt"));
}

TEST_F(PosixMachineTest, NewNamesKeepTheCaseGivenBelowExistingFolders) {
  PosixMachine machine = machine_in("c/TEMP");
  // Parts that already exist take their on-disk case (QOVEXEMF), while the new parts keep the case
  // as written.
  EXPECT_EQ(machine.for_create("c:\\qovexemf\\Nova Pasta\\Novo.TXT").value_or(""),
            m.host("c/QOVEXEMF/Nova Pasta/Novo.TXT"));
  // An existing file is named as on disk, whatever case the caller used.
  EXPECT_EQ(machine.for_create("C:\\QOVEXEMF\\QOVINST.DIR").value_or(""),
            m.host("c/QOVEXEMF/qovinst.dir"));
  EXPECT_FALSE(machine.for_create("Q:\\x"));
  // The '|' character is refused in a new name.
  EXPECT_FALSE(machine.for_create("C:\\a|b"));
  // Only the c and d drive folders exist in this test, so the list is "CD".
  EXPECT_EQ(machine.drives(), "CD");
  m.make_folder("c/qov/b");
  m.make_folder("c/qov/A");
  m.write_file("c/qov/c.txt", "");
  // Only folders are listed, so c.txt is left out; the expected order puts A before b.
  EXPECT_EQ(machine.folders_in("C:\\QOV"), (std::vector<std::string>{"A", "b"}));
}

TEST_F(PosixMachineTest, FileInfoIsForExistingFilesOnly) {
  PosixMachine machine = machine_in("c/TEMP");
  m.write_file("c/empty.txt", "");
  std::optional<FileInfo> info = machine.file_info("C:\\QOVEXEMF\\QOVINST.DIR");
  ASSERT_TRUE(info);
  // The size is 6 because the fixture wrote "record".
  EXPECT_EQ(info->size, 6u);
  EXPECT_GE(info->year, 2020);
  // An empty file still yields info.
  EXPECT_TRUE(machine.file_info("c:\\empty.txt"));
  // A folder yields no file info.
  EXPECT_FALSE(machine.file_info("C:\\QOVEXEMF"));
  EXPECT_FALSE(machine.file_info("C:\\missing.txt"));
  EXPECT_FALSE(machine.file_info("Q:\\QOVEXEMF\\qovinst.dir"));
}

// As on Windows, a name with a separator after a file's name is not that
// file: neither found nor written, whereas a folder may be named so.
TEST_F(PosixMachineTest, ANameEndingInASeparatorIsNeverAFile) {
  PosixMachine machine = machine_in("c/TEMP");
  // The second name differs in case and uses '/'. The third ends in a separator and a space that
  // is dropped. The fourth ends in ".\" plus a separator. All must be taken as folders.
  for (const char* name : {"D:\\AUTORUN\\BIN\\setup.exe\\", "D:\\autorun\\bin\\SETUP.EXE/",
                           "D:\\AUTORUN\\BIN\\setup.exe\\ ", "D:\\AUTORUN\\BIN\\setup.exe\\.\\"}) {
    EXPECT_FALSE(machine.file_info(name)) << name;
    EXPECT_FALSE(machine.existing(name)) << name;
    EXPECT_FALSE(machine.for_create(name)) << name;
    // A copy to such a name fails even though a plain file of that name exists.
    EXPECT_NE(machine.copy_file("C:\\QOVEXEMF\\qovinst.dir", name), 0) << name;
  }
  // Without a trailing separator, "." names the file itself.
  EXPECT_TRUE(machine.file_info("D:\\AUTORUN\\BIN\\setup.exe\\."));
  // The missing X folder does not matter, because ".." cancels it before any lookup.
  EXPECT_TRUE(machine.file_info("D:\\AUTORUN\\BIN\\X\\..\\setup.exe"));
  EXPECT_EQ(m.read_file("d/AUTORUN/BIN/setup.exe"), "demo");
  // A copy to a new name with a trailing separator creates nothing.
  EXPECT_NE(machine.copy_file("C:\\QOVEXEMF\\qovinst.dir", "C:\\TEMP\\new.txt\\"), 0);
  EXPECT_FALSE(m.exists("c/TEMP/new.txt"));
  // A folder may be named with a trailing separator.
  EXPECT_EQ(machine.change_folder("D:\\AUTORUN\\BIN\\"), 0);
  EXPECT_TRUE(machine.file_info("setup.exe")) << "a folder named with a separator stays current";
  EXPECT_TRUE(machine.existing("C:\\QOVEXEMF\\"));
}

TEST_F(PosixMachineTest, CopyReplacesTheTargetBesideItAndKeepsTheSource) {
  PosixMachine machine = machine_in("c/TEMP");
  m.write_file("c/Minha Pasta/qovrot.txt", "old");
  // A second name for the old target: replacing by rename leaves it alone.
  ASSERT_EQ(link(m.host("c/Minha Pasta/qovrot.txt").c_str(), m.host("c/old-link").c_str()), 0);
  // The 11 bytes include a NUL and CR LF, so the copy must be byte for byte.
  m.write_file("d/QOVROT.TXT", std::string("new\0bytes\r\n", 11));

  // The target differs in case from both the folder and the file on disk, so the existing
  // qovrot.txt is the one replaced.
  EXPECT_EQ(machine.copy_file("D:\\QOVROT.TXT", "C:\\minha pasta\\QOVROT.TXT"), 0);
  EXPECT_EQ(m.read_file("c/Minha Pasta/qovrot.txt"), std::string("new\0bytes\r\n", 11));
  // The hard link still reads "old", which shows the target was replaced by a new file rather than
  // rewritten in place.
  EXPECT_EQ(m.read_file("c/old-link"), "old");
  EXPECT_TRUE(m.exists("d/QOVROT.TXT"));
  // The folder holds one entry: no temporary file and no second spelling of the name is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(m.host("c/Minha Pasta")), {}), 1);
}

TEST_F(PosixMachineTest, FailedCopiesChangeNothing) {
  PosixMachine machine = machine_in("c/TEMP");
  m.write_file("c/TEMP/target.txt", "kept");
  // Neither a missing source nor a folder as the source touches the target.
  EXPECT_NE(machine.copy_file("D:\\missing.txt", "C:\\TEMP\\target.txt"), 0);
  EXPECT_NE(machine.copy_file("D:\\AUTORUN", "C:\\TEMP\\target.txt"), 0);
  EXPECT_EQ(m.read_file("c/TEMP/target.txt"), "kept");
  // A missing parent folder is not created.
  EXPECT_NE(machine.copy_file("D:\\AUTORUN\\BIN\\setup.exe", "C:\\NEW\\setup.exe"), 0);
  EXPECT_FALSE(m.exists("c/NEW"));
  EXPECT_NE(machine.copy_file("D:\\AUTORUN\\BIN\\setup.exe", "X:\\setup.exe"), 0);
  // A folder as the target is refused.
  EXPECT_NE(machine.copy_file("D:\\AUTORUN\\BIN\\setup.exe", "C:\\TEMP"), 0);
  // C:\TEMP still holds target.txt alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(m.host("c/TEMP")), {}), 1);
}

// Files on a CD are read-only: the copy must still replace the read-only
// copy an earlier installation left, and be writable itself.
TEST_F(PosixMachineTest, CopiesFromReadOnlyFilesAreWritableAndReplaceReadOnlyTargets) {
  PosixMachine machine = machine_in("c/TEMP");
  m.write_file("d/QOVROT.TXT", "from the CD");
  m.write_file("c/TEMP/QOVROT.TXT", "earlier copy");
  for (const char* file : {"d/QOVROT.TXT", "c/TEMP/QOVROT.TXT"})
    ASSERT_EQ(chmod(m.host(file).c_str(), 0444), 0);

  // The target name differs in case from the read-only QOVROT.TXT it replaces.
  EXPECT_EQ(machine.copy_file("D:\\QOVROT.TXT", "C:\\TEMP\\qovrot.txt"), 0);
  EXPECT_EQ(m.read_file("c/TEMP/QOVROT.TXT"), "from the CD");
  struct stat st;
  ASSERT_EQ(stat(m.host("c/TEMP/QOVROT.TXT").c_str(), &st), 0);
  // 0444 plus the owner's write bit gives 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // A second copy replaces the now-writable copy, still leaving one entry.
  EXPECT_EQ(machine.copy_file("D:\\QOVROT.TXT", "C:\\TEMP\\QOVROT.TXT"), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(m.host("c/TEMP")), {}), 1);
}

// A link planted where a copy goes (to a file or a folder elsewhere, or
// dangling) is refused: nothing is written through it, it stays as it was,
// and no temporary file is left.
TEST_F(PosixMachineTest, CopiesNeverWriteThroughALinkInTheTargetFolder) {
  PosixMachine machine = machine_in("c/TEMP");
  m.write_file("d/msvcrt.dll", "installer's copy");
  m.write_file("elsewhere/system.dll", "system file");
  m.make_folder("elsewhere/folder");
  m.make_folder("c/QOVEXEMF");
  // The three links point to a file, to a folder (named in upper case, so found with case
  // ignored), and to nothing.
  const std::pair<const char*, std::string> links[] = {
      {"msvcrt.dll", m.host("elsewhere/system.dll")},
      {"MSVCRT.DLL", m.host("elsewhere/folder")},
      {"msvcrt.dll", m.host("elsewhere/missing.dll")},
  };
  for (const auto& [name, to] : links) {
    std::string link_name = m.host("c/QOVEXEMF/") + name;
    ASSERT_EQ(symlink(to.c_str(), link_name.c_str()), 0) << to;
    // ELOOP is the status for a link in the way.
    EXPECT_EQ(machine.copy_file("D:\\msvcrt.dll", "c:\\qovexemf\\msvcrt.dll"), ELOOP) << to;
    EXPECT_EQ(fs::read_symlink(link_name), to);
    // The folder holds the record and the link only: no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(m.host("c/QOVEXEMF")), {}), 2) << to;
    // The link is removed so that each case starts from the same folder.
    ASSERT_EQ(unlink(link_name.c_str()), 0);
  }
  EXPECT_EQ(m.read_file("elsewhere/system.dll"), "system file");
  EXPECT_TRUE(fs::is_empty(m.host("elsewhere/folder")));
  EXPECT_FALSE(m.exists("elsewhere/missing.dll"));

  // The folder itself may be reached through a link (a target folder the
  // user chose).
  ASSERT_EQ(symlink(m.host("elsewhere/folder").c_str(), m.host("c/Pasta").c_str()), 0);
  // A link as a folder on the way is followed, and the file lands in elsewhere/folder.
  EXPECT_EQ(machine.copy_file("D:\\msvcrt.dll", "C:\\Pasta\\msvcrt.dll"), 0);
  EXPECT_EQ(m.read_file("elsewhere/folder/msvcrt.dll"), "installer's copy");
}

// The status of each refusal is the trace's record of why a file was not
// copied: the errno value, one case a row.
TEST_F(PosixMachineTest, CopyStatusesSayWhyNothingWasCopied) {
  PosixMachine machine = machine_in("c/TEMP");
  m.write_file("d/setup.exe", "demo");
  m.make_folder("elsewhere/folder");
  ASSERT_EQ(symlink(m.host("elsewhere/folder").c_str(), m.host("c/Pasta").c_str()), 0);
  // link.exe in C:\TEMP points to the source file itself.
  ASSERT_EQ(symlink(m.host("d/setup.exe").c_str(), m.host("c/TEMP/link.exe").c_str()), 0);
  const struct {
    const char* from;
    const char* to;
    int status;
  } cases[] = {
      {"D:\\missing.exe", "C:\\TEMP\\setup.exe", ENOENT},
      {"D:\\AUTORUN", "C:\\TEMP\\setup.exe", EISDIR},
      {"D:\\setup.exe\\", "C:\\TEMP\\setup.exe", ENOENT},
      {"X:\\setup.exe", "C:\\TEMP\\setup.exe", ENOENT},
      {"D:\\setup.exe", "C:\\TEMP\\link.exe", ELOOP},
      {"D:\\missing.exe", "C:\\TEMP\\link.exe", ENOENT}, // the source is looked at first
      {"D:\\setup.exe", "C:\\TEMP\\link.exe\\", ELOOP},
      {"D:\\setup.exe", "C:\\TEMP", EISDIR},
      {"D:\\setup.exe", "C:\\", EISDIR},
      {"D:\\setup.exe", "C:\\TEMP\\new.exe\\", ENOENT},
      {"D:\\setup.exe", "C:\\NEW\\setup.exe", ENOENT},
      {"D:\\setup.exe", "C:\\QOVEXEMF\\qovinst.dir\\setup.exe", ENOENT},
      {"D:\\setup.exe", "X:\\setup.exe", ENOENT},
      {"D:\\setup.exe", "C:\\TEMP\\a*b.exe", EINVAL},
      {"D:\\setup.exe", "C:\\Pasta\\setup.exe", 0},
      {"d:\\SETUP.EXE", "C:\\TEMP\\Setup.exe", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(machine.copy_file(c.from, c.to), c.status) << c.from << " to " << c.to;
  // The copy through the Pasta link did land in elsewhere/folder.
  EXPECT_EQ(m.read_file("elsewhere/folder/setup.exe"), "demo");
  // The link was left untouched by the ELOOP cases.
  EXPECT_EQ(fs::read_symlink(m.host("c/TEMP/link.exe")), m.host("d/setup.exe"));
  EXPECT_FALSE(m.exists("c/NEW"));
  // New files keep the case given: d:\SETUP.EXE copied to Setup.exe creates Setup.exe.
  EXPECT_EQ(std::distance(fs::directory_iterator(m.host("c/TEMP")), {}), 2)
      << "link.exe and Setup.exe only";
}

// The copy keeps the source's permission bits and adds its owner's write.
TEST_F(PosixMachineTest, CopiesKeepTheSourcesModeWritableByTheOwner) {
  PosixMachine machine = machine_in("c/TEMP");
  m.write_file("d/tool.exe", "run me");
  // Only the owner's write bit is added: 0444 becomes 0644 and 0500 becomes 0700, while 0755 and
  // 0640 already have it.
  const std::pair<mode_t, mode_t> modes[] = {
      {0444, 0644}, {0755, 0755}, {0500, 0700}, {0640, 0640}};
  for (const auto& [source, copy] : modes) {
    ASSERT_EQ(chmod(m.host("d/tool.exe").c_str(), source), 0);
    EXPECT_EQ(machine.copy_file("D:\\tool.exe", "C:\\TEMP\\tool.exe"), 0) << source;
    struct stat st;
    ASSERT_EQ(stat(m.host("c/TEMP/tool.exe").c_str(), &st), 0);
    // The 07777 mask also requires no set-id or sticky bits on the copy.
    EXPECT_EQ(st.st_mode & 07777, copy) << std::oct << source;
  }
}

TEST_F(PosixMachineTest, EnvironmentNamesIgnoreCase) {
  PosixMachine machine = machine_in("c/TEMP");
  // This value is set here and read back below under a differently cased name.
  machine.set_env("QovTestVar", "C:\\WINDOWS");
  EXPECT_EQ(machine.get_env("qovtestvar").value_or(""), "C:\\WINDOWS");
  // Setting under another case updates the variable under its first spelling, QovTestVar, and
  // creates no QOVTESTVAR.
  machine.set_env("QOVTESTVAR", "C:\\WIN NT");
  EXPECT_EQ(std::getenv("QovTestVar"), std::string("C:\\WIN NT"));
  EXPECT_EQ(std::getenv("QOVTESTVAR"), nullptr);
  EXPECT_FALSE(machine.get_env("QOV_NO_SUCH_VARIABLE"));
  // comspec gets a value though this test never sets it.
  EXPECT_TRUE(machine.get_env("comspec"));
  // Removed under the spelling that was kept, so later tests start without it.
  unsetenv("QovTestVar");
}

TEST_F(PosixMachineTest, TheDefaultMachineHasTheHostRootAndAUserDrive) {
  testing::TempDir data;
  // The default map is built over a separate data folder, and the machine starts in d/AUTORUN.
  PosixMachine machine(posix::MachineMap::host_default(data.path()), m.host("d/AUTORUN"));
  // The host path is shown on Z:; for example /tmp/x/d/AUTORUN becomes Z:\tmp\x\d\AUTORUN.
  std::string expected = "Z:" + fs::canonical(m.host("d/AUTORUN")).string();
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(machine.current_folder(), expected);
  // C:'s host folder does not exist until the machine first uses C:.
  EXPECT_FALSE(fs::exists(data.path() + "/c"));
  EXPECT_EQ(machine.change_folder("C:\\"), 0);
  EXPECT_TRUE(fs::is_directory(data.path() + "/c"));
  // The drives are C, now made, and Z.
  EXPECT_EQ(machine.drives(), "CZ");
}

} // namespace
} // namespace qov
