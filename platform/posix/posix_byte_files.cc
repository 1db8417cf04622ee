/*
 * Gives the record layer and the copying code POSIX file access through folder descriptors: files
 * are opened relative to an open folder with the *at calls, and links are refused, both by looking
 * at each entry without following it and by O_NOFOLLOW on the open. open_folder_of walks a host
 * path one folder at a time and returns the last folder with the file's name; open_source and
 * open_target_folder give copying a source descriptor with its mode and a folder where write_copy
 * writes a temporary that replace renames over the target. Every errno becomes a FileError through
 * one mapping.
 */
#include "platform/posix/posix_byte_files.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/host_io.h"
#include "platform/posix/posix_machine.h"

namespace qov::posix {
namespace {

using records::Access;
using records::ByteFile;
using records::ByteFolder;
using records::FileError;

// Not-a-folder in a path counts as not found, and every permission or read-only failure as denied;
// errno values not listed become kOther.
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
  // AT_SYMLINK_NOFOLLOW makes a link report itself instead of its target, so a link to a regular
  // file still comes back as kLink.
  if (fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
    return error_of(errno);
  return S_ISLNK(st->st_mode) ? FileError::kLink : FileError::kNone;
}

// Owns its descriptor and closes it when destroyed; copying is deleted so the descriptor is closed
// exactly once.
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

  // pread leaves the descriptor's position alone; reads repeat until the span is full or the file
  // ends, so *got below the span's size together with kNone means end of file.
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

  // A write that takes no bytes is reported as kOther rather than retried forever.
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

  // fsync returns only once the file's data has been handed to the disk.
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

  // The entry is checked without following links before it is opened, so a link, a folder or a
  // special file is refused without opening it.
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

  // A missing entry is made with O_EXCL and *made set; an existing regular file is opened and
  // emptied; a link or any other failure from the look is returned as it is, with *made false.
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
    // The temporary takes the permission bits of the file it stands beside, looked at without
    // following links, or 0666 when that file cannot be looked at.
    mode_t mode =
        fstatat(fd_, beside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode & 07777 : 0666;
    // Another name when a killed run left its file behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
      *name = beside + ".qov-records" + (attempt == 0 ? "" : std::to_string(attempt));
      // For beside "DATA.DAT" the names tried are "DATA.DAT.qov-records", then the same with 1 up
      // to 99 appended; only EEXIST moves on, and 100 taken names give kOther.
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

  // Both names are in this folder, so the rename replaces the target in one step.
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
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat then refuses
    // anything but a regular file, and blocking mode is restored for the reads and writes that
    // follow.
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

// A failed step's error and its errno value.
FileError failed(int error, int* native) {
  *native = error;
  return error_of(error);
}

// Holds the source's descriptor, closed when destroyed, and the mode read when it was opened,
// which write_copy gives the copy.
class PosixCopySource : public records::CopySource {
public:
  PosixCopySource(int fd, mode_t mode) : fd(fd), mode(mode) {}
  ~PosixCopySource() override { ::close(fd); }
  PosixCopySource(const PosixCopySource&) = delete;
  PosixCopySource& operator=(const PosixCopySource&) = delete;

  const int fd;
  const mode_t mode;
};

// Copies `in` to `out` from where each stands; 0 or the errno value.
int copy_bytes(int in, int out) {
  // A 64 KiB buffer on the stack; each read is written whole before the next read, and end of
  // input returns 0.
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n == 0 ? 0 : errno;
    if (int error = write_whole(out, std::span<const uint8_t>(buffer, static_cast<std::size_t>(n))))
      return error;
  }
}

// A name like mkstemp's: six letters or digits after the prefix.
std::string unused_name(const std::string& prefix, unsigned* seed) {
  // Each step updates the seed by a fixed multiply and add and uses its bits from 16 upward to
  // pick one of the 62 characters; the seed carries over between calls, so a retry tries a new
  // name.
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = prefix;
  for (int i = 0; i < 6; ++i) {
    *seed = *seed * 1103515245u + 12345u;
    name += kLetters[(*seed >> 16) % (sizeof kLetters - 1)];
  }
  return name;
}

class PosixCopyFolder : public records::CopyFolder {
public:
  explicit PosixCopyFolder(int fd) : fd_(fd) {}
  ~PosixCopyFolder() override { ::close(fd_); }
  PosixCopyFolder(const PosixCopyFolder&) = delete;
  PosixCopyFolder& operator=(const PosixCopyFolder&) = delete;

  // Reports an entry without following it: a link gives ELOOP, a folder EISDIR, a failed look its
  // own errno; any other kind passes.
  FileError look_at(const std::string& name, int* native) override {
    struct stat st;
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return failed(errno, native);
    if (S_ISLNK(st.st_mode))
      return failed(ELOOP, native);
    if (S_ISDIR(st.st_mode))
      return failed(EISDIR, native);
    return FileError::kNone;
  }

