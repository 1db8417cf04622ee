/*
 * Tests install_support_files on a simulated machine by turning its copy_file trace entries into
 * "from -> to" lines. A parameterized test sets the choices from each SupportCase, then checks the
 * copy order, the NUL-padded target folder and the copied rotation file. A second test checks
 * which missing files make the run end with the step-failed exit status.
 */
#include "install/support_files.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/application_archives.h"
#include "install/install_choices.h"
#include "system/fixed_text.h"
#include "system/process_exit.h"
#include "tests/support/in_process.h"

namespace qov::testing {
namespace {

// One scenario: the choice texts put into the fixed fields, and the expected copies in call order.
struct SupportCase {
  const char* name;
  const char* module;
  const char* family;
  const char* system32;
  const char* windows;
  const char* cd_root;
  const char* target;
  std::vector<std::string> copies;
};

void PrintTo(const SupportCase& c, std::ostream* os) {
  *os << c.name;
}

const SupportCase kSupportCases[] = {
    {"PosMf",
     "pos",
     "mf",
     "S",
     "C:\\WINDOWS",
     "D:\\",
     "C:\\QOV\\EMPRESA",
     {"c:\\qovexemf\\SP2IMA32.DLL -> c:\\qovexemf\\QPRIMA32.DLL",
      "c:\\qovexemf\\SP2TVW32.DLL -> c:\\qovexemf\\QPRTVW32.DLL",
      "c:\\qovexemf\\SP2OCX32.DLL -> c:\\qovexemf\\QPROCX32.DLL",
      "C:\\WINDOWS\\system32\\msvcrt.dll -> c:\\qovexemf\\msvcrt.dll",
      "D:\\utils\\unzip.exe -> c:\\qovexemf\\unzip.exe",
      "D:\\portugal\\mf\\600\\QOVROT.TXT -> C:\\QOV\\EMPRESA\\QOVROT.TXT"}},
    {"AplRmOldSystemFolderQuotedRoot",
     "apl",
     "rm",
     "N",
     "C:\\WIN98",
     "\"D:\\",
     "\\\\SERVER\\QOV",
     {"c:\\qovexerm\\SP2IMA32.DLL -> c:\\qovexerm\\QPRIMA32.DLL",
      "c:\\qovexerm\\SP2TVW32.DLL -> c:\\qovexerm\\QPRTVW32.DLL",
      "c:\\qovexerm\\SP2OCX32.DLL -> c:\\qovexerm\\QPROCX32.DLL",
      "C:\\WIN98\\system\\msvcrt.dll -> c:\\qovexerm\\msvcrt.dll",
      "D:\\utils\\unzip.exe -> c:\\qovexerm\\unzip.exe",
      "D:\\portugal\\mf\\600\\QOVROT.TXT -> \\\\SERVER\\QOV\\QOVROT.TXT"}},
    {"RunOnlyCopiesTheRuntimeFiles",
     "run",
     "mf",
     "S",
     "C:\\WINDOWS",
     "E:",
     "",
     {"c:\\qovexemf\\SP2IMA32.DLL -> c:\\qovexemf\\QPRIMA32.DLL",
      "c:\\qovexemf\\SP2TVW32.DLL -> c:\\qovexemf\\QPRTVW32.DLL",
      "c:\\qovexemf\\SP2OCX32.DLL -> c:\\qovexemf\\QPROCX32.DLL",
      "C:\\WINDOWS\\system32\\msvcrt.dll -> c:\\qovexemf\\msvcrt.dll",
      "E:utils\\unzip.exe -> c:\\qovexemf\\unzip.exe"}},
    // Spaces: the Windows folder is cut at its first one, the target folder
    // keeps its own.
    {"FoldersWithSpaces",
     "pos",
     "mf",
     "S",
     "C:\\My Windows",
     "D:\\",
     "C:\\Program Files\\QOV",
     {"c:\\qovexemf\\SP2IMA32.DLL -> c:\\qovexemf\\QPRIMA32.DLL",
      "c:\\qovexemf\\SP2TVW32.DLL -> c:\\qovexemf\\QPRTVW32.DLL",
      "c:\\qovexemf\\SP2OCX32.DLL -> c:\\qovexemf\\QPROCX32.DLL",
      "C:\\My\\system32\\msvcrt.dll -> c:\\qovexemf\\msvcrt.dll",
      "D:\\utils\\unzip.exe -> c:\\qovexemf\\unzip.exe",
      "D:\\portugal\\mf\\600\\QOVROT.TXT -> C:\\Program Files\\QOV\\QOVROT.TXT"}},
};

// Fills the field with NULs, then copies the text over its start, so everything after the text
// stays NUL.
void set_folder(Field field, const std::string& text) {
  set_nuls(field);
  std::memcpy(field.data(), text.data(), text.size());
}

class SupportFilesTest : public InstallerTest, public ::testing::WithParamInterface<SupportCase> {};

TEST_P(SupportFilesTest, CopiesInOrderAndEndsTheTargetFolder) {
  const SupportCase& c = GetParam();
  InstallChoices& ch = install_choices;
  set_text(ch.module_code, c.module);
  set_text(ch.runtime_family, c.family);
  set_text(ch.system32_present, c.system32);
  set_text(ch.windows_folder, c.windows);
  set_folder(ch.cd_root, c.cd_root);
  set_folder(app_source_folder, "D:\\portugal\\mf\\600");
  set_text(ch.target_folder, c.target);
  // Kept to show that the run-only path leaves the target folder as it was.
  const std::string target_before(view(ch.target_folder));
  machine.add_file("D:\\portugal\\mf\\600\\QOVROT.TXT", "rotation");
  machine.add_folder(c.target);

  install_support_files();

  std::vector<std::string> copies;
  for (const TraceEntry& e : calls_named(trace(), "copy_file"))
    copies.push_back(e["from"] + " -> " + e["to"]);
  EXPECT_EQ(copies, c.copies);
  // The run module takes the run-time-only return, so the target folder must be unchanged.
  if (std::strcmp(c.module, "run") == 0) {
    EXPECT_EQ(view(ch.target_folder), target_before);
    return;
  }
  std::string target = c.target;
  // After end_folder_field the 80-character target field holds the folder followed by NULs. For
  // example, C:\QOV\EMPRESA has 14 characters and is followed by 66 NULs.
  EXPECT_EQ(view(ch.target_folder), target + std::string(80 - target.size(), '\0'));
  EXPECT_EQ(machine.content(target + "\\QOVROT.TXT"), "rotation");
}

INSTANTIATE_TEST_SUITE_P(Choices, SupportFilesTest, ::testing::ValuesIn(kSupportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which copies make the run end with status 4: one whose source exists but
// could not be written, never one whose source is missing (part of the
// quiet design). The installation goes on either way.
TEST_F(InstallerTest, OnlyACopyWhoseSourceExistsFailsTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool failed;
  };
  // The sources of the five run-only copies in call order; no rotation file is copied, because the
  // module is run.
  const std::vector<std::string> all = {
      "c:\\qovexemf\\SP2IMA32.DLL", "c:\\qovexemf\\SP2TVW32.DLL", "c:\\qovexemf\\SP2OCX32.DLL",
      "C:\\WINDOWS\\system32\\msvcrt.dll", "D:\\utils\\unzip.exe"};
  // In the last case the SP2 sources are missing, which alone would not fail the step. msvcrt.dll
  // and unzip.exe exist, but c:\qovexemf does not, so their copies cannot be written.
  const Case cases[] = {
      {"every copy made", all, false},
      {"no unzip.exe on the CD", {all.begin(), all.end() - 1}, false},
      {"no run-time folder", {"C:\\WINDOWS\\system32\\msvcrt.dll", "D:\\utils\\unzip.exe"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    set_text(install_choices.module_code, "run");
    set_text(install_choices.runtime_family, "mf");
    set_text(install_choices.system32_present, "S");
    set_text(install_choices.windows_folder, "C:\\WINDOWS");
    set_folder(install_choices.cd_root, "D:\\");
    for (const std::string& file : c.files)
      machine.add_file(file);

    install_support_files();

    // All five copies are attempted whatever fails, since a failed copy does not stop the step.
    EXPECT_EQ(calls_named(trace(), "copy_file").size(), 5u);
    EXPECT_EQ(failed_step_noted(), c.failed);
    // Stopping the process shows the exit code the noted failure leads to: step-failed when noted,
    // success otherwise.
    EXPECT_EQ(run([] { stop_process(); }),
              exit_code(c.failed ? ExitStatus::kStepFailed : ExitStatus::kSuccess));
  }
}

} // namespace
} // namespace qov::testing
