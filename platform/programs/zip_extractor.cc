#include "platform/programs/zip_extractor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "platform/programs/zip_entry_rules.h"
#include "system/win1252.h"

namespace qov {
namespace {

// Folder handles kept open for the folders in use; beyond this many the
// older ones are closed and opened again when needed.
constexpr size_t kOpenFolders = 128;
constexpr const char* kInTheWay = "a file or link of that name is in the way";

std::string error_text(int error) {
  return std::strerror(error);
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

std::atomic<unsigned> temp_serial{0};

class HostPlacement : public FilePlacement {
public:
  HostPlacement(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~HostPlacement() override {
    if (fd_ >= 0)
      ::close(fd_);
    if (!temp_.empty())
      ::unlinkat(folder_, temp_.c_str(), 0);
    ::close(folder_);
  }

  bool open(std::string* why) override {
    // The temporary name starts with a dot and holds our process id, so it
    // cannot be an entry of a Windows archive being extracted beside us.
    std::string temp = ".reredodi-" + std::to_string(::getpid()) + "-" +
                       std::to_string(temp_serial.fetch_add(1) + 1) + ".part";
    fd_ =
        ::openat(folder_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      *why = "cannot create a file beside " + name_ + ": " + error_text(errno);
      return false;
    }
    temp_ = std::move(temp);
    return true;
  }

  bool write(std::span<const uint8_t> bytes, std::string* why) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        *why = "cannot write " + name_ + ": " + error_text(n < 0 ? errno : ENOSPC);
        return false;
      }
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
  }

  bool commit(const EntryTime& time, std::string* why) override {
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds(time), 0}};
    ::futimens(fd_, times);
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
      *why = "cannot write " + name_ + ": " + error_text(errno);
      return false;
    }
    // rename replaces whatever file has the name, a read-only one too, and
    // a link of that name itself, never what it points at.
    if (::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) {
      *why = "cannot replace " + name_ + ": " + error_text(errno);
      return false;
    }
    temp_.clear();
    return true;
  }

private:
  static time_t seconds(const EntryTime& t) {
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

  int folder_;
  std::string name_;
  std::string temp_;
  int fd_ = -1;
};

class HostTarget : public ExtractionTarget {
public:
  explicit HostTarget(std::string root) { folders_.push_back(Folder{0, std::move(root)}); }
  ~HostTarget() override {
    for (Folder& f : folders_)
      if (f.fd >= 0)
        ::close(f.fd);
  }

  bool open_destination(std::string* why) override {
    const std::string& root = folders_[0].name;
    for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
      std::string path = root.substr(0, slash);
      if (!path.empty() && ::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        *why = "cannot create the destination folder: " + error_text(errno);
        return false;
      }
      if (slash == std::string::npos)
        break;
    }
    // The destination comes from the machine's own name resolution and may
    // be a link; only what lies below it is opened without following links.
    folders_[0].fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folders_[0].fd < 0) {
      *why = "the destination is not a folder: " + error_text(errno);
      return false;
    }
    return true;
  }

  bool make_folder(FolderId parent, const std::string& name, FolderId* made,
                   std::string* why) override {
    trim_open_folders();
    int parent_fd = fd(parent);
    if (parent_fd < 0)
      return in_the_way(name, why);
    Listing& list = listing(parent);
    auto found = list.find(fold_name(name));
    std::string host = name;
    if (found == list.end()) {
      if (::mkdirat(parent_fd, name.c_str(), 0755) != 0) {
        *why = "cannot create folder " + name + ": " + error_text(errno);
        return false;
      }
      list.emplace(fold_name(name), Known{name, Kind::kFolder});
    } else if (found->second.kind != Kind::kFolder) {
      return in_the_way(name, why);
    } else {
      host = found->second.name;
    }
    folders_.push_back(Folder{parent, host});
    *made = folders_.size() - 1;
    if (fd(*made) < 0)
      return in_the_way(name, why);
    return true;
  }

  std::unique_ptr<FilePlacement> place_file(FolderId folder, const std::string& name,
                                            std::string* why) override {
    trim_open_folders();
    int folder_fd = fd(folder);
    Listing& list = listing(folder);
    auto found = list.find(fold_name(name));
    std::string host = name;
    if (found != list.end()) {
      if (found->second.kind == Kind::kFolder) {
        *why = "file " + name + " would replace a folder";
        return nullptr;
      }
      if (found->second.kind == Kind::kOther) {
        *why = "cannot write " + name + ": " + kInTheWay;
        return nullptr;
      }
      host = found->second.name;
    } else {
      list.emplace(fold_name(name), Known{name, Kind::kFile});
    }
    int own = folder_fd < 0 ? -1 : ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
      *why = "cannot open the folder of " + name + ": " + error_text(errno);
      return nullptr;
    }
    return std::make_unique<HostPlacement>(own, host);
  }

