#include "tests/support/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qov::testing {

HeldFile::HeldFile(const std::string& path) {
  // Not inherited: the installer the test starts must meet the lock, not
  // share it.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0)
    release();
}

void HeldFile::release() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

} // namespace qov::testing
