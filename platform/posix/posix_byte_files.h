// Plain byte files of the machine for the record-file service: POSIX file
// descriptors, each folder reached from its drive's root with openat and
// O_NOFOLLOW, so that no symbolic link below the root is ever followed (the
// drive's root itself may be a link, as the machine map allows). The steps
// of a copy, whose folder may be reached through links, are here too.
#pragma once

#include <string>

#include "platform/records/byte_files.h"

namespace qov {
class PosixMachine;
}

namespace qov::posix {

class PosixByteFiles : public records::ByteFileSystem, public records::CopyFiles {
public:
  explicit PosixByteFiles(const PosixMachine& machine) : machine_(machine) {}
  records::FileError open_folder_of(const std::string& windows_name,
                                    std::unique_ptr<records::ByteFolder>* folder,
                                    std::string* name) override;

  // CopyFiles: names found as the machine finds them (through links), the
  // copy's folder held open by a descriptor, errno values as the native
  // errors. A copy is written under ".qov-copy-XXXXXX" with the source's
  // permission bits and its owner's write.
  records::FileError open_source(const std::string& windows_name,
                                 std::unique_ptr<records::CopySource>* source,
                                 int* native) override;
  records::FileError open_target_folder(const std::string& windows_name,
                                        std::unique_ptr<records::CopyFolder>* folder,
                                        std::string* name, int* native) override;

private:
  const PosixMachine& machine_;
};

} // namespace qov::posix
