// Plain byte files, the only thing a platform gives the record-file service.
//
// A ByteFileSystem finds the folder that holds a named file and hands it out
// as a ByteFolder, reached without passing through a symbolic link or a
// junction below the drive's root; every file of the service is then opened,
// made, renamed and flushed inside that folder, never through a link. The
// record rules, statuses and durability steps are the service's own
// (record_file_service.h), written once for every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qov::records {

enum class FileError {
  kNone,
  kNotFound, // no such file or folder, or a name on no drive
  kIsFolder, // a folder where a file was asked for
  kDenied,   // permission denied, a read-only disk, a file another program holds
  kLink,     // a symbolic link or junction in the way
  kOther,    // anything else: disk full, I/O error
};

class ByteFile {
public:
  virtual ~ByteFile() = default;
  virtual FileError size(uint64_t* size) = 0;
  // Reads up to into.size() bytes at `offset`; *got is 0 only at the end.
  virtual FileError read_at(uint64_t offset, std::span<char> into, std::size_t* got) = 0;
  // Writes every byte at `offset`, or fails.
  virtual FileError write_at(uint64_t offset, std::span<const char> bytes) = 0;
  virtual FileError truncate(uint64_t size) = 0;
  // Returns once the file's bytes and size are on the disk.
  virtual FileError flush() = 0;
};

enum class Access { kRead, kReadWrite };

// One folder, held for as long as the object lives. Names are plain file
// names in it, as on disk.
class ByteFolder {
public:
  virtual ~ByteFolder() = default;
  // An existing plain file; a link of that name is kLink, never followed.
  virtual FileError open(const std::string& name, Access access,
                         std::unique_ptr<ByteFile>* file) = 0;
  // The file emptied, or made when there is none; a link of that name is
  // kLink, never followed. *made says whether the file is new.
  virtual FileError create(const std::string& name, std::unique_ptr<ByteFile>* file,
                           bool* made) = 0;
  // A new empty file under a name of its own in this folder.
  virtual FileError create_temporary(const std::string& beside, std::unique_ptr<ByteFile>* file,
                                     std::string* name) = 0;
  // Renames `from` over `to`, replacing it.
  virtual FileError replace(const std::string& from, const std::string& to) = 0;
  virtual FileError remove(const std::string& name) = 0;
  // Returns once the folder's entries (new, renamed, removed files) are on
  // the disk.
  virtual FileError flush() = 0;
};

class ByteFileSystem {
public:
  virtual ~ByteFileSystem() = default;
  // The folder that holds the file of a Windows name, and the file's name in
  // it (its spelling on disk when it exists). kNotFound for a name that names
  // no file of an existing folder, kLink when a link stands on the way.
  virtual FileError open_folder_of(const std::string& windows_name,
                                   std::unique_ptr<ByteFolder>* folder, std::string* name) = 0;
};

} // namespace qov::records
