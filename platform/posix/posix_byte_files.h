// Plain byte files of the machine for the record-file service: POSIX file
// descriptors, each folder reached from its drive's root with openat and
// O_NOFOLLOW, so that no symbolic link below the root is ever followed (the
// drive's root itself may be a link, as the machine map allows).
#pragma once

#include <string>

#include "platform/records/byte_files.h"

namespace qov {
class PosixMachine;
}

namespace qov::posix {

class PosixByteFiles : public records::ByteFileSystem {
public:
  explicit PosixByteFiles(const PosixMachine& machine) : machine_(machine) {}
  records::FileError open_folder_of(const std::string& windows_name,
                                    std::unique_ptr<records::ByteFolder>* folder,
                                    std::string* name) override;

private:
  const PosixMachine& machine_;
};

} // namespace qov::posix
