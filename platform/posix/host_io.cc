/*
 * Writes a whole buffer to a host file descriptor, retrying after signal interruptions.
 */
#include "platform/posix/host_io.h"

#include <unistd.h>

#include <cerrno>

namespace qov::posix {

int write_whole(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : ENOSPC;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

} // namespace qov::posix
