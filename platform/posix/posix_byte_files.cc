#include "platform/posix/posix_byte_files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_machine.h"

namespace qov::posix {
namespace {

using records::Access;
using records::ByteFile;
using records::ByteFolder;
using records::FileError;

FileError error_of(int error) {
  switch (error) {
  case 0:
    return FileError::kNone;
  case ENOENT:
  case ENOTDIR:
    return FileError::kNotFound;
  case EISDIR:
    return FileError::kIsFolder;
  case EACCES:
  case EPERM:
  case EROFS:
    return FileError::kDenied;
  case ELOOP:
    return FileError::kLink;
  default:
    return FileError::kOther;
  }
}

// What an entry of a folder is, without following it when it is a link.
FileError kind_of(int folder, const std::string& name, struct stat* st) {
  if (fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
    return error_of(errno);
  return S_ISLNK(st->st_mode) ? FileError::kLink : FileError::kNone;
}

class PosixByteFile : public ByteFile {
public:
  explicit PosixByteFile(int fd) : fd_(fd) {}
  ~PosixByteFile() override { ::close(fd_); }
  PosixByteFile(const PosixByteFile&) = delete;
  PosixByteFile& operator=(const PosixByteFile&) = delete;

  FileError size(uint64_t* size) override {
    struct stat st;
    if (fstat(fd_, &st) != 0)
      return error_of(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return FileError::kNone;
  }

  FileError read_at(uint64_t offset, std::span<char> into, std::size_t* got) override {
    *got = 0;
    while (*got < into.size()) {
      ssize_t n =
          pread(fd_, into.data() + *got, into.size() - *got, static_cast<off_t>(offset + *got));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return error_of(errno);
      if (n == 0)
        break;
      *got += static_cast<std::size_t>(n);
    }
    return FileError::kNone;
  }

  FileError write_at(uint64_t offset, std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n =
          pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return n == 0 ? FileError::kOther : error_of(errno);
      done += static_cast<std::size_t>(n);
    }
    return FileError::kNone;
  }

  FileError truncate(uint64_t size) override {
    return ftruncate(fd_, static_cast<off_t>(size)) == 0 ? FileError::kNone : error_of(errno);
  }

  FileError flush() override { return fsync(fd_) == 0 ? FileError::kNone : error_of(errno); }

private:
  int fd_;
};

class PosixByteFolder : public ByteFolder {
public:
  explicit PosixByteFolder(int fd) : fd_(fd) {}
  ~PosixByteFolder() override { ::close(fd_); }
  PosixByteFolder(const PosixByteFolder&) = delete;
  PosixByteFolder& operator=(const PosixByteFolder&) = delete;

  FileError open(const std::string& name, Access access, std::unique_ptr<ByteFile>* file) override {
    struct stat st;
    if (FileError e = kind_of(fd_, name, &st); e != FileError::kNone)
      return e;
    if (S_ISDIR(st.st_mode))
      return FileError::kIsFolder;
    if (!S_ISREG(st.st_mode))
      return FileError::kOther; // a device or a pipe is no register
    return open_plain(name, access == Access::kRead ? O_RDONLY : O_RDWR, file);
  }

  FileError create(const std::string& name, std::unique_ptr<ByteFile>* file, bool* made) override {
    struct stat st;
    FileError e = kind_of(fd_, name, &st);
    *made = e == FileError::kNotFound;
    if (*made)
      return open_plain(name, O_RDWR | O_CREAT | O_EXCL, file);
    if (e != FileError::kNone)
      return e;
    if (S_ISDIR(st.st_mode))
      return FileError::kIsFolder;
    if (!S_ISREG(st.st_mode))
      return FileError::kOther;
    return open_plain(name, O_RDWR | O_TRUNC, file);
  }

  // Named after the file it stands beside, with its permissions.
  FileError create_temporary(const std::string& beside, std::unique_ptr<ByteFile>* file,
                             std::string* name) override {
    struct stat st;
    mode_t mode =
        fstatat(fd_, beside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode & 07777 : 0666;
    // Another name when a killed run left its file behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
      *name = beside + ".qov-records" + (attempt == 0 ? "" : std::to_string(attempt));
      int fd = openat(fd_, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        fchmod(fd, mode); // the creation mask may have taken bits away
        *file = std::make_unique<PosixByteFile>(fd);
        return FileError::kNone;
      }
      if (errno != EEXIST)
        return error_of(errno);
    }
    return FileError::kOther;
  }

  FileError replace(const std::string& from, const std::string& to) override {
    return renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? FileError::kNone : error_of(errno);
  }

  FileError remove(const std::string& name) override {
    return unlinkat(fd_, name.c_str(), 0) == 0 ? FileError::kNone : error_of(errno);
  }

  FileError flush() override { return fsync(fd_) == 0 ? FileError::kNone : error_of(errno); }

private:
  // O_NOFOLLOW: a link put there since the entry was looked at is refused too.
  FileError open_plain(const std::string& name, int flags, std::unique_ptr<ByteFile>* file) {
    int fd = openat(fd_, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
      return error_of(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return FileError::kOther;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *file = std::make_unique<PosixByteFile>(fd);
    return FileError::kNone;
  }

  int fd_;
};

} // namespace

FileError PosixByteFiles::open_folder_of(const std::string& windows_name,
                                         std::unique_ptr<ByteFolder>* folder, std::string* name) {
  std::optional<PosixMachine::HostSteps> steps = machine_.host_steps(windows_name);
  if (!steps)
    return FileError::kNotFound;
  int fd = ::open(steps->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return error_of(errno);
  for (std::size_t i = 0; i + 1 < steps->names.size(); ++i) {
    struct stat st;
    FileError e = kind_of(fd, steps->names[i], &st);
    if (e == FileError::kNone && !S_ISDIR(st.st_mode))
      e = FileError::kNotFound;
    int next = e == FileError::kNone ? openat(fd, steps->names[i].c_str(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                     : -1;
    if (e == FileError::kNone && next < 0)
      e = error_of(errno);
    ::close(fd);
    if (e != FileError::kNone)
      return e;
    fd = next;
  }
  *folder = std::make_unique<PosixByteFolder>(fd);
  *name = steps->names.back();
  return FileError::kNone;
}

} // namespace qov::posix