  // The copy gets the source's permission bits and its owner's write (a
  // CD's files are read-only; a later installation must be able to replace
  // it), and is on the disk before it is renamed over the target.
  FileError write_copy(const records::CopySource& source, const std::string& /*beside*/,
                       std::string* made, int* native) override {
    const auto& in = static_cast<const PosixCopySource&>(source);
    int out = -1;
    // The seed mixes the process id, the time and an address, so two processes started in the same
    // second try different names.
    unsigned seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)) ^
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(made));
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
      *made = unused_name(".qov-copy-", &seed);
      // Made with 0600 and O_EXCL, so it is a new file and no one else's; after 100 names already
      // taken the call fails with EEXIST.
      out = openat(fd_, made->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (out < 0 && errno != EEXIST)
        return failed(errno, native);
    }
    if (out < 0)
      return failed(EEXIST, native);
    // Each step runs only if the ones before succeeded; the close happens in every case, and its
    // error is kept only when nothing failed earlier.
    int error = copy_bytes(in.fd, out);
    if (error == 0 && fchmod(out, (in.mode & 07777) | S_IWUSR) != 0)
      error = errno;
    if (error == 0 && fsync(out) != 0)
      error = errno;
    if (::close(out) != 0 && error == 0)
      error = errno;
    if (error == 0)
      return FileError::kNone;
    // On any failure the partial copy is removed, so no temporary is left beside the target.
    unlinkat(fd_, made->c_str(), 0);
    return failed(error, native);
  }

  // A rename needs only the folder to be writable, so a read-only target
  // is replaced like any other.
  FileError replace(const std::string& from, const std::string& to, int* native) override {
    if (renameat(fd_, from.c_str(), fd_, to.c_str()) != 0)
      return failed(errno, native);
    return FileError::kNone;
  }

  // A failure to remove is not reported.
  void remove(const std::string& name) override { unlinkat(fd_, name.c_str(), 0); }

private:
  int fd_;
};

} // namespace

FileError PosixByteFiles::open_source(const std::string& windows_name,
                                      std::unique_ptr<records::CopySource>* source, int* native) {
  // The machine resolves the Windows-style name; a missing one is ENOENT and a folder EISDIR, both
  // handed back in *native.
  std::optional<PosixMachine::Found> found = machine_.find(windows_name);
  if (!found)
    return failed(ENOENT, native);
  if (found->folder)
    return failed(EISDIR, native);
  // The mode is taken from the open descriptor, so mode and contents come from the same file.
  int fd = ::open(found->host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return failed(errno, native);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return failed(error, native);
  }
  *source = std::make_unique<PosixCopySource>(fd, st.st_mode);
  return FileError::kNone;
}

// The folder is opened only to name files in it (O_PATH): a folder the
// installer may write in but not list is still one a copy goes to.
FileError PosixByteFiles::open_target_folder(const std::string& windows_name,
                                             std::unique_ptr<records::CopyFolder>* folder,
                                             std::string* name, int* native) {
  PosixMachine::Landing landing;
  if (int error = machine_.landing_of(windows_name, &landing); error != 0)
    return failed(error, native);
  if (!landing.folder_exists)
    return failed(ENOENT, native); // no folder is made for a copy
  int fd = ::open(landing.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return failed(errno, native);
  auto opened = std::make_unique<PosixCopyFolder>(fd);
  // A file is never named with a separator after it; a link or a folder at
  // such a name is still refused as such.
  int ignored = 0;
  FileError there = opened->look_at(landing.name, &ignored);
  // With folder_only set, the call goes on only when the name is a link or a folder; any other
  // look, a missing entry or a plain file included, gives ENOENT.
  if (landing.folder_only && there != FileError::kLink && there != FileError::kIsFolder)
    return failed(ENOENT, native);
  *folder = std::move(opened);
  *name = landing.name;
  return FileError::kNone;
}

FileError PosixByteFiles::open_folder_of(const std::string& windows_name,
                                         std::unique_ptr<ByteFolder>* folder, std::string* name) {
  std::optional<PosixMachine::HostSteps> steps = machine_.host_steps(windows_name);
  if (!steps)
    return FileError::kNotFound;
  // The root is opened following links; every step below it is opened with O_NOFOLLOW.
  int fd = ::open(steps->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return error_of(errno);
  // Walks every name but the last, each of which must be a folder when looked at without following
  // links. For names "A", "B" and "F.DAT", root/A and then A/B are opened, and folder B is
  // returned with "F.DAT".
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
    // The folder above was closed just before, on success and failure alike, so a failed step
    // leaves no descriptor open.
    if (e != FileError::kNone)
      return e;
    fd = next;
  }
  *folder = std::make_unique<PosixByteFolder>(fd);
  *name = steps->names.back();
  return FileError::kNone;
}

} // namespace qov::posix
