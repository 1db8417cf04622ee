#include "platform/programs/zip_extractor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/posix/host_io.h"
#include "platform/programs/zip_entry_rules.h"
#include "system/win1252.h"

namespace qov {
namespace {

constexpr const char* kInTheWay = "a file or link of that name is in the way";

std::string error_text(int error) {
  return std::strerror(error);
}

// A listing of the folder through a handle of its own: a duplicate of the
// folder's handle would share (and move) its reading position.
DIR* open_listing(int dir) {
  int own = dir < 0 ? -1 : ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = own < 0 ? nullptr : ::fdopendir(own);
  if (d == nullptr && own >= 0)
    ::close(own);
  return d;
}

class HostArchive : public ArchiveFile {
public:
  HostArchive(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~HostArchive() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, std::span<uint8_t> data) override {
    while (!data.empty()) {
      ssize_t n = ::pread(fd_, data.data(), data.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data = data.subspan(static_cast<size_t>(n));
      offset += static_cast<uint64_t>(n);
    }
    return true;
  }

private:
  int fd_;
  uint64_t size_;
};

constexpr const char* kJournal = ".reredodi~journal";

time_t seconds(const EntryTime& t) {
  if (t.unix_seconds)
    return static_cast<time_t>(*t.unix_seconds);
  struct tm tm = {};
  tm.tm_year = (t.dos_date >> 9) + 80;
  tm.tm_mon = ((t.dos_date >> 5) & 15) - 1;
  tm.tm_mday = t.dos_date & 31;
  tm.tm_hour = t.dos_time >> 11;
  tm.tm_min = (t.dos_time >> 5) & 63;
  tm.tm_sec = (t.dos_time & 31) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

bool own_name(const std::string& name) {
  return name.rfind(kOwnPrefix, 0) == 0;
}

// The folders reached below the destination, each opened without following
// a link. Only a few handles stay open (the destination's and a cache of
// the folders used last, a quarter of the process's handle limit at most); any other folder is
// opened again from its nearest open ancestor, level by level. Workers open their files through it
// too, so it is guarded.
class FolderHandles {
public:
  using FolderId = ExtractionTarget::FolderId;

  ~FolderHandles() {
    for (Folder& f : folders_)
      if (f.fd >= 0)
        ::close(f.fd);
  }

  FolderId add(FolderId parent, std::string name, int fd) {
    std::lock_guard lock(mutex_);
    folders_.push_back({parent, std::move(name), -1});
    FolderId id = folders_.size() - 1;
    if (id == ExtractionTarget::kDestination)
      folders_[id].fd = fd;
    else if (fd >= 0)
      keep(id, fd);
    return id;
  }

  const std::string& name(FolderId id) {
    std::lock_guard lock(mutex_);
    return folders_[id].name;
  }

  // Runs `use` with the folder's handle (-1 when it cannot be opened), the
  // lock held so that the handle stays open meanwhile.
  template <typename Use> auto with(FolderId id, Use&& use) {
    std::lock_guard lock(mutex_);
    return use(fd(id));
  }

private:
  // A quarter of the process's handle limit, at least 16, at most 256.
  static size_t cache_size() {
    struct rlimit limit;
    rlim_t n = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur / 4 : 64;
    return static_cast<size_t>(std::clamp<rlim_t>(n, 16, 256));
  }
  const size_t cached_ = cache_size();
  struct Folder {
    FolderId parent;
    std::string name;
    int fd;
  };

  int fd(FolderId id) {
    if (folders_[id].fd >= 0 || id == ExtractionTarget::kDestination) {
      touch(id);
      return folders_[id].fd;
    }
    std::vector<FolderId> chain; // from the folder up to an open one
    FolderId at = id;
    for (; folders_[at].fd < 0 && at != ExtractionTarget::kDestination; at = folders_[at].parent)
      chain.push_back(at);
    int parent = folders_[at].fd;
    if (parent < 0)
      return -1;
    // Each level opened on the way is kept too: the folders of an archive
    // share their first levels.
    for (size_t i = chain.size(); i-- > 0;) {
      parent = ::openat(parent, folders_[chain[i]].name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (parent < 0)
        return -1;
      keep(chain[i], parent);
    }
    return parent;
  }

  void keep(FolderId id, int fd) {
    if (recent_.size() >= cached_) {
      FolderId old = recent_.back();
      recent_.pop_back();
      ::close(folders_[old].fd);
      folders_[old].fd = -1;
    }
    folders_[id].fd = fd;
    recent_.push_front(id);
  }

  void touch(FolderId id) {
    if (id == ExtractionTarget::kDestination || recent_.front() == id)
      return;
    recent_.erase(std::find(recent_.begin(), recent_.end(), id));
    recent_.push_front(id);
  }

  std::mutex mutex_;
  std::vector<Folder> folders_;
  std::deque<FolderId> recent_; // the open ones but the destination, latest first
};

class HostPlacement : public FilePlacement {
public:
  HostPlacement(FolderHandles& folders, ExtractionTarget::FolderId folder, std::string temp,
                std::string shown)
      : folders_(folders), folder_(folder), temp_(std::move(temp)), shown_(std::move(shown)) {}
  ~HostPlacement() override {
    if (fd_ >= 0)
      ::close(fd_);
    if (created_ && !finished_)
      folders_.with(folder_, [&](int dir) { return ::unlinkat(dir, temp_.c_str(), 0); });
  }

  bool open(std::string* why) override {
    int error = 0;
    fd_ = folders_.with(folder_, [&](int dir) {
      if (dir < 0) {
        error = ENOTDIR;
        return -1;
      }
      int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
      int fd = ::openat(dir, temp_.c_str(), flags, 0644);
      // A file of this name is a leftover of our own: no entry may have it.
      if (fd < 0 && errno == EEXIST && ::unlinkat(dir, temp_.c_str(), 0) == 0)
        fd = ::openat(dir, temp_.c_str(), flags, 0644);
      error = errno;
      return fd;
    });
    if (fd_ < 0) {
      *why = "cannot create a file beside " + shown_ + ": " + error_text(error);
      return false;
    }
    created_ = true;
    return true;
  }

  bool write(std::span<const uint8_t> bytes, std::string* why) override {
    if (int error = posix::write_whole(fd_, bytes)) {
      *why = "cannot write " + shown_ + ": " + error_text(error);
      return false;
    }
    return true;
  }

  bool finish(const EntryTime& time, std::string* why) override {
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds(time), 0}};
    ::futimens(fd_, times);
#ifdef __linux__
    // The file's data starts on its way to the disk now, while the workers
    // go on: the flush before the first rename then has little left to do.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
      *why = "cannot write " + shown_ + ": " + error_text(errno);
      return false;
    }
    finished_ = true;
    return true;
  }

private:
  FolderHandles& folders_;
  ExtractionTarget::FolderId folder_;
  std::string temp_, shown_;
  int fd_ = -1;
  bool created_ = false, finished_ = false;
};

class HostTarget : public ExtractionTarget {
public:
  HostTarget(std::string root, std::string volume)
      : root_(std::move(root)), volume_(std::move(volume)) {}
  ~HostTarget() override {
    if (journal_ >= 0)
      ::close(journal_);
  }

