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

// What a copy (copy_file.h) asks of a file system. Unlike the record files'
// folders, a copy's folder is reached as the machine's own names reach it,
// through any link on the way (a target folder the user chose may be one);
// only a link at the file's own name is refused. Each step that fails gives,
// beside its FileError, the file system's own number for the error in
// *native (an errno value, a Win32 error; never 0), which is the status a
// copy reports.

// A file found and readable, to be copied. Only the CopyFiles that opened it
// and the folders it gives know what it holds.
class CopySource {
public:
  virtual ~CopySource() = default;
};

class CopyFolder {
public:
  virtual ~CopyFolder() = default;
  // What stands at `name`, a link never followed: kNone for a file,
  // kNotFound, kIsFolder or kLink (or another error from looking).
  virtual FileError look_at(const std::string& name, int* native) = 0;
  // A new file in this folder to stand in for `beside`, under a name no
  // file had (*made), holding the source's bytes, writable by its owner;
  // nothing is left behind when it fails. `source` comes from the CopyFiles
  // that gave this folder.
  virtual FileError write_copy(const CopySource& source, const std::string& beside,
                               std::string* made, int* native) = 0;
  // Renames `from` over `to`, replacing it even when it is read-only.
  virtual FileError replace(const std::string& from, const std::string& to, int* native) = 0;
  virtual void remove(const std::string& name) = 0;
};

class CopyFiles {
public:
  virtual ~CopyFiles() = default;
  // The file of a Windows name, opened to be read; a folder is kIsFolder.
  virtual FileError open_source(const std::string& windows_name,
                                std::unique_ptr<CopySource>* source, int* native) = 0;
  // The folder a file of a Windows name is written to, and its name there.
  virtual FileError open_target_folder(const std::string& windows_name,
                                       std::unique_ptr<CopyFolder>* folder, std::string* name,
                                       int* native) = 0;
};

} // namespace qov::records
