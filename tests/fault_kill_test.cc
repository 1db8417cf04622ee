// Processes killed in the middle of their writes.
//
// record_installation killed at each of its record-file operations in turn.
// A child process runs it on a real register over a temporary machine and
// ends abruptly (_exit) just before operation N. Afterwards the register
// reads without error, holds every installation recorded before (the one
// being replaced either old or new, whole), and an installation run again
// completes with the new record exactly once.
//
// An update's extraction killed (SIGKILL) at each of its write-layer
// operations in turn, from the first write to the last rename: after the
// recovery the destination holds the old set of files or the new one, byte
// for byte, nothing else, and no file of the extraction's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <atomic>
#include <map>

#include "app/main_flow.h"
#include "install/install_choices.h"
#include "install/install_register.h"
#include "platform/posix/machine_map.h"
#include "platform/posix/posix_machine.h"
#include "platform/programs/reredodi_test_machine.h"
#include "platform/programs/zip_extractor.h"
#include "system/fixed_text.h"
#include "tests/support/fault_machine.h"
#include "tests/support/zip_maker.h"

namespace qov::testing {
namespace {

// Exit code the child uses when it stops at the chosen operation. The parent requires exactly this
// code, so a child that finishes (exit 0) or fails some other way does not pass as a kill.
constexpr int kKilled = 77;
// Both counters live in each process separately after fork. The parent sets g_kill_at back to 0
// right after forking, so its own later runs never stop.
long g_operations = 0;
long g_kill_at = 0; // 0: never

// The pre-increment numbers operations from 1. With g_kill_at 3, operations 1 and 2 go through and
// the third exits before it reaches the file. _exit skips destructors and stdio flushing, so
// nothing the child holds is closed or flushed on its way out.
void count_operation() {
  if (++g_operations == g_kill_at)
    _exit(kKilled);
}

// Counts each of the five record-file operations before passing it to the wrapped file. An
// operation is counted whether or not it then fails.
class KillingRecordFile : public RecordFile {
public:
  explicit KillingRecordFile(std::unique_ptr<RecordFile> file) : file_(std::move(file)) {}
  RecordStatus open(const std::string& name, OpenMode mode) override {
    count_operation();
    return file_->open(name, mode);
  }
  RecordStatus read_next(std::span<char, kRecordSize> record) override {
    count_operation();
    return file_->read_next(record);
  }
  RecordStatus write(std::span<const char, kRecordSize> record) override {
    count_operation();
    return file_->write(record);
  }
  RecordStatus rewrite(std::span<const char, kRecordSize> record) override {
    count_operation();
    return file_->rewrite(record);
  }
  RecordStatus close() override {
    count_operation();
    return file_->close();
  }

private:
  std::unique_ptr<RecordFile> file_;
};

// Only new_record_file is overridden, so only record-file operations are counted; all other
// machine calls go straight to PosixMachine.
class KillingMachine : public PosixMachine {
public:
  explicit KillingMachine(const std::string& root)
      : PosixMachine(posix::MachineMap::in_folder(root), root) {}
  std::unique_ptr<RecordFile> new_record_file() override {
    return std::make_unique<KillingRecordFile>(PosixMachine::new_record_file());
  }
};

const std::string kFolder = "C:\\QOV\\EMPRESA";

// Resets the run state and sets the same choices on every call. Given the same register contents,
// the counting run and each killed run therefore take the same path through record_installation.
void record_apl_installation() {
  reset_run_state();
  InstallChoices& c = install_choices;
  set_text(c.runtime_family, "mf");
  set_text(c.module_code, "apl");
  set_text(c.version_code, "600");
  set_text(c.country_digit, "0");
  set_text(c.update_folder, kFolder);
  record_installation();
}

// The register reads from its start to its end with no failure.
bool readable(PosixMachine& machine, const std::string& name) {
  // The qualified call bypasses KillingMachine's override, so checking a register neither counts
  // operations nor stops the process.
  std::unique_ptr<RecordFile> file = machine.PosixMachine::new_record_file();
  RecordStatus s = file->open(name, RecordFile::OpenMode::kInput);
  // A register that does not exist counts as readable.
  if (s == RecordStatus::kNoFile)
    return true;
  if (s != RecordStatus::kDone)
    return false;
  char record[kRecordSize];
  // Reads until a status other than kDone. Only a clean end of file followed by a successful close
  // counts as readable; an error partway through returns false.
  while ((s = file->read_next(record)) == RecordStatus::kDone) {
  }
  return s == RecordStatus::kEndOfFile && file->close() == RecordStatus::kDone;
}

bool holds(const std::vector<std::string>& records, const std::string& r) {
  return std::find(records.begin(), records.end(), r) != records.end();
}

// One starting state for the two registers. "-" means the file is removed and none is written.
struct Case {
  const char* label;
  std::string mf, rm; // register contents; "-" for no file
};

// Keeps the first 78 characters of each record and ends it with a lone LF. This produces the
// hand-edited line form instead of the record form.
std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records)
    text += r.substr(0, 78) + "\n";
  return text;
}

