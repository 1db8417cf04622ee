// Plain byte files for the record-file service on Win32.
//
// Each folder below the drive's root on the way to the file is opened in turn
// with FILE_FLAG_OPEN_REPARSE_POINT and held open (without FILE_SHARE_DELETE,
// so it cannot be renamed or replaced meanwhile); a folder or file that is a
// reparse point (junction, symbolic link), or whose final name is not its
// parent's followed by its own (a link the file system resolved, as Wine does
// with a host's symbolic links), is a link in the way and is never used.
// The steps of a copy, whose folder may be reached through links, are here
// too.
#pragma once

#include <string>

#include "platform/records/byte_files.h"

namespace qov {

class WindowsByteFiles : public records::ByteFileSystem, public records::CopyFiles {
public:
  records::FileError open_folder_of(const std::string& windows_name,
                                    std::unique_ptr<records::ByteFolder>* folder,
                                    std::string* name) override;

  // CopyFiles: names as given, resolved by Windows itself (through links on
  // the way, against the current drive and folders); Win32 errors as the
  // native errors. A copy is written by CopyFileExW, which carries the
  // source's attributes and last-write time, under "TARGET.qov-copy-PID-N",
  // with the read-only mark taken off; a read-only target is replaced, its
  // mark restored when the rename fails.
  records::FileError open_source(const std::string& windows_name,
                                 std::unique_ptr<records::CopySource>* source,
                                 int* native) override;
  records::FileError open_target_folder(const std::string& windows_name,
                                        std::unique_ptr<records::CopyFolder>* folder,
                                        std::string* name, int* native) override;
};

} // namespace qov
