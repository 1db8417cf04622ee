// The Win32 write layer's all-or-nothing extraction of an update. Its
// process ended (TerminateProcess) at points spread from the first write to
// the last rename: the recovery start-up runs leaves the old set of files or
// the new one, byte for byte, with nothing of the extraction's own, and the
// next extraction completes the update. A file held open without sharing:
// the archive fails as in use, nothing changed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <map>

#include "platform/windows/wide_text.h"
#include "platform/windows/zip_extractor.h"
#include "tests/support/zip_maker.h"
#include "tests/windows/support/temp_folder.h"

namespace qov {
namespace {

using testing::make_zip;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using testing::ZipItem;

// Counts every call made through the ending wrappers. The parent reads it after one full
// extraction to learn the total number of operations, which must be more than 40.
long g_operations = 0;
// Only the child process sets this, from QOV_END_AT. It is the 1-based number of the operation
// that ends the process.
long g_end_at = 0; // 0: never

// The counter is incremented before the comparison, so the first operation is number 1 and a
// g_end_at of 0 never matches. On a match the process ends with status 77 before the wrapped call
// runs, so operation g_end_at never takes effect.
void operation() {
  if (++g_operations == g_end_at)
    TerminateProcess(GetCurrentProcess(), 77);
}

// Wraps each file that the target hands out, so that opening, writing and finishing a file also
// count as operations. This lets the end fall in the middle of a file's bytes, not only between
// calls on the target.
class EndingPlacement : public FilePlacement {
public:
  explicit EndingPlacement(std::unique_ptr<FilePlacement> p) : p_(std::move(p)) {}
  // The comma operator runs operation() first, then returns the wrapped call's result unchanged.
  // Every wrapper in both classes uses this form.
  bool open(std::string* why) override { return operation(), p_->open(why); }
  bool write(std::span<const uint8_t> bytes, std::string* why) override {
    return operation(), p_->write(bytes, why);
  }
  bool finish(const EntryTime& time, std::string* why) override {
    return operation(), p_->finish(time, why);
  }

private:
  std::unique_ptr<FilePlacement> p_;
};

// The Win32 write layer, the process ended at its operation g_end_at.
class EndingTarget : public ExtractionTarget {
public:
  explicit EndingTarget(std::unique_ptr<ExtractionTarget> t) : t_(std::move(t)) {}
  bool open_destination(std::string* why) override {
    return operation(), t_->open_destination(why);
  }
  void unmake_destination() override { operation(), t_->unmake_destination(); }
  Found find(FolderId f, const std::string& n, std::string* d) override {
    return operation(), t_->find(f, n, d);
  }
  bool open_folder(FolderId p, const std::string& n, FolderId* id, std::string* w) override {
    return operation(), t_->open_folder(p, n, id, w);
  }
  bool create_folder(FolderId p, const std::string& n, FolderId* id, std::string* w) override {
    return operation(), t_->create_folder(p, n, id, w);
  }
  std::unique_ptr<FilePlacement> write_file(FolderId f, const std::string& temp,
                                            const std::string& shown) override {
    // Counts once for creating the file, then wraps the placement so that its later open, write
    // and finish calls are counted too.
    operation();
    return std::make_unique<EndingPlacement>(t_->write_file(f, temp, shown));
  }
  bool exists(FolderId f, const std::string& n) override { return operation(), t_->exists(f, n); }
  bool rename(FolderId f, const std::string& a, const std::string& b, std::string* w) override {
    return operation(), t_->rename(f, a, b, w);
  }
  bool remove_file(FolderId f, const std::string& n) override {
    return operation(), t_->remove_file(f, n);
  }
  bool remove_folder(FolderId p, const std::string& n) override {
    return operation(), t_->remove_folder(p, n);
  }
  bool in_use(FolderId f, const std::string& n) override { return operation(), t_->in_use(f, n); }
  bool checksum(FolderId f, const std::string& n, uint64_t* s, uint32_t* c) override {
    return operation(), t_->checksum(f, n, s, c);
  }
  void remove_leftovers(FolderId f) override { operation(), t_->remove_leftovers(f); }
  bool free_space(uint64_t* b, std::string* v) override {
    return operation(), t_->free_space(b, v);
  }
  bool start_journal(const std::string& b, std::string* w) override {
    return operation(), t_->start_journal(b, w);
  }
  bool add_to_journal(const std::string& b, std::string* w) override {
    return operation(), t_->add_to_journal(b, w);
  }
  bool flush(std::string* w) override { return operation(), t_->flush(w); }
  bool read_journal(std::string* b) override { return operation(), t_->read_journal(b); }
  void remove_journal() override { operation(), t_->remove_journal(); }

private:
  std::unique_ptr<ExtractionTarget> t_;
};

// The archive is opened first, and the destination is opened only if that succeeded. If either
// fails, `out` keeps whatever the failing call wrote. Only with a target does extract_archive run,
// and it runs through EndingTarget so that each target operation is counted.
int32_t extract(const std::string& zip, const std::string& dest, std::string* reason) {
  WindowsExtraction host;
  ExtractOutcome out;
  auto file = host.open_archive(zip, &out);
  auto target = file ? host.destination(dest, &out) : nullptr;
  if (target) {
    EndingTarget ending(std::move(target));
    out = extract_archive(*file, ending, nullptr, zip);
  }
  *reason = out.reason;
  return out.code;
}

// Every file and folder below `folder`: its bytes ("/" for a folder).
void contents(const std::string& folder, const std::string& prefix,
              std::map<std::string, std::string>* out) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE)
    return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..")
      continue;
    // A folder is recorded as "/" and then walked with the prefix extended by a backslash. Keys
    // are therefore relative paths such as "QOVEXEMF\\cliente.dat".
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*out)[prefix + name] = "/";
      contents(folder + "\\" + name, prefix + name + "\\", out);
    } else {
      (*out)[prefix + name] = read_file(folder + "\\" + name);
    }
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