TEST(FaultKill, EveryRecordFileOperationOfRecordInstallation) {
  // new_record is the record record_apl_installation writes. old_same is the same installation at
  // an older version. other and pos differ by folder or module. rm_same shares the folder in the
  // "rm" register.
  const std::string old_same = install_record("05.200", kFolder);
  const std::string new_record = install_record("06.000", kFolder);
  const std::string other = install_record("06.001", "D:\\OUTRA");
  const std::string pos = install_record("06.000", kFolder, "pos");
  const std::string rm_same = install_record("06.002", kFolder);
  const std::string rm_other = install_record("06.000", "\\\\SERVER\\QOV");
  // Covers three starting states. In the first, "mf" has no register and "rm" holds the same
  // folder. In the second, "mf" holds the older record among others and "rm" has no file. In the
  // third, both registers are in LF-line form.
  const Case cases[] = {
      {"no register yet", "-", rm_same + rm_other},
      {"the same installation recorded", other + old_same + pos, "-"},
      {"lines ending in LF", lines({other, pos}), lines({rm_other, rm_same})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scenario scenario;
    TempMachine m;
    m.make_folder("c/qovexemf");
    m.make_folder("c/qovexerm");
    // Restores both registers to the case's bytes before every run. Each file is removed first, so
    // a "-" case really starts without one.
    auto place = [&] {
      for (const auto& [file, bytes] :
           {std::pair{"c/qovexemf/qovinst.dir", c.mf}, std::pair{"c/qovexerm/qovinst.dir", c.rm}}) {
        std::filesystem::remove(m.host(file));
        if (bytes != "-")
          m.write_file(file, bytes);
      }
    };
    // The records that must survive, taken from the case's bytes before any run. An absent
    // register parses as empty.
    const std::vector<std::string> mf_before =
        valid_records(register_records(c.mf == "-" ? "" : c.mf));
    const std::vector<std::string> rm_before =
        valid_records(register_records(c.rm == "-" ? "" : c.rm));

    // set_platform makes the code under test use this machine until it is reset at the end of the
    // case.
    KillingMachine machine(m.root());
    set_platform(&machine);
    place();
    // An unkilled run that counts the operations. Every number from 1 to total is then a kill
    // point the same run reaches.
    g_operations = 0;
    g_kill_at = 0;
    record_apl_installation();
    const long total = g_operations;
    ASSERT_GT(total, 3);

    for (long at = 1; at <= total; ++at) {
      SCOPED_TRACE("killed before operation " + std::to_string(at));
      place();
      g_operations = 0;
      g_kill_at = at;
      // The child stops before operation `at` and never reaches _exit(0). If it did reach
      // _exit(0), the status check below would fail.
      pid_t pid = fork();
      if (pid == 0) {
        record_apl_installation();
        _exit(0);
      }
      g_kill_at = 0;
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kKilled) << status;

      // readable takes the machine's own names ("c:/..."), while read_file takes paths relative to
      // the temporary machine.
      EXPECT_TRUE(readable(machine, "c:/qovexemf/qovinst.dir"));
      EXPECT_TRUE(readable(machine, "c:/qovexerm/qovinst.dir"));
      auto mf = register_records(m.read_file("c/qovexemf/qovinst.dir"));
      auto rm = register_records(m.read_file("c/qovexerm/qovinst.dir"));
      long lost = 0;
      // Every record present before must still be there. The one exception is old_same, which may
      // already be replaced by new_record. For example, killed partway through the rewrite, "mf"
      // must hold either the 05.200 record or the 06.000 one.
      for (const std::string& r : mf_before)
        lost += r == old_same ? !(holds(mf, r) || holds(mf, new_record)) : !holds(mf, r);
      // In "rm", the same-folder record may be either still present or blanked to 78 spaces and
      // CRLF. Any other record must be unchanged.
      for (const std::string& r : rm_before)
        lost += r == rm_same ? !(holds(rm, r) || holds(rm, std::string(78, ' ') + "\r\n"))
                             : !holds(rm, r);
      EXPECT_EQ(lost, 0);
      add_to_figure("records checked", static_cast<long long>(mf_before.size() + rm_before.size()));
      add_to_figure("records lost", lost);

      // Installing again completes what the killed run began.
      record_apl_installation();
      mf = register_records(m.read_file("c/qovexemf/qovinst.dir"));
      // Exactly once: a record half-written by the killed run must not turn into a duplicate.
      EXPECT_EQ(std::count(mf.begin(), mf.end(), new_record), 1);
      for (const std::string& r : mf_before)
        EXPECT_TRUE(r == old_same || holds(mf, r)) << r;
      EXPECT_FALSE(holds(mf, old_same));
      EXPECT_FALSE(holds(register_records(m.read_file("c/qovexerm/qovinst.dir")), rm_same));
      if (!::testing::Test::HasFailure())
        add_to_figure("kill points survived", 1);
    }
    // Detaches the platform before this iteration's KillingMachine is destroyed.
    set_platform(nullptr);
  }
}

