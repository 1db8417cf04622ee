// The ZIP format as REREDODI reads it: the end record (ZIP64 included), the
// central directory and the local headers, each checked against the
// archive's size and against each other. Only one-disk archives; stored and
// deflated entries. Pure parsing over bytes: no file access, no writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qov {

inline constexpr uint64_t kMaxCentralDirectory = 32u << 20;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr size_t kLocalHeaderSize = 30;
// The end record, its comment and the ZIP64 records before it fit here.
inline constexpr size_t kTailSize = kEndRecordSize + 0xffff + 20 + 56;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8Name = 0x0800;
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

struct ZipEntry {
  std::string name; // as stored: UTF-8 when flagged, else (usually) code page 437
  uint16_t made_by = 0, flags = 0, method = 0;
  uint16_t dos_time = 0, dos_date = 0;
  uint32_t crc = 0, external = 0;
  uint64_t compressed = 0, uncompressed = 0, local_offset = 0;
  std::optional<int64_t> unix_mtime; // from the extended-timestamp field
};

struct CentralDirectory {
  uint64_t offset = 0, size = 0, entries = 0;
  uint64_t end = 0; // where the records after it begin; entry data lies before `offset`
};

// Finds the central directory from the archive's last bytes (`tail`, which
// ends at the archive's end; `size` is the whole archive's). A ZIP64 end
// record outside `tail` is read with `read_at`. Nothing, with the reason in
// *damage, when there is no well-formed end record.
template <typename ReadAt>
std::optional<CentralDirectory> find_central_directory(std::span<const uint8_t> tail, uint64_t size,
                                                       ReadAt&& read_at, std::string* damage);

// The records of the central directory, in its order. Nothing, with the
// reason in *damage, when a record is malformed, its data cannot lie inside
// the archive before the central directory, it is encrypted or it uses
// another method than stored or deflated.
std::optional<std::vector<ZipEntry>> parse_central_directory(std::span<const uint8_t> bytes,
                                                             const CentralDirectory& directory,
                                                             std::string* damage);

// The lengths of a local header's variable part (name and extra field),
// from its fixed 30 bytes; nothing when the signature is wrong.
std::optional<size_t> local_header_tail(std::span<const uint8_t> fixed);

// Checks a whole local header (fixed part, name, extra) against the central
// directory's record: signature, name, method, encryption and, unless the
// sizes follow the data, the CRC and sizes. "" when they agree, else what
// differs.
std::string local_header_disagreement(std::span<const uint8_t> header, const ZipEntry& entry);

// Reads the little-endian values of the format.
inline uint16_t zip_le16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t zip_le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(zip_le16(b, at)) | static_cast<uint32_t>(zip_le16(b, at + 2)) << 16;
}
inline uint64_t zip_le64(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint64_t>(zip_le32(b, at)) | static_cast<uint64_t>(zip_le32(b, at + 4)) << 32;
}

namespace zip_detail {
std::optional<CentralDirectory> end_record(std::span<const uint8_t> tail, uint64_t size,
                                           uint64_t* zip64_locator_at, std::string* damage);
std::optional<CentralDirectory> zip64_end(std::span<const uint8_t> record, uint64_t record_at,
                                          uint64_t end_at, std::string* damage);
inline constexpr size_t kLocatorSize = 20, kZip64EndSize = 56;
} // namespace zip_detail

template <typename ReadAt>
std::optional<CentralDirectory> find_central_directory(std::span<const uint8_t> tail, uint64_t size,
                                                       ReadAt&& read_at, std::string* damage) {
  uint64_t locator_at = 0;
  auto d = zip_detail::end_record(tail, size, &locator_at, damage);
  if (!d || locator_at == 0)
    return d;
  // A ZIP64 archive: the locator before the end record names the ZIP64 end
  // record, which holds the real values.
  uint8_t locator[zip_detail::kLocatorSize];
  if (!read_at(locator_at, std::span<uint8_t>(locator)) || zip_le32(locator, 0) != 0x07064b50)
    return d; // no locator: the 16- and 32-bit values were real after all
  uint64_t at = zip_le64(locator, 8);
  uint8_t record[zip_detail::kZip64EndSize];
  if (at > locator_at || locator_at - at < sizeof record ||
      !read_at(at, std::span<uint8_t>(record))) {
    *damage = "damaged ZIP64 end record";
    return std::nullopt;
  }
  return zip_detail::zip64_end(record, at, locator_at, damage);
}

} // namespace qov