  bool open_destination(std::string* why) override {
    for (size_t slash = root_.find('/', 1);; slash = root_.find('/', slash + 1)) {
      std::string path = root_.substr(0, slash);
      if (!path.empty()) {
        if (::mkdir(path.c_str(), 0755) == 0)
          made_.push_back(path);
        else if (errno != EEXIST) {
          *why = "cannot create the destination folder: " + error_text(errno);
          return false;
        }
      }
      if (slash == std::string::npos)
        break;
    }
    // The destination comes from the machine's own name resolution and may
    // be a link; only what lies below it is opened without following links.
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *why = "the destination is not a folder: " + error_text(errno);
      return false;
    }
    folders_.add(kDestination, root_, fd);
    listings_.emplace_back();
    return true;
  }

  void unmake_destination() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (::rmdir(it->c_str()) != 0)
        break;
    made_.clear();
  }

  Found find(FolderId folder, const std::string& name, std::string* on_disk) override {
    Listing& list = listing(folder);
    auto found = list.find(fold_name(name));
    if (found == list.end())
      return Found::kNothing;
    *on_disk = found->second.name;
    return found->second.kind;
  }

  bool open_folder(FolderId parent, const std::string& name, FolderId* id,
                   std::string* why) override {
    int fd = folders_.with(parent, [&](int dir) {
      return dir < 0 ? -1
                     : ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0) {
      *why = "cannot create folder " + name + ": " + kInTheWay;
      return false;
    }
    *id = folders_.add(parent, name, fd);
    listings_.emplace_back();
    return true;
  }

  bool create_folder(FolderId parent, const std::string& name, FolderId* id,
                     std::string* why) override {
    int error = 0;
    bool made = folders_.with(parent, [&](int dir) {
      bool ok = dir >= 0 && ::mkdirat(dir, name.c_str(), 0755) == 0;
      error = dir < 0 ? ENOTDIR : errno;
      return ok;
    });
    if (!made) {
      *why = "cannot create folder " + name + ": " + error_text(error);
      return false;
    }
    listing(parent).emplace(fold_name(name), Known{name, Found::kFolder});
    *id = folders_.add(parent, name, -1);
    listings_.emplace_back();
    listings_.back().listed = true; // new, so empty
    return true;
  }

  std::unique_ptr<FilePlacement> write_file(FolderId folder, const std::string& temp,
                                            const std::string& shown) override {
    return std::make_unique<HostPlacement>(folders_, folder, temp, shown);
  }

  bool exists(FolderId folder, const std::string& name) override {
    struct stat st;
    return at(folder,
              [&](int dir) { return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW); });
  }