// The map keeps its keys sorted, so comparing two results compares whole trees, bytes included.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  contents(folder, "", &out);
  return out;
}

// Runs this test again in a process of its own that extracts and ends at
// operation `at`; its exit code.
DWORD run_ending_at(long at, const std::string& zip, const std::string& dest) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // CreateProcessA is given a null environment, so the child inherits these three variables. The
  // test reads them when it runs as the child.
  SetEnvironmentVariableA("QOV_END_AT", std::to_string(at).c_str());
  SetEnvironmentVariableA("QOV_END_ZIP", zip.c_str());
  SetEnvironmentVariableA("QOV_END_DEST", dest.c_str());
  std::string line =
      std::string("\"") + self +
      "\" --gtest_filter=ExtractionRecovery.AnUpdateEndedAtManyPointsIsFinishedOrUndone";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // Only QOV_END_AT is cleared, once the child has its copy; without it the test body does not
  // take the child branch.
  SetEnvironmentVariableA("QOV_END_AT", nullptr);
  // 1000 is not 77, so a child that failed to start fails the caller's assertion.
  if (!started)
    return 1000;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

TEST(ExtractionRecovery, AnUpdateEndedAtManyPointsIsFinishedOrUndone) {
  if (const char* at = std::getenv("QOV_END_AT")) {
    // The child: extracts and ends at the operation.
    g_end_at = std::atol(at);
    std::string reason;
    extract(std::getenv("QOV_END_ZIP"), std::getenv("QOV_END_DEST"), &reason);
    // If the chosen operation never comes, the child exits with 0 rather than 77, and the parent's
    // check fails.
    ExitProcess(0);
  }
  TempFolder dir;
  std::vector<ZipItem> items;
  std::map<std::string, std::string> old_set = {{"QOVEXEMF", "/"},
                                                {"QOVEXEMF\\cliente.dat", "data of the user"}};
  // i % 3 puts each file at the root, in QOVEXEMF or in NOVA. Sizes grow by 3000 bytes each, e.g.
  // i = 8 gives 26000 bytes of 'i'.
  for (int i = 0; i < 9; ++i) {
    std::string folder = i % 3 == 0 ? "" : i % 3 == 1 ? "QOVEXEMF\\" : "NOVA\\";
    std::string name = folder + "F" + std::to_string(i) + ".DLL";
    std::string data(2000 + 3000 * i, static_cast<char>('a' + i));
    std::string zip_name = name;
    for (char& c : zip_name)
      c = c == '\\' ? '/' : c;
    items.push_back({zip_name, data, i % 2 == 0});
    // The old install has F0, F1, F3, F6 and F7. F2, F4, F5 and F8, and the whole NOVA folder,
    // exist only after the update.
    if (i % 3 != 2 && i != 4)
      old_set[name] = "old " + name;
  }
  // Starting from the old set means cliente.dat, which is not in the zip, must come through
  // untouched.
  std::map<std::string, std::string> new_set = old_set;
  new_set["NOVA"] = "/";
  for (const ZipItem& item : items) {
    std::string name = item.name;
    for (char& c : name)
      c = c == '/' ? '\\' : c;
    new_set[name] = item.data;
  }
  const std::string zip = dir / "update.zip";
  write_file(zip, make_zip(items));
  const std::string dest = dir / "dest";
  auto install_old = [&] {
    testing::make_folder(dest);
    for (const auto& [name, bytes] : old_set) {
      if (bytes == "/")
        testing::make_folder(dest + "\\" + name);
      else
        write_file(dest + "\\" + name, bytes);
    }
    // The old F0.DLL is read-only, and the extraction must still replace it.
    SetFileAttributesA((dest + "\\F0.DLL").c_str(), FILE_ATTRIBUTE_READONLY);
  };
  auto remove_all = [&] {
    std::map<std::string, std::string> now = contents(dest);
    // Keys are walked in reverse sorted order, so files inside a folder are deleted before the
    // folder itself. The read-only attribute is cleared first so F0.DLL can be deleted.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      std::string name = dest + "\\" + it->first;
      SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (it->second == "/")
        RemoveDirectoryA(name.c_str());
      else
        DeleteFileA(name.c_str());
    }
  };

  install_old();
  std::string reason;
  // The counter is reset so that the total covers just this extraction.
  g_operations = 0;
  ASSERT_EQ(extract(zip, dest, &reason), kExtractOk) << reason;
  ASSERT_EQ(contents(dest), new_set);
  const long total = g_operations;
  ASSERT_GT(total, 40);

  int old_after = 0, new_after = 0;
  // The stride of total/12 gives about twelve end points. For example, with a total of 60 the ends
  // fall at 3, 8, 13, …, 58.
  for (long at = 3; at <= total; at += total / 12) {
    SCOPED_TRACE("ended at operation " + std::to_string(at) + " of " + std::to_string(total));
    remove_all();
    install_old();
    // Status 77 proves the child ended at the chosen operation and not some other way.
    ASSERT_EQ(run_ending_at(at, zip, dest), 77u);
    // Recovery runs the way start-up would run it, before the folder is inspected.
    ASSERT_TRUE(recover_windows_extraction(wide_from_utf8(dest), &reason)) << reason;
    auto now = contents(dest);
    bool is_old = now == old_set, is_new = now == new_set;
    EXPECT_TRUE(is_old || is_new);
    // The bools add as 0 or 1.
    old_after += is_old, new_after += is_new;
    ASSERT_EQ(extract(zip, dest, &reason), kExtractOk) << reason;
    EXPECT_EQ(contents(dest), new_set);
  }
  // Both outcomes must have occurred, so some end points fell before the switch to the new set and
  // some after it.
  EXPECT_GT(old_after, 0);
  EXPECT_GT(new_after, 0);
  remove_all();
}

