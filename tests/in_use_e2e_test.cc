// An update while a file of the run-time is in use (held by a lock, the
// Linux build's stand-in for a program holding it on Windows), run as outside
// tools run the installer: with an answer file, there is nobody to ask, so
// that archive fails with the file's name, nothing of it changes, the
// installation goes on and ends with status 4.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/demo_machine.h"
#include "tests/support/held_file.h"

namespace qov::testing {
namespace {

// The run-time "mf" alone, then leave the module menu.
const char kRunTime[] = "key 275\nkey 306\nkey 287\n";
// The files of the run-time's first archive (D:\runtimes\qovexemf.ex@), and
// one of the second's.
const std::vector<std::string> kFirstArchive = {
    "c/QOVEXEMF/LEIAME-ex.TXT", "c/QOVEXEMF/SP2IMA32.DLL", "c/QOVEXEMF/SP2TVW32.DLL",
    "c/QOVEXEMF/SP2OCX32.DLL", "c/QOVEXEMF/BIN/RUNCOB.EXE"};
const char kSecondArchiveFile[] = "c/QOVEXEMF/LIB/COBLIB.DLL";
const char kHeld[] = "c/QOVEXEMF/BIN/RUNCOB.EXE";

ino_t inode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(InUseEndToEnd, UnattendedUpdateFailsTheArchiveWithTheFileInUseAndGoesOn) {
  DemoMachine m;
  ASSERT_EQ(run_setup(m.options(kRunTime)).status, 0);
  // The installed files as an earlier version left them.
  std::vector<ino_t> inodes;
  for (const std::string& f : kFirstArchive) {
    m.write_file(f, "old " + f);
    inodes.push_back(inode(m.host(f)));
  }
  m.write_file(kSecondArchiveFile, "old");

  HeldFile held(m.host(kHeld));
  ASSERT_TRUE(held.held());
  RunResult r = run_setup(m.options(kRunTime));
  EXPECT_EQ(r.status, 4) << r.err;
  std::vector<TraceEntry> x = calls_named(r.trace, "REREDODI");
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[0]["result"], "4");
  EXPECT_NE(x[0]["error"].find("in use: \"QOVEXEMF\\BIN\\RUNCOB.EXE\""), std::string::npos)
      << x[0]["error"];
  EXPECT_NE(r.err.find("REREDODI: D:\\runtimes\\qovexemf.ex@: " + x[0]["error"] + "\n"),
            std::string::npos)
      << r.err;
  // Nothing of that archive changed; the next one was extracted.
  for (std::size_t i = 0; i < kFirstArchive.size(); ++i) {
    EXPECT_EQ(m.read_file(kFirstArchive[i]), "old " + kFirstArchive[i]);
    EXPECT_EQ(inode(m.host(kFirstArchive[i])), inodes[i]) << kFirstArchive[i];
  }
  EXPECT_EQ(x[1]["result"], "0") << x[1]["error"];
  EXPECT_NE(m.read_file(kSecondArchiveFile), "old");

  // Once the program lets go, the same update goes through.
  held.release();
  r = run_setup(m.options(kRunTime));
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& f : kFirstArchive)
    EXPECT_EQ(m.read_file(f).find("old "), std::string::npos) << f;
}

} // namespace
} // namespace qov::testing
