// The POSIX machine as the real qov-setup is wired to it (QOV_MACHINE).
#include <string>

#include <gtest/gtest.h>

#include "tests/support/installer_run.h"

namespace qov {
namespace {
using testing::RunOptions;
using testing::RunResult;

TEST(PosixMachineWiring, AMachineThatIsNotAReadableFolderStopsTheRun) {
  testing::TempDir dir;
  testing::write_host_file(dir.path() + "/file", "x");
  for (std::string machine : {dir.path() + "/missing", dir.path() + "/file"}) {
    RunOptions o;
    o.machine = machine;
    o.cwd = dir.path();
    o.answers = "key 287\n";
    RunResult r = run_setup(o);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("QOV_MACHINE=" + machine + " is not a readable folder"), std::string::npos)
        << r.err;
    EXPECT_TRUE(calls_named(r.trace, "gui").empty());
  }
}

} // namespace
} // namespace qov
