/*
 * Writes ZIP archives byte by byte following the ZIP format. For each item, a local header, the
 * stored or raw-deflated body and an optional data descriptor go into the output. The matching
 * central directory entry collects in a second buffer, which is appended after all the items. The
 * end record, preceded by the ZIP64 end record and locator when asked for, points back to that
 * directory. central_directory_offset reads that pointer back, following it to the ZIP64 record
 * when the 32-bit field is all ones.
 */
#include "tests/support/zip_maker.h"

#include <zlib.h>

namespace qov::testing {
namespace {

// Little-endian, low byte first: 0x1234 is written as 0x34, 0x12.
void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
void put64(std::string& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

// Negative window bits give raw deflate with no zlib header or trailer, as ZIP stores it.
// deflateBound sizes the buffer so one Z_FINISH call finishes.
std::string raw_deflate(const std::string& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer down to the bytes deflate actually produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A 32-bit size or offset of all ones tells readers to take the value from the ZIP64 extra field.
constexpr uint32_t kUnset = 0xffffffff;

} // namespace

std::string make_zip(const std::vector<ZipItem>& items, bool zip64_end) {
  std::string out, central;
  for (const ZipItem& item : items) {
    std::string body = item.deflate ? raw_deflate(item.data, item.level) : item.data;
    // The CRC covers the uncompressed data, as the format requires.
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(item.data.data()),
                                               static_cast<uInt>(item.data.size())));
    // The local header's offset, which the central entry records.
    uint64_t offset = out.size();
    uint16_t method = item.deflate ? 8 : 0;
    uint16_t flags = item.flags | (item.descriptor ? 0x0008 : 0);
    // ZIP64 entries need version 4.5, others 2.0.
    uint16_t version = item.zip64 ? 45 : 20;
    std::string local_extra, central_extra;
    // Extra field 0x0001 is the ZIP64 one. The local copy holds both sizes (16 bytes), zero when a
    // descriptor follows. The central copy adds the offset (24 bytes).
    if (item.zip64) {
      put16(local_extra, 0x0001);
      put16(local_extra, 16);
      put64(local_extra, item.descriptor ? 0 : item.data.size());
      put64(local_extra, item.descriptor ? 0 : body.size());
      put16(central_extra, 0x0001);
      put16(central_extra, 24);
      put64(central_extra, item.data.size());
      put64(central_extra, body.size());
      put64(central_extra, offset);
    }
    put32(out, 0x04034b50);
    put16(out, version);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x5a21);
    // With a descriptor, the CRC and sizes here are zero and are written after the data instead.
    put32(out, item.descriptor ? 0 : crc);
    put32(out, item.zip64 ? kUnset : item.descriptor ? 0 : static_cast<uint32_t>(body.size()));
    put32(out, item.zip64 ? kUnset : item.descriptor ? 0 : static_cast<uint32_t>(item.data.size()));
    put16(out, static_cast<uint32_t>(item.name.size()));
    put16(out, static_cast<uint32_t>(local_extra.size()));
    out += item.name;
    out += local_extra;
    out += body;
    // The descriptor's sizes take 8 bytes each for ZIP64 entries and 4 otherwise.
    if (item.descriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      if (item.zip64) {
        put64(out, body.size());
        put64(out, item.data.size());
      } else {
        put32(out, static_cast<uint32_t>(body.size()));
        put32(out, static_cast<uint32_t>(item.data.size()));
      }
    }

    put32(central, 0x02014b50);
    put16(central, item.made_by);
    put16(central, version);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x5a21);
    // The central entry always carries the real CRC and sizes, even when the local header left
    // them zero.
    put32(central, crc);
    put32(central, item.zip64 ? kUnset : static_cast<uint32_t>(body.size()));
    put32(central, item.zip64 ? kUnset : static_cast<uint32_t>(item.data.size()));
    put16(central, static_cast<uint32_t>(item.name.size()));
    put16(central, static_cast<uint32_t>(central_extra.size()));
    // Comment length, starting disk and internal attributes, all zero.
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, item.external);
    put32(central, item.zip64 ? kUnset : static_cast<uint32_t>(offset));
    central += item.name;
    central += central_extra;
  }
  uint64_t cd_offset = out.size();
  out += central;
  if (zip64_end) {
    uint64_t end64 = out.size();
    put32(out, 0x06064b50);
    // 44 is the record's length after this size field itself.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, items.size());
    put64(out, items.size());
    put64(out, central.size());
    put64(out, cd_offset);
    // The locator names disk 0, points to the ZIP64 end record at end64, and gives 1 as the total
    // disk count.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, end64);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // 0xffff counts and all-ones size and offset send readers to the ZIP64 end record.
  put16(out, zip64_end ? 0xffff : static_cast<uint32_t>(items.size()));
  put16(out, zip64_end ? 0xffff : static_cast<uint32_t>(items.size()));
  put32(out, zip64_end ? kUnset : static_cast<uint32_t>(central.size()));
  put32(out, zip64_end ? kUnset : static_cast<uint32_t>(cd_offset));
  put16(out, 0);
  return out;
}

size_t central_directory_offset(const std::string& zip) {
  // The last end-record signature is taken; its directory offset sits 16 bytes in. A missing or
  // cut-off record gives 0.
  size_t at = zip.rfind("PK\x05\x06");
  if (at == std::string::npos || at + 20 > zip.size())
    return 0;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(zip[i])); };
  uint32_t offset = byte(at + 16) | byte(at + 17) << 8 | byte(at + 18) << 16 | byte(at + 19) << 24;
  if (offset != 0xffffffff)
    return offset;
  // The directory offset lies 48 bytes into the ZIP64 end record, read as 8 little-endian bytes
  // from the highest one down.
  size_t end64 = zip.rfind("PK\x06\x06");
  size_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = v << 8 | byte(end64 + 48 + static_cast<size_t>(i));
  return v;
}

} // namespace qov::testing