std::atomic<long> g_layer_operations{0};
long g_layer_kill_at = 0; // 0: never

// Unlike _exit in the first test, SIGKILL cannot be caught or handled. The parent checks
// WIFSIGNALED and WTERMSIG instead of an exit code.
void layer_operation() {
  if (++g_layer_operations == g_layer_kill_at)
    ::raise(SIGKILL);
}

// Counts the open, write and finish calls on each placed file, so a kill can land between two
// writes of one file. The 700000-byte item is written in several.
class KillingPlacement : public FilePlacement {
public:
  explicit KillingPlacement(std::unique_ptr<FilePlacement> p) : p_(std::move(p)) {}
  bool open(std::string* why) override { return layer_operation(), p_->open(why); }
  bool write(std::span<const uint8_t> bytes, std::string* why) override {
    return layer_operation(), p_->write(bytes, why);
  }
  bool finish(const EntryTime& time, std::string* why) override {
    return layer_operation(), p_->finish(time, why);
  }

private:
  std::unique_ptr<FilePlacement> p_;
};

// The POSIX write layer, every operation counted.
class KillingTarget : public ExtractionTarget {
public:
  explicit KillingTarget(const std::string& dest) : t_(host_target(dest)) {}
  bool open_destination(std::string* why) override {
    return layer_operation(), t_->open_destination(why);
  }
  void unmake_destination() override { layer_operation(), t_->unmake_destination(); }
  Found find(FolderId f, const std::string& n, std::string* d) override {
    return layer_operation(), t_->find(f, n, d);
  }
  bool open_folder(FolderId p, const std::string& n, FolderId* id, std::string* w) override {
    return layer_operation(), t_->open_folder(p, n, id, w);
  }
  bool create_folder(FolderId p, const std::string& n, FolderId* id, std::string* w) override {
    return layer_operation(), t_->create_folder(p, n, id, w);
  }
  // Creating the placement counts as one operation, and the placement's own calls are counted as
  // well.
  std::unique_ptr<FilePlacement> write_file(FolderId f, const std::string& temp,
                                            const std::string& shown) override {
    layer_operation();
    return std::make_unique<KillingPlacement>(t_->write_file(f, temp, shown));
  }
  bool exists(FolderId f, const std::string& n) override {
    return layer_operation(), t_->exists(f, n);
  }
  bool rename(FolderId f, const std::string& a, const std::string& b, std::string* w) override {
    return layer_operation(), t_->rename(f, a, b, w);
  }
  bool remove_file(FolderId f, const std::string& n) override {
    return layer_operation(), t_->remove_file(f, n);
  }
  bool remove_folder(FolderId p, const std::string& n) override {
    return layer_operation(), t_->remove_folder(p, n);
  }
  bool in_use(FolderId f, const std::string& n) override {
    return layer_operation(), t_->in_use(f, n);
  }
  bool checksum(FolderId f, const std::string& n, uint64_t* s, uint32_t* c) override {
    return layer_operation(), t_->checksum(f, n, s, c);
  }
  void remove_leftovers(FolderId f) override { layer_operation(), t_->remove_leftovers(f); }
  bool free_space(uint64_t* b, std::string* v) override {
    return layer_operation(), t_->free_space(b, v);
  }
  bool start_journal(const std::string& b, std::string* w) override {
    return layer_operation(), t_->start_journal(b, w);
  }
  bool add_to_journal(const std::string& b, std::string* w) override {
    return layer_operation(), t_->add_to_journal(b, w);
  }
  bool flush(std::string* w) override { return layer_operation(), t_->flush(w); }
  bool read_journal(std::string* b) override { return layer_operation(), t_->read_journal(b); }
  void remove_journal() override { layer_operation(), t_->remove_journal(); }

private:
  std::unique_ptr<ExtractionTarget> t_;
};

