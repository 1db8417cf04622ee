// Builds ZIP archives in memory for the extraction tests, byte by byte,
// including the forms archivers rarely write (ZIP64 records for small
// entries, sizes after the data, names in code page 437) and the malformed
// ones no archiver would write. Portable: the Linux tests and the Windows
// checks both use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qov::testing {

struct ZipItem {
  std::string name; // the stored bytes of the name
  std::string data;
  bool deflate = true;
  uint16_t made_by = 0x031e; // Unix
  uint32_t external = 0100644u << 16;
  uint16_t flags = 0;      // 0x0800: the name is UTF-8
  bool descriptor = false; // CRC and sizes in a data descriptor after the data
  bool zip64 = false;      // sizes and offset in ZIP64 extra fields
  int level = 6;           // zlib's compression level when deflated
};

// The archive's bytes: local headers and data, central directory, end
// record (with the ZIP64 end record and locator before it when zip64_end).
std::string make_zip(const std::vector<ZipItem>& items, bool zip64_end = false);

// Offsets into an archive made by make_zip, for tests that damage it.
size_t central_directory_offset(const std::string& zip);

} // namespace qov::testing