private:
  enum class Kind { kFolder, kFile, kOther };
  struct Known {
    std::string name;
    Kind kind;
  };
  using Listing = std::map<std::string, Known>; // folded name -> name and kind
  struct Folder {
    Folder(FolderId p, std::string n) : parent(p), name(std::move(n)) {}
    FolderId parent;
    std::string name;
    int fd = -1;
    bool listed = false;
    Listing by_key;
  };

  static bool in_the_way(const std::string& name, std::string* why) {
    *why = "cannot create folder " + name + ": " + kInTheWay;
    return false;
  }

  // The folder's handle, opened below its parent without following a link.
  int fd(FolderId id) {
    Folder& f = folders_[id];
    if (f.fd >= 0 || id == kDestination)
      return f.fd;
    int parent = fd(f.parent);
    if (parent < 0)
      return -1;
    f.fd = ::openat(parent, f.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    open_ += f.fd >= 0;
    return f.fd;
  }

  void trim_open_folders() {
    if (open_ < kOpenFolders)
      return;
    for (size_t i = 1; i < folders_.size(); ++i)
      if (folders_[i].fd >= 0) {
        ::close(folders_[i].fd);
        folders_[i].fd = -1;
      }
    open_ = 0;
  }

  // What the folder holds, listed once and then kept up to date by the
  // extraction itself: thousands of entries cost one listing per folder.
  Listing& listing(FolderId id) {
    Folder& f = folders_[id];
    if (f.listed)
      return f.by_key;
    f.listed = true;
    int dup = fd(id) < 0 ? -1 : ::fcntl(fd(id), F_DUPFD_CLOEXEC, 0);
    DIR* dir = dup < 0 ? nullptr : ::fdopendir(dup);
    if (dir == nullptr) {
      if (dup >= 0)
        ::close(dup);
      return f.by_key;
    }
    while (dirent* d = ::readdir(dir)) {
      std::string name = d->d_name;
      if (name == "." || name == "..")
        continue;
      unsigned char type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
          type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      Kind kind = type == DT_DIR ? Kind::kFolder : type == DT_REG ? Kind::kFile : Kind::kOther;
      // Two host names that differ only in case: the first one listed wins,
      // as it would for any later lookup.
      folders_[id].by_key.try_emplace(fold_name(name), Known{name, kind});
    }
    ::closedir(dir);
    return folders_[id].by_key;
  }

  std::vector<Folder> folders_;
  size_t open_ = 0;
};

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

std::unique_ptr<ExtractionTarget> host_target(const std::string& destination) {
  return std::make_unique<HostTarget>(destination);
}

ExtractOutcome extract_zip(const std::string& archive, const std::string& destination,
                           ExtractionProgress* progress, const std::string& label) {
  const std::string& shown = label.empty() ? archive : label;
  ExtractOutcome out;
  if (std::unique_ptr<ArchiveFile> file = open_host_archive(archive, &out)) {
    HostTarget target(destination);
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
  return host_target(*path);
}

} // namespace qov
