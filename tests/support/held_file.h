// A file held by another program, as the Linux build stands in for a file in
// use on Windows: open with an exclusive flock lock until released.
#pragma once

#include <string>

namespace qov::testing {

class HeldFile {
public:
  explicit HeldFile(const std::string& path);
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return fd_ >= 0; }
  void release();

private:
  int fd_ = -1;
};

} // namespace qov::testing