  bool rename(FolderId folder, const std::string& from, const std::string& to,
              std::string* why) override {
    int error = 0;
    bool ok = at(folder, [&](int dir) {
      int rc = ::renameat(dir, from.c_str(), dir, to.c_str());
      error = errno;
      return rc;
    });
    if (!ok) {
      *why = "cannot replace " + (own_name(to) ? from : to) + ": " + error_text(error);
      return false;
    }
    forget(folder, from);
    if (!own_name(to))
      listing(folder).insert_or_assign(fold_name(to), Known{to, Found::kFile});
    return true;
  }

  bool remove_file(FolderId folder, const std::string& name) override {
    if (!at(folder, [&](int dir) { return ::unlinkat(dir, name.c_str(), 0); }))
      return false;
    forget(folder, name);
    return true;
  }

  bool remove_folder(FolderId parent, const std::string& name) override {
    if (!at(parent, [&](int dir) { return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR); }))
      return false;
    forget(parent, name);
    return true;
  }

  bool in_use(FolderId folder, const std::string& name) override {
    return at(folder, [&](int dir) {
      int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0)
        return -1;
      int rc = ::flock(fd, LOCK_EX | LOCK_NB);
      bool held = rc != 0 && errno == EWOULDBLOCK;
      ::close(fd); // also lets our lock go
      return held ? 0 : -1;
    });
  }

  bool checksum(FolderId folder, const std::string& name, uint64_t* size, uint32_t* crc) override {
    int fd = folders_.with(folder, [&](int dir) {
      return dir < 0 ? -1 : ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0)
      return false;
    std::vector<uint8_t> buffer(1 << 16);
    uLong sum = crc32(0, nullptr, 0);
    *size = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
      sum = crc32(sum, buffer.data(), static_cast<uInt>(n));
      *size += static_cast<uint64_t>(n);
    }
    ::close(fd);
    *crc = static_cast<uint32_t>(sum);
    return n == 0;
  }

  void remove_leftovers(FolderId folder) override {
    folders_.with(folder, [&](int dir) {
      DIR* d = open_listing(dir);
      if (d == nullptr)
        return 0;
      std::vector<std::string> ours;
      while (dirent* e = ::readdir(d))
        if (own_name(e->d_name) &&
            !(folder == kDestination && std::strcmp(e->d_name, kJournal) == 0))
          ours.push_back(e->d_name);
      for (const std::string& name : ours)
        ::unlinkat(dir, name.c_str(), 0);
      ::closedir(d);
      return 0;
    });
  }

  bool free_space(uint64_t* bytes, std::string* volume) override {
    struct statvfs st;
    if (!at(kDestination, [&](int dir) { return ::fstatvfs(dir, &st); }))
      return false;
    *bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    *volume = volume_.empty() ? root_ : volume_;
    return true;
  }

  bool start_journal(const std::string& bytes, std::string* why) override {
    if (journal_ >= 0)
      ::close(journal_);
    journal_ = folders_.with(kDestination, [&](int dir) {
      return ::openat(dir, kJournal,
                      O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    });
    if (journal_ < 0) {
      *why = std::string("cannot write the journal: ") + error_text(errno);
      return false;
    }
    return add_to_journal(bytes, why);
  }

  bool add_to_journal(const std::string& bytes, std::string* why) override {
    auto data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (int error = posix::write_whole(journal_, std::span<const uint8_t>(data, bytes.size()))) {
      *why = std::string("cannot write the journal: ") + error_text(error);
      return false;
    }
    return true;
  }

  // One syncfs() writes out the new files' data, their names and the
  // journal together: far cheaper than a flush of each file, and it makes
  // a commit on the disk mean that every new file is whole there.
  bool flush(std::string* why) override {
    int rc = at(kDestination, [&](int dir) { return ::syncfs(dir); }) ? ::fsync(journal_) : -1;
    if (rc != 0) {
      *why = std::string("cannot write the journal: ") + error_text(errno);
      return false;
    }
    return true;
  }

  bool read_journal(std::string* bytes) override {
    int fd = folders_.with(kDestination, [&](int dir) {
      return ::openat(dir, kJournal, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0)
      return false;
    bytes->clear();
    char buffer[1 << 14];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
      bytes->append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return true;
  }

  void remove_journal() override {
    if (journal_ >= 0)
      ::close(journal_);
    journal_ = -1;
    at(kDestination, [&](int dir) { return ::unlinkat(dir, kJournal, 0); });
  }

private:
  using Known = struct {
    std::string name;
    Found kind;
  };
  using Listing = std::map<std::string, Known>; // folded name -> name and kind
  struct Listed {
    bool listed = false;
    Listing by_key;
  };

  // Runs a call returning 0 on success with the folder's handle.
  template <typename Call> bool at(FolderId folder, Call&& call) {
    return folders_.with(folder, [&](int dir) { return dir >= 0 && call(dir) == 0; });
  }

  // A name gone from the folder, for the listing (below) to stay true.
  void forget(FolderId folder, const std::string& name) {
    Listing& list = listing(folder);
    auto found = list.find(fold_name(name));
    if (found != list.end() && found->second.name == name)
      list.erase(found);
  }

  // What the folder holds, listed once and then kept up to date by the
  // extraction itself: thousands of entries cost one listing per folder.
  Listing& listing(FolderId id) {
    Listed& l = listings_[id];
    if (l.listed)
      return l.by_key;
    l.listed = true;
    folders_.with(id, [&](int dir) {
      DIR* d = open_listing(dir);
      if (d == nullptr)
        return 0;
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
          continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
          struct stat st;
          if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        Found kind = type == DT_DIR   ? Found::kFolder
                     : type == DT_REG ? Found::kFile
                                      : Found::kOther;
        // Two host names that differ only in case: the first one listed
        // wins, as it would for any later lookup.
        l.by_key.try_emplace(fold_name(name), Known{name, kind});
      }
      ::closedir(d);
      return 0;
    });
    return l.by_key;
  }

  std::string root_, volume_;
  FolderHandles folders_;
  std::deque<Listed> listings_; // by folder; a deque keeps references valid
  std::vector<std::string> made_;
  int journal_ = -1;
};

// Whether an interrupted extraction left its journal in the host folder.
bool has_journal(const std::string& destination) {
  struct stat st;
  return ::lstat((destination + "/" + kJournal).c_str(), &st) == 0;
}

// The block's name, quoted, for a report.
std::string quoted_name(const std::string& w1252_name) {
  std::string out = "\"";
  out += utf8_from_w1252(w1252_name);
  out += '"';
  return out;
}

} // namespace

