// Plain byte files for the record-file service on Win32.
//
// Each folder below the drive's root on the way to the file is opened in turn
// with FILE_FLAG_OPEN_REPARSE_POINT and held open (without FILE_SHARE_DELETE,
// so it cannot be renamed or replaced meanwhile); a folder or file that is a
// reparse point (junction, symbolic link), or whose final name is not its
// parent's followed by its own (a link the file system resolved, as Wine does
// with a host's symbolic links), is a link in the way and is never used.
#pragma once

#include <string>

#include "platform/records/byte_files.h"

namespace qov {

class WindowsByteFiles : public records::ByteFileSystem {
public:
  records::FileError open_folder_of(const std::string& windows_name,
                                    std::unique_ptr<records::ByteFolder>* folder,
                                    std::string* name) override;
};

} // namespace qov
