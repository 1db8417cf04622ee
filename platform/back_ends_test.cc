/*
 * Checks the order in which wire_back_ends asks a build's parts for the machine, runs the
 * interrupted-extraction recovery and asks for the front end, and how it chooses between the
 * answer file and the interactive front end. A stop hook turns each process stop into a thrown
 * Stopped, so the wire helper can report the exit status instead of the test ending. The recording
 * host and Parts append to one shared calls vector, which is what gives the order across them.
 * SetUp saves and clears QOV_TRACE and QOV_GUI_SCRIPT, and TearDown clears the installed globals
 * and restores the saved environment.
 */
#include "platform/back_ends.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/programs/extraction_core.h"
#include "system/external_programs.h"
#include "system/platform_services.h"
#include "system/process_exit.h"
#include "tests/support/fake_platform.h"
#include "ui/gui_library.h"

namespace qov {
namespace {

// Thrown by the stop hook in place of ending the process, carrying the status that wire() hands
// back.
struct Stopped {
  int status;
};

// A host that has no files: the recovery at start-up only asks for them.
class AskedHost : public ExtractionHost {
public:
  // Holds a reference to the caller's vector, so that vector must outlive the host; Parts passes
  // its own calls member.
  explicit AskedHost(std::vector<std::string>& asked) : asked_(asked) {}
  std::unique_ptr<ArchiveFile> open_archive(const std::string&, ExtractOutcome*) override {
    return nullptr;
  }
  std::unique_ptr<ExtractionTarget> destination(const std::string&, ExtractOutcome*) override {
    return nullptr;
  }
  std::optional<std::string> read_file(const std::string&) override { return std::nullopt; }
  // The only call this host records: seeing "interrupted c:\" in calls is how the test knows
  // recovery ran, and where it ran relative to the machine and the front end.
  std::unique_ptr<ExtractionTarget> interrupted(const std::string& name) override {
    asked_.push_back("interrupted " + name);
    return nullptr;
  }

private:
  std::vector<std::string>& asked_;
};

class NoGui : public GuiLibrary {
public:
  int32_t call(int16_t, std::span<uint8_t>) override { return 0; }
};

class NoDialog : public FolderDialog {
public:
  int32_t choose(FolderDialogBlock&) override { return 0; }
};

// The parts of a build that has a machine and a front end unless told not.
class Parts : public PlatformParts {
public:
  bool has_machine = true, has_front_end = true;
  std::vector<std::string> calls;
  NoGui gui;

  // Writes the error text on every call; wire_back_ends reads it only when nullptr comes back.
  PlatformServices* machine(std::string* error) override {
    calls.push_back("machine");
    *error = "no machine here";
    return has_machine ? &machine_ : nullptr;
  }
  ExtractionHost& extraction_host() override { return host_; }
  // Fills out with this object's gui and dialog and the given reredodi as extractor even when
  // refusing; the test tells whether this front end was installed by comparing gui_library() with
  // &gui.
  bool front_end(Reredodi& reredodi, FrontEnd* out, std::string* error) override {
    calls.push_back("front end");
    *error = "no front end here";
    *out = {&gui, &dialog_, &reredodi};
    return has_front_end;
  }

private:
  testing::FakePlatform machine_;
  // Declared after calls, so calls is already constructed when the host binds its reference;
  // placing this member above calls would bind it to a vector not yet built.
  AskedHost host_{calls};
  NoDialog dialog_;
};

class BackEndsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Every stop_process_with reached during wiring now throws, which lets one test run the
    // failing cases one after another in the same process.
    set_stop_hook([](int status) { throw Stopped{status}; });
    for (const char* name : {"QOV_GUI_SCRIPT", "QOV_TRACE"})
      if (const char* value = std::getenv(name))
        saved_.emplace_back(name, value);
    ::unsetenv("QOV_TRACE");
    ::unsetenv("QOV_GUI_SCRIPT");
  }
  // The wiring installs pointers into a Parts that is destroyed at the end of each case, so they
  // are cleared before the next test can reach them.
  void TearDown() override {
    set_stop_hook(nullptr);
    // What the wiring installed points into parts that are gone.
    set_gui_library(nullptr);
    set_platform(nullptr);
    set_external_programs(nullptr);
    ::unsetenv("QOV_GUI_SCRIPT");
    for (const auto& [name, value] : saved_)
      ::setenv(name.c_str(), value.c_str(), 1);
  }

  // The status the wiring stopped with, or nothing when it went through.
  std::optional<int> wire(Parts& parts) {
    // nullopt means wiring finished; a Stopped means it ended early with that status.
    try {
      wire_back_ends(parts);
    } catch (const Stopped& s) {
      return s.status;
    }
    return std::nullopt;
  }

  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(BackEndsTest, TheAnswerFileComesBeforeTheFrontEndAndRecoveryBeforeBoth) {
  std::string answers = ::testing::TempDir() + "/back_ends_answers.txt";
  std::ofstream(answers) << "# nothing\n";
  const std::string missing = ::testing::TempDir() + "/no_such_answers.txt";
  // The parts asked for, in order: the machine, the destination where an
  // extraction may have been interrupted (c:\, the registers being empty),
  // then the front end only when no answer file is named.
  struct Case {
    const char* what;
    const char* script; // QOV_GUI_SCRIPT, nullptr: unset
    bool has_machine, has_front_end;
    std::optional<int> status;
    std::vector<std::string> calls;
    bool front_end_gui; // the front end's GUI is installed
  };
  // Status 2 is the usage stop (no machine, no front end) and 99 the answer-file stop, as in
  // answer_file.h; a named answer file, readable or not, keeps "front end" out of calls, and an
  // empty name counts as none.
  const std::vector<Case> cases = {
      {"no machine", nullptr, false, true, 2, {"machine"}, false},
      {"a front end",
       nullptr,
       true,
       true,
       std::nullopt,
       {"machine", "interrupted c:\\", "front end"},
       true},
      {"an empty name is no answer file",
       "",
       true,
       true,
       std::nullopt,
       {"machine", "interrupted c:\\", "front end"},
       true},
      {"no front end",
       nullptr,
       true,
       false,
       2,
       {"machine", "interrupted c:\\", "front end"},
       false},
      {"an answer file",
       answers.c_str(),
       true,
       true,
       std::nullopt,
       {"machine", "interrupted c:\\"},
       false},
      {"an answer file that cannot be read",
       missing.c_str(),
       true,
       true,
       99,
       {"machine", "interrupted c:\\"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.script != nullptr)
      ::setenv("QOV_GUI_SCRIPT", c.script, 1);
    else
      ::unsetenv("QOV_GUI_SCRIPT");
    // Cleared before each case so a GUI library left by the previous case cannot pass the non-null
    // check below.
    set_gui_library(nullptr);
    Parts parts;
    parts.has_machine = c.has_machine;
    parts.has_front_end = c.has_front_end;
    ::testing::internal::CaptureStderr();
    std::optional<int> status = wire(parts);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(parts.calls, c.calls);
    if (status) {
      // rfind at 0 checks that the message starts with the "qov-setup: " prefix that fail()
      // prints.
      EXPECT_EQ(err.rfind("qov-setup: ", 0), 0u) << err;
    } else {
      EXPECT_NE(gui_library(), nullptr);
      EXPECT_EQ(gui_library() == &parts.gui, c.front_end_gui);
    }
  }
}

} // namespace
} // namespace qov