std::unique_ptr<ArchiveFile> open_host_archive(const std::string& path, ExtractOutcome* out) {
  // Opened without blocking, so that a fifo's name does not wait for a
  // writer; anything but a regular file (a folder, a device, a fifo) is
  // refused before it is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    *out = extraction_failure(kExtractMissingArchive,
                              error == ENOENT ? "not found" : "cannot read: " + error_text(error));
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    *out = extraction_failure(kExtractMissingArchive, "not a regular file");
    return nullptr;
  }
  return std::make_unique<HostArchive>(fd, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<ExtractionTarget> host_target(const std::string& destination,
                                              const std::string& volume) {
  return std::make_unique<HostTarget>(destination, volume);
}

ExtractOutcome extract_zip(const std::string& archive, const std::string& destination,
                           ExtractionProgress* progress, const std::string& label) {
  const std::string& shown = label.empty() ? archive : label;
  ExtractOutcome out;
  if (std::unique_ptr<ArchiveFile> file = open_host_archive(archive, &out)) {
    HostTarget target(destination, "");
    out = extract_archive(*file, target, progress, shown);
  }
  if (out.code != kExtractOk && progress != nullptr)
    progress->failure(shown, out.reason);
  return out;
}

std::unique_ptr<ArchiveFile> HostExtraction::open_archive(const std::string& name,
                                                          ExtractOutcome* out) {
  auto path = name.empty() ? std::nullopt : names_.existing(name);
  if (!path) {
    *out = extraction_failure(kExtractMissingArchive, "not found");
    return nullptr;
  }
  return open_host_archive(*path, out);
}

std::unique_ptr<ExtractionTarget> HostExtraction::destination(const std::string& name,
                                                              ExtractOutcome* out) {
  auto path = name.empty() ? std::nullopt : names_.for_create(name);
  if (!path) {
    *out = extraction_failure(kExtractNoDestination, quoted_name(name));
    return nullptr;
  }
  // The volume in reasons: the drive of the Windows name.
  std::string volume = name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : name;
  if (!volume.empty())
    volume[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(volume[0])));
  return host_target(*path, utf8_from_w1252(volume));
}

std::optional<std::string> HostExtraction::read_file(const std::string& name) {
  auto path = names_.existing(name);
  int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0)
    return std::nullopt;
  std::string bytes;
  char buffer[1 << 14];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

std::unique_ptr<ExtractionTarget> HostExtraction::interrupted(const std::string& name) {
  auto path = names_.existing(name);
  if (!path || !has_journal(*path))
    return nullptr;
  return host_target(*path);
}

bool recover_host_extraction(const std::string& destination, std::string* why) {
  if (!has_journal(destination))
    return true;
  HostTarget target(destination, "");
  return target.open_destination(why) && recover_extraction(target, why);
}

} // namespace qov
