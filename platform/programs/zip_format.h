// The ZIP format as REREDODI reads it: the end record (ZIP64 included), the
// central directory and the local headers, each checked against the
// archive's size and against each other. Only one-disk archives; stored and
// deflated entries. Pure parsing over bytes: no file access, no writes.
#pragma once

#include <cstdint>
#include <functional>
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
  // Bytes before the archive that its offsets do not count: the stub of a
  // self-extractor made by joining a program and an archive. Added to every
  // entry's offset.
  uint64_t shift = 0;
};

// Reads exactly data.size() bytes of the archive at an offset.
using ZipReadAt = std::function<bool(uint64_t, std::span<uint8_t>)>;

// Finds the central directory from the archive's last bytes (`tail`, which
// ends at the archive's end; `size` is the whole archive's); records outside
// `tail` are read with `read_at`. The end record is the last one in `tail`
// that is well formed and points at a central directory: bytes after it (an
// archiver's padding) are ignored. Nothing, with the reason in *damage, when
// there is none.
std::optional<CentralDirectory> find_central_directory(std::span<const uint8_t> tail, uint64_t size,
                                                       const ZipReadAt& read_at,
                                                       std::string* damage);

// The records of the central directory, in its order, their offsets
// shifted by directory.shift. Nothing, with the reason in *damage, when a
// record is malformed, the records are more or fewer than the end record
// counts or do not fill the directory exactly, an entry's data cannot lie
// inside the archive before the central directory, it is encrypted or it
// uses another method than stored or deflated.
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

} // namespace qov