// A short print of a file's bytes: their size and CRC.
std::string digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, CRC " +
         std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                              static_cast<uInt>(bytes.size())));
}

// Every file and folder below `folder` with its bytes' digest ("/" for a
// folder).
std::map<std::string, std::string> contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    out[std::filesystem::relative(e.path(), folder).string()] =
        e.is_directory() ? "/" : digest(read_all(e.path()));
  return out;
}

// A machine whose drive C: is one host folder, and no register.
class DriveC : public HostNames {
public:
  explicit DriveC(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> existing(const std::string& name) override {
    if (name == "c:\\")
      return folder_;
    return std::nullopt;
  }
  std::optional<std::string> for_create(const std::string& name) override { return existing(name); }
  std::string drives() override { return "C"; }
  std::vector<std::string> folders_in(const std::string&) override { return {}; }

private:
  std::string folder_;
};

TEST(FaultKill, EveryWriteLayerOperationOfAnUpdateExtraction) {
  namespace fs = std::filesystem;
  TempFolder temp;
  // A kill is not a power cut: the page cache survives it, and on a tmpfs
  // the flush before the first rename costs nothing, whatever else the
  // machine writes meanwhile.
  std::optional<Mount> memory;
  if (Mount::available()) {
    // A 64 MiB tmpfs (64 << 20). Without mount support, the test runs directly in the temporary
    // folder.
    memory.emplace(Mount::tmpfs((temp.path() / "m").string(), 64 << 20));
    ASSERT_TRUE(memory->ok());
  }
  const fs::path dest = temp.path() / "m" / "dest";
  // The installation: files of the archive (most of them older versions,
  // a few the same, two read-only), and files of its own.
  std::vector<ZipItem> items;
  // cliente.dat and leiame.txt are not in the archive and must come through every kill unchanged.
  std::map<std::string, std::string> old_set = {{"QOVEXEMF", "/"},
                                                {"QOVEXEMF/dados", "/"},
                                                {"QOVEXEMF/dados/cliente.dat", "data of the user"},
                                                {"leiame.txt", "not the archive's"}};
  // Items are spread by i % 4 over the root, QOVEXEMF/, QOVEXEMF/novo/ and nova/sub/. Sizes are
  // 3000 + 977·i bytes, except i = 5.
  for (int i = 0; i < 24; ++i) {
    std::string folder = i % 4 == 0   ? ""
                         : i % 4 == 1 ? "QOVEXEMF/"
                         : i % 4 == 2 ? "QOVEXEMF/novo/"
                                      : "nova/sub/";
    std::string name = folder + "f" + std::to_string(i) + ".dll";
    std::string data = noise(i == 5 ? 700000 : 3000 + 977 * i, i); // one file in several writes
    items.push_back({name, data, i % 3 != 0});
    // Old versions exist for i in {0,1,4,5,8,9,12,16,17,21}: i % 4 < 2, minus 13 and 20 where i %
    // 7 == 6. Of these, f0 and QOVEXEMF/f5 (i % 5 == 0) already hold the archive's bytes.
    if (i % 4 < 2 && i % 7 != 6)
      old_set[name] = i % 5 == 0 ? data : "old " + name;
  }
  std::map<std::string, std::string> old_digests;
  for (const auto& [name, bytes] : old_set)
    old_digests[name] = bytes == "/" ? bytes : digest(bytes);
  // Starts from the old digests, then overlays every archive file and each of its parent folders.
  // Files outside the archive keep their old digests.
  std::map<std::string, std::string> new_set = old_digests;
  for (const ZipItem& item : items) {
    new_set[item.name] = digest(item.data);
    for (fs::path p = fs::path(item.name).parent_path(); !p.empty(); p = p.parent_path())
      new_set[p.string()] = "/";
  }
  const fs::path zip = temp.path() / "update.zip";
  write_all(zip, make_zip(items));
  auto install_old = [&] {
    fs::remove_all(dest);
    for (const auto& [name, bytes] : old_set) {
      if (bytes == "/")
        fs::create_directories(dest / name);
      else
        write_all(dest / name, bytes);
    }
    // Both files are in old_set and are left readable only by the owner. Permissions are not part
    // of contents(), so only their bytes are compared.
    for (const char* ro : {"f0.dll", "QOVEXEMF/f1.dll"})
      fs::permissions(dest / ro, fs::perms::owner_read);
  };
  auto extract = [&] {
    ExtractOutcome out;
    auto file = open_host_archive(zip.string(), &out);
    KillingTarget target(dest.string());
    return extract_archive(*file, target, nullptr, "update.zip");
  };

  install_old();
  g_layer_operations = 0;
  // The counting run also confirms that an uninterrupted extraction gives exactly new_set.
  ASSERT_EQ(extract().code, kExtractOk);
  ASSERT_EQ(contents(dest), new_set);
  const long total = g_layer_operations;
  ASSERT_GT(total, 100);

  long old_after = 0, new_after = 0;
  for (long at = 1; at <= total; ++at) {
    SCOPED_TRACE("killed at operation " + std::to_string(at) + " of " + std::to_string(total));
    install_old();
    g_layer_operations = 0;
    g_layer_kill_at = at;
    pid_t pid = fork();
    if (pid == 0) {
      extract();
      _exit(0);
    }
    g_layer_kill_at = 0;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // The start-up's recovery (of a destination, or of every one of the
    // machine), or (every third point) straight the next extraction, which
    // recovers first.
    if (at % 3 == 1) {
      // For example, at = 1 recovers machine-wide, at = 2 recovers this destination, and at = 3
      // goes straight to the next extraction.
      DriveC machine(dest.string());
      HostExtraction host(machine);
      recover_interrupted_extractions(host);
    } else if (at % 3 == 2) {
      std::string why;
      ASSERT_TRUE(recover_host_extraction(dest.string(), &why)) << why;
    }
    // The old-or-new check runs only after an explicit recovery. At every third point, the state
    // right after the kill is not checked.
    if (at % 3 != 0) {
      auto now = contents(dest);
      bool is_old = now == old_digests, is_new = now == new_set;
      EXPECT_TRUE(is_old || is_new);
      old_after += is_old, new_after += is_new;
    }
    // Whatever state the kill and recovery left, a full extraction must end with exactly new_set.
    ExtractOutcome out = extract();
    EXPECT_EQ(out.code, kExtractOk) << out.reason;
    EXPECT_EQ(contents(dest), new_set);
    if (!::testing::Test::HasFailure())
      add_to_figure("extraction kill points survived", 1);
  }
  add_to_figure("extraction kill points", total);
  // The points spread over the whole run: both outcomes were seen.
  EXPECT_GT(old_after, 10);
  EXPECT_GT(new_after, 10);
}

} // namespace
} // namespace qov::testing
