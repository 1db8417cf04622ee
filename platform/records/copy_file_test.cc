#include "platform/records/copy_file.h"

#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace qov::records {
namespace {

// One folder and the sources, on a disk that counts the steps asked of it and
// fails the one it is told to with the code it is given.
struct FakeDisk {
  enum class Kind { kFile, kFolder, kLink };
  struct Entry {
    Kind kind = Kind::kFile;
    std::string bytes;
  };
  std::map<std::string, std::string> sources;
  std::map<std::string, Entry> folder; // the target's folder, "T:\"
  std::string failing_step;
  int failing_code = 0;
  FileError failing_error = FileError::kOther;
  std::vector<std::string> steps;

  bool fails(const std::string& step, int* native) {
    steps.push_back(step);
    if (step != failing_step)
      return false;
    *native = failing_code;
    return true;
  }
};

// The codes the fake gives for what it finds (not for the faults it is told of).
constexpr int kNotThere = 2, kAtTheName = 40, kFolderHere = 21;

class FakeSource : public CopySource {
public:
  explicit FakeSource(std::string bytes) : bytes(std::move(bytes)) {}
  std::string bytes;
};

class FakeFolder : public CopyFolder {
public:
  explicit FakeFolder(FakeDisk& disk) : disk_(disk) {}
  FileError look_at(const std::string& name, int* native) override {
    if (disk_.fails("look_at", native))
      return disk_.failing_error;
    auto it = disk_.folder.find(name);
    if (it == disk_.folder.end())
      return *native = kNotThere, FileError::kNotFound;
    if (it->second.kind == FakeDisk::Kind::kLink)
      return *native = kAtTheName, FileError::kLink;
    if (it->second.kind == FakeDisk::Kind::kFolder)
      return *native = kFolderHere, FileError::kIsFolder;
    return FileError::kNone;
  }
  FileError write_copy(const CopySource& source, const std::string& beside, std::string* made,
                       int* native) override {
    if (disk_.fails("write_copy", native))
      return FileError::kOther;
    *made = beside + ".new";
    disk_.folder[*made] = {FakeDisk::Kind::kFile, static_cast<const FakeSource&>(source).bytes};
    return FileError::kNone;
  }
  FileError replace(const std::string& from, const std::string& to, int* native) override {
    if (disk_.fails("replace", native))
      return FileError::kDenied;
    disk_.folder[to] = disk_.folder.at(from);
    disk_.folder.erase(from);
    return FileError::kNone;
  }
  void remove(const std::string& name) override {
    disk_.steps.push_back("remove");
    disk_.folder.erase(name);
  }

private:
  FakeDisk& disk_;
};

class FakeFiles : public CopyFiles {
public:
  explicit FakeFiles(FakeDisk& disk) : disk_(disk) {}
  FileError open_source(const std::string& windows_name, std::unique_ptr<CopySource>* source,
                        int* native) override {
    if (disk_.fails("open_source", native))
      return FileError::kDenied;
    auto it = disk_.sources.find(windows_name);
    if (it == disk_.sources.end())
      return *native = kNotThere, FileError::kNotFound;
    *source = std::make_unique<FakeSource>(it->second);
    return FileError::kNone;
  }
  FileError open_target_folder(const std::string& windows_name, std::unique_ptr<CopyFolder>* folder,
                               std::string* name, int* native) override {
    if (disk_.fails("open_target_folder", native))
      return FileError::kNotFound;
    *folder = std::make_unique<FakeFolder>(disk_);
    *name = windows_name.substr(3); // after "T:\"
    return FileError::kNone;
  }

private:
  FakeDisk& disk_;
};

const std::vector<std::string> kEverySteps = {"open_source", "open_target_folder", "look_at",
                                              "write_copy", "replace"};

std::vector<std::string> first(std::size_t n, std::vector<std::string> more = {}) {
  std::vector<std::string> steps(kEverySteps.begin(), kEverySteps.begin() + n);
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// Each refusal comes from the step that met it, with that step's own code,
// before anything later is tried; the old target stays as it was and no new
// file is left beside it.
TEST(CopyFile, EachFailingStepGivesItsOwnCodeAndChangesNothing) {
  const struct {
    const char* what;
    const char* from;
    std::optional<FakeDisk::Kind> at_target;
    const char* failing_step;
    int code;
    int status;
    std::vector<std::string> steps;
  } cases[] = {
      {"no source", "S:\\none", FakeDisk::Kind::kLink, "", 0, kNotThere, first(1)},
      {"unreadable source", "S:\\new", FakeDisk::Kind::kFile, "open_source", 13, 13, first(1)},
      {"no target folder", "S:\\new", std::nullopt, "open_target_folder", 3, 3, first(2)},
      {"a link at the name", "S:\\new", FakeDisk::Kind::kLink, "", 0, kAtTheName, first(3)},
      {"a folder at the name", "S:\\new", FakeDisk::Kind::kFolder, "", 0, kFolderHere, first(3)},
      {"a full disk", "S:\\new", FakeDisk::Kind::kFile, "write_copy", 28, 28, first(4)},
      {"a rename refused", "S:\\new", FakeDisk::Kind::kFile, "replace", 5, 5, first(5, {"remove"})},
      {"a step that gives no code", "S:\\new", FakeDisk::Kind::kFile, "write_copy", 0, -1,
       first(4)},
  };
  for (const auto& c : cases) {
    FakeDisk disk;
    disk.sources["S:\\new"] = "new bytes";
    if (c.at_target)
      disk.folder["file.dll"] = {*c.at_target, "old bytes"};
    disk.failing_step = c.failing_step;
    disk.failing_code = c.code;
    auto before = disk.folder;
    FakeFiles files(disk);

    EXPECT_EQ(copy_file(files, c.from, "T:\\file.dll"), c.status) << c.what;
    EXPECT_EQ(disk.steps, c.steps) << c.what;
    ASSERT_EQ(disk.folder.size(), before.size()) << c.what << ": a file left behind";
    for (const auto& [name, entry] : before)
      EXPECT_EQ(disk.folder.at(name).bytes, entry.bytes) << c.what;
  }
}

// What looking at the name cannot tell (nothing there, a refusal to look)
// does not stop the copy: the write and the rename say whether it can be
// made. A target that was not there is made.
TEST(CopyFile, ReplacesOrMakesTheTargetFromTheSource) {
  const struct {
    const char* what;
    bool target_there;
    const char* failing_step;
    FileError look_error;
  } cases[] = {
      {"an old target", true, "", FileError::kNone},
      {"no target", false, "", FileError::kNone},
      {"a name that cannot be looked at", true, "look_at", FileError::kDenied},
      {"a name that looks like nothing", true, "look_at", FileError::kNotFound},
  };
  for (const auto& c : cases) {
    FakeDisk disk;
    disk.sources["S:\\new"] = "new bytes";
    if (c.target_there)
      disk.folder["file.dll"] = {FakeDisk::Kind::kFile, "old bytes"};
    disk.failing_step = c.failing_step;
    disk.failing_code = 99;
    disk.failing_error = c.look_error;
    FakeFiles files(disk);

    EXPECT_EQ(copy_file(files, "S:\\new", "T:\\file.dll"), 0) << c.what;
    EXPECT_EQ(disk.steps, kEverySteps) << c.what;
    ASSERT_EQ(disk.folder.size(), 1u) << c.what;
    EXPECT_EQ(disk.folder.at("file.dll").bytes, "new bytes") << c.what;
    EXPECT_EQ(disk.sources.at("S:\\new"), "new bytes") << c.what;
  }
}

} // namespace
} // namespace qov::records
