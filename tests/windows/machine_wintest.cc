// The primitives on Windows itself: file details, copies, drives and
// folders, the environment and the system command shell.
#include "platform/windows/windows_machine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/wide_text.h"
#include "tests/windows/support/temp_folder.h"

namespace qov {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(WindowsMachine, FileDetailsAreForFilesOnly) {
  TempFolder dir;
  WindowsMachine m;
  write_file(dir / "setup.exe", "12345");
  write_file(dir / "empty.txt", "");
  auto info = m.file_info(dir / "SETUP.EXE");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5u);
  EXPECT_GE(info->year, 2020);
  ASSERT_TRUE(m.file_info(dir / "empty.txt")) << "an empty file exists too";
  EXPECT_GE(m.file_info(dir / "empty.txt")->year, 2020);
  EXPECT_FALSE(m.file_info(dir.path())) << "a folder is not a file";
  EXPECT_FALSE(m.file_info(dir / "none.txt"));
  EXPECT_FALSE(m.file_info("Q:\\no\\such\\drive.txt"));
}

TEST(WindowsMachine, CopyReplacesTheTargetAndKeepsTheSource) {
  TempFolder dir;
  WindowsMachine m;
  write_file(dir / "from.dll", "new bytes");
  write_file(dir / "to.dll", "old");
  EXPECT_EQ(m.copy_file(dir / "from.dll", dir / "to.dll"), 0);
  EXPECT_EQ(read_file(dir / "to.dll"), "new bytes");
  EXPECT_EQ(read_file(dir / "from.dll"), "new bytes");

  EXPECT_NE(m.copy_file(dir / "none.dll", dir / "to.dll"), 0);
  EXPECT_EQ(read_file(dir / "to.dll"), "new bytes");
  EXPECT_NE(m.copy_file(dir / "from.dll", dir / "no\\folder\\to.dll"), 0) << "creates no folder";
  EXPECT_FALSE(testing::exists(dir / "no"));
}

DWORD attributes_of(const std::string& name) {
  return GetFileAttributesA(name.c_str());
}