// A file of the installation held open without sharing (as a running
// program holds its DLLs): the archive fails with "in use", nothing of it
// changed; once the file is let go the same archive goes through.
TEST(ExtractionRecovery, AFileInUseFailsTheArchiveWithNothingChanged) {
  TempFolder dir;
  testing::make_folder(dir / "QOVEXEMF");
  write_file(dir / "QOVEXEMF\\RUN.DLL", "old dll");
  write_file(dir / "QOVEXEMF\\A.TXT", "old a");
  write_file(dir / "rt.zip", make_zip({{"QOVEXEMF/A.TXT", "new a"},
                                       {"QOVEXEMF/RUN.DLL", "new dll"},
                                       {"QOVEXEMF/NOVO/B.TXT", "new b"}}));
  const std::map<std::string, std::string> before = contents(dir / "QOVEXEMF");
  // A share mode of 0 means no other open of RUN.DLL can succeed while this handle is held.
  HANDLE held = CreateFileA((dir / "QOVEXEMF\\RUN.DLL").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string reason;
  // This uses the library's own extract_zip, with no ending wrapper, and the temp folder as the
  // destination.
  EXPECT_EQ(extract_zip(dir / "rt.zip", dir.path(), &reason), kExtractWriteFailure);
  EXPECT_EQ(reason, "write failure: in use: \"QOVEXEMF/RUN.DLL\"");
  CloseHandle(held);
  // Compared after the file is released, so any file or folder the failed attempt left (NOVO
  // included) would show up.
  EXPECT_EQ(contents(dir / "QOVEXEMF"), before);
  ASSERT_EQ(extract_zip(dir / "rt.zip", dir.path(), &reason), kExtractOk) << reason;
  EXPECT_EQ(read_file(dir / "QOVEXEMF\\RUN.DLL"), "new dll");
  EXPECT_EQ(read_file(dir / "QOVEXEMF\\NOVO\\B.TXT"), "new b");
}

} // namespace
} // namespace qov
