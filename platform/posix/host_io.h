// Plain reads and writes on host file descriptors, shared by the POSIX
// machine's byte files and the extraction program.
#pragma once

#include <cstdint>
#include <span>

namespace qov::posix {

// Writes every byte at the descriptor's position, through interruptions;
// 0, or the errno value (a write that makes no progress is a full disk,
// ENOSPC, rather than a loop that never ends).
int write_whole(int fd, std::span<const uint8_t> bytes);

} // namespace qov::posix