bool read_only(const std::string& name) {
  DWORD a = attributes_of(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

int entries_in(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  int n = 0;
  if (h == INVALID_HANDLE_VALUE)
    return n;
  do {
    std::string name = found.cFileName;
    n += name != "." && name != "..";
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return n;
}

// A CD's files are read-only, and CopyFileW carries that to the copy. The
// copy must be writable, replace a read-only copy an earlier installation
// left (Windows refuses to rename onto a read-only file), and leave no
// temporary file, whether it succeeds or fails.
TEST(WindowsMachine, CopiesFromReadOnlyFilesAreWritableAndReplaceReadOnlyTargets) {
  TempFolder dir;
  WindowsMachine m;
  write_file(dir / "cd.txt", "from the CD");
  write_file(dir / "QOVROT.TXT", "earlier copy");
  testing::make_folder(dir / "a folder");
  for (const char* name : {"cd.txt", "QOVROT.TXT"})
    ASSERT_TRUE(SetFileAttributesA((dir / name).c_str(), FILE_ATTRIBUTE_READONLY)) << name;
  ASSERT_TRUE(read_only(dir / "cd.txt"));

  EXPECT_EQ(m.copy_file(dir / "cd.txt", dir / "new.txt"), 0);
  EXPECT_FALSE(read_only(dir / "new.txt"));
  EXPECT_EQ(m.copy_file(dir / "cd.txt", dir / "qovrot.txt"), 0);
  EXPECT_EQ(read_file(dir / "QOVROT.TXT"), "from the CD");
  EXPECT_FALSE(read_only(dir / "QOVROT.TXT"));
  EXPECT_EQ(m.copy_file(dir / "cd.txt", dir / "QOVROT.TXT"), 0) << "and again";

  EXPECT_NE(m.copy_file(dir / "cd.txt", dir / "a folder"), 0);
  EXPECT_NE(m.copy_file(dir / "none.txt", dir / "new.txt"), 0);
  EXPECT_EQ(read_file(dir / "new.txt"), "from the CD");
  EXPECT_EQ(entries_in(dir.path()), 4) << "cd.txt, new.txt, QOVROT.TXT and the folder only";
  SetFileAttributesA((dir / "cd.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The status of each refusal is the trace's record of why a file was not
// copied: the Win32 error, one case a row.
TEST(WindowsMachine, CopyStatusesSayWhyNothingWasCopied) {
  TempFolder dir;
  WindowsMachine m;
  write_file(dir / "setup.exe", "demo");
  testing::make_folder(dir / "a folder");
  const struct {
    std::string from, to;
    DWORD status;
  } cases[] = {
      {dir / "none.exe", dir / "new.exe", ERROR_FILE_NOT_FOUND},
      {dir / "no\\setup.exe", dir / "new.exe", ERROR_PATH_NOT_FOUND},
      {dir / "a folder", dir / "new.exe", ERROR_ACCESS_DENIED},
      {dir / "setup.exe", dir / "a folder", ERROR_ACCESS_DENIED},
      {dir / "setup.exe", dir / "no\\new.exe", ERROR_PATH_NOT_FOUND},
      {dir / "setup.exe", dir / "setup.exe\\new.exe", ERROR_PATH_NOT_FOUND},
      {dir / "setup.exe", dir / "a folder\\", ERROR_ACCESS_DENIED},
      {dir / "setup.exe", dir / "a*b.exe", ERROR_INVALID_NAME},
      {dir / "setup.exe", "", ERROR_INVALID_NAME},
      {"", dir / "new.exe", ERROR_INVALID_NAME},
      {dir / "setup.exe", dir / "copy.exe", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m.copy_file(c.from, c.to), static_cast<int>(c.status)) << c.from << " to " << c.to;
  EXPECT_EQ(read_file(dir / "copy.exe"), "demo");
  EXPECT_EQ(entries_in(dir.path()), 3) << "setup.exe, copy.exe and the folder only";
  EXPECT_EQ(entries_in(dir / "a folder"), 0);
}

TEST(WindowsMachine, DriveAndFolderChangesReachTheCommandShell) {
  TempFolder dir;
  WindowsMachine m;
  std::string before = m.current_folder();
  testing::make_folder(dir / "Alvo Com Espaco");
  ASSERT_EQ(m.set_drive(dir.path()[0]), 0);
  ASSERT_EQ(m.change_folder(dir / "Alvo Com Espaco"), 0);
  EXPECT_EQ(m.current_folder(), dir / "Alvo Com Espaco");
  EXPECT_NE(m.change_folder(dir / "none"), 0);
  EXPECT_EQ(m.current_folder(), dir / "Alvo Com Espaco");

  // The launch line: "set" up to the "&" keeps the space before it.
  write_file(dir / "Alvo Com Espaco\\qov.bat",
             "@echo off\r\necho [%cobdir%]> where.txt\r\ncd>> where.txt\r\n");
  EXPECT_EQ(m.run_command("set cobdir=qovxxx & %comspec% /C call qov.bat"), 0);
  EXPECT_EQ(read_file(dir / "Alvo Com Espaco\\where.txt"),
            "[qovxxx ]\r\n" + dir / "Alvo Com Espaco" + "\r\n");
  EXPECT_EQ(m.run_command("exit 3"), 3);
  EXPECT_EQ(m.run_command("no-such-program-here.exe"), 9009);
  m.change_folder(before);
}

// The registrations the installer builds run without a console window; any
// other line (the product's launch) keeps the shell's console.
TEST(WindowsMachine, OnlyControlRegistrationsRunWithoutAConsole) {
  struct Case {
    const wchar_t* line;
    bool registration;
  } cases[] = {
      {L"C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\WINDOWS\\system32\\mvzipunz.ocx", true},
      {L"C:\\WIN\\system\\REGSVR32.EXE /s C:\\WIN\\system\\comdlg32.ocx", true},
      {L"regsvr32.exe /s x.ocx", true},
      // Cut at 105 characters, as a long Windows folder leaves it: still one.
      {L"C:\\A_VERY_LONG_WINDOWS_FOLDER_NAME\\system32\\regsvr32.exe /s C:\\A_VERY_LONG_WIN", true},
      {L"set cobdir=qovxxx & %comspec% /C call qov.bat", false},
      {L"C:\\WINDOWS\\system32\\regsvr32.exe /s x.ocx & start evil.exe", false},
      {L"C:\\WINDOWS\\system32\\regsvr32.exe /s %TEMP%\\x.ocx", false},
      {L"C:\\WINDOWS\\system32\\regsvr32.exe /s x.ocx > out.txt", false},
      {L"C:\\WINDOWS\\system32\\notregsvr32.exe /s x.ocx", false},
      {L"C:\\regsvr32.exe.dir\\prog.exe /s x.ocx", false},
      {L"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_control_registration(c.line), c.registration) << w1252_from_wide(c.line);

  // Without a console, regsvr32's exit code still comes back: the same as
  // through the shell's own console, and not 0 for a control that is not
  // there.
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string line = w1252_from_wide(std::wstring(system, n)) +
                     "\\regsvr32.exe /s C:\\no-such-folder-here\\none.ocx";
  WindowsMachine m;
  int quiet = m.run_command(line);
  EXPECT_NE(quiet, 0);
  EXPECT_EQ(quiet, m.run_command("(" + line + ")"));
}

TEST(WindowsMachine, TheEnvironmentReachesProgramsStarted) {
  TempFolder dir;
  WindowsMachine m;
  EXPECT_FALSE(m.get_env("QOV_NOT_SET_ANYWHERE"));
  m.set_env("sp2cfg", "D:\\autorun\\bin\\qovsp2.cfg");
  EXPECT_EQ(m.get_env("SP2CFG"), "D:\\autorun\\bin\\qovsp2.cfg");
  EXPECT_EQ(m.run_command("echo %sp2cfg%> \"" + (dir / "env.txt") + "\""), 0);
  EXPECT_EQ(read_file(dir / "env.txt"), "D:\\autorun\\bin\\qovsp2.cfg\r\n");
}

TEST(WindowsMachine, HostNamesAreFullWindowsNames) {
  TempFolder dir;
  WindowsMachine m;
  testing::make_folder(dir / "Beta");
  testing::make_folder(dir / "alfa");
  write_file(dir / "file.txt", "x");
  EXPECT_EQ(m.folders_in(dir.path()), (std::vector<std::string>{"alfa", "Beta"}));
  EXPECT_EQ(m.existing(dir / "BETA"), dir / "BETA");
  EXPECT_FALSE(m.existing(dir / "none"));
  EXPECT_EQ(m.for_create(dir / "new\\x.txt"), dir / "new\\x.txt");
  EXPECT_NE(m.drives().find('C'), std::string::npos);
}

} // namespace
} // namespace qov
