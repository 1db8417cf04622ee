#include "platform/programs/zip_format.h"

#include <cstring>

namespace qov {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kCentralSize = 46;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kTimestampExtra = 0x5455;
constexpr uint32_t kUnset32 = 0xffffffff;

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// Takes the 64-bit values that replace the 32-bit fields marked 0xffffffff,
// in the format's order. False when the field is missing or short.
struct Zip64Wants {
  uint64_t* uncompressed = nullptr;
  uint64_t* compressed = nullptr;
  uint64_t* offset = nullptr;
};

bool apply_zip64(std::span<const uint8_t> extra, const Zip64Wants& want) {
  if (want.uncompressed == nullptr && want.compressed == nullptr && want.offset == nullptr)
    return true;
  for (size_t at = 0; at + 4 <= extra.size();) {
    uint16_t id = zip_le16(extra, at);
    size_t length = zip_le16(extra, at + 2);
    if (at + 4 + length > extra.size())
      return false;
    if (id == kZip64Extra) {
      std::span<const uint8_t> field = extra.subspan(at + 4, length);
      size_t p = 0;
      for (uint64_t* v : {want.uncompressed, want.compressed, want.offset}) {
        if (v == nullptr)
          continue;
        if (p + 8 > field.size())
          return false;
        *v = zip_le64(field, p);
        p += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return false;
}

// The modification time of the extended-timestamp field, when it has one.
std::optional<int64_t> extended_mtime(std::span<const uint8_t> extra) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    uint16_t id = zip_le16(extra, at);
    size_t length = zip_le16(extra, at + 2);
    if (at + 4 + length > extra.size())
      return std::nullopt;
    if (id == kTimestampExtra && length >= 5 && (extra[at + 4] & 1) != 0)
      return static_cast<int32_t>(zip_le32(extra, at + 5));
    at += 4 + length;
  }
  return std::nullopt;
}

} // namespace

namespace zip_detail {

std::optional<CentralDirectory> end_record(std::span<const uint8_t> tail, uint64_t size,
                                           uint64_t* zip64_locator_at, std::string* damage) {
  if (size < kEndRecordSize || tail.size() < kEndRecordSize) {
    *damage = "too short to be a ZIP archive";
    return std::nullopt;
  }
  const uint64_t tail_at = size - tail.size();
  // The last signature whose comment ends at the archive's end.
  for (size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    if (zip_le32(tail, at) != kEndSignature ||
        at + kEndRecordSize + zip_le16(tail, at + 20) != tail.size())
      continue;
    if (zip_le16(tail, at + 4) != 0 || zip_le16(tail, at + 6) != 0 ||
        zip_le16(tail, at + 8) != zip_le16(tail, at + 10)) {
      *damage = "archives on several disks are not supported";
      return std::nullopt;
    }
    CentralDirectory d;
    d.entries = zip_le16(tail, at + 10);
    d.size = zip_le32(tail, at + 12);
    d.offset = zip_le32(tail, at + 16);
    d.end = tail_at + at;
    bool zip64 = d.entries == 0xffff || d.size == kUnset32 || d.offset == kUnset32;
    *zip64_locator_at = zip64 && d.end >= kLocatorSize ? d.end - kLocatorSize : 0;
    if (*zip64_locator_at == 0 && (d.offset > d.end || d.size > d.end - d.offset)) {
      *damage = "central directory lies outside the archive";
      return std::nullopt;
    }
    return d;
  }
  *damage = "no end of central directory (not a ZIP archive, or truncated)";
  return std::nullopt;
}

std::optional<CentralDirectory> zip64_end(std::span<const uint8_t> record, uint64_t record_at,
                                          uint64_t, std::string* damage) {
  if (zip_le32(record, 0) != kZip64EndSignature) {
    *damage = "damaged ZIP64 end record";
    return std::nullopt;
  }
  if (zip_le32(record, 16) != 0 || zip_le32(record, 20) != 0 ||
      zip_le64(record, 24) != zip_le64(record, 32)) {
    *damage = "archives on several disks are not supported";
    return std::nullopt;
  }
  CentralDirectory d;
  d.entries = zip_le64(record, 32);
  d.size = zip_le64(record, 40);
  d.offset = zip_le64(record, 48);
  d.end = record_at;
  if (d.offset > d.end || d.size > d.end - d.offset) {
    *damage = "central directory lies outside the archive";
    return std::nullopt;
  }
  return d;
}

} // namespace zip_detail

std::optional<std::vector<ZipEntry>> parse_central_directory(std::span<const uint8_t> cd,
                                                             const CentralDirectory& directory,
                                                             std::string* damage) {
  if (directory.entries > cd.size() / kCentralSize) {
    *damage = "the central directory's entry count is wrong";
    return std::nullopt;
  }
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<size_t>(directory.entries));
  size_t at = 0;
  for (uint64_t i = 0; i < directory.entries; ++i) {
    if (at + kCentralSize > cd.size() || zip_le32(cd, at) != kCentralSignature) {
      *damage = "damaged central directory record " + std::to_string(i + 1);
      return std::nullopt;
    }
    size_t name_length = zip_le16(cd, at + 28), extra_length = zip_le16(cd, at + 30);
    size_t next = at + kCentralSize + name_length + extra_length + zip_le16(cd, at + 32);
    if (next > cd.size()) {
      *damage = "central directory record " + std::to_string(i + 1) + " runs past its end";
      return std::nullopt;
    }
    ZipEntry e;
    e.made_by = zip_le16(cd, at + 4);
    e.flags = zip_le16(cd, at + 8);
    e.method = zip_le16(cd, at + 10);
    e.dos_time = zip_le16(cd, at + 12);
    e.dos_date = zip_le16(cd, at + 14);
    e.crc = zip_le32(cd, at + 16);
    e.compressed = zip_le32(cd, at + 20);
    e.uncompressed = zip_le32(cd, at + 24);
    e.external = zip_le32(cd, at + 38);
    e.local_offset = zip_le32(cd, at + 42);
    e.name.assign(reinterpret_cast<const char*>(cd.data() + at + kCentralSize), name_length);
    std::span<const uint8_t> extra = cd.subspan(at + kCentralSize + name_length, extra_length);
    Zip64Wants want;
    if (e.uncompressed == kUnset32)
      want.uncompressed = &e.uncompressed;
    if (e.compressed == kUnset32)
      want.compressed = &e.compressed;
    if (e.local_offset == kUnset32)
      want.offset = &e.local_offset;
    if (!apply_zip64(extra, want)) {
      *damage = "damaged ZIP64 sizes of " + quoted(e.name);
      return std::nullopt;
    }
    e.unix_mtime = extended_mtime(extra);
    uint64_t limit = directory.offset;
    if (e.local_offset > limit || limit - e.local_offset < kLocalHeaderSize + name_length ||
        e.compressed > limit - e.local_offset - kLocalHeaderSize - name_length) {
      *damage = "data of " + quoted(e.name) + " lies outside the archive";
      return std::nullopt;
    }
    if ((e.flags & kFlagEncrypted) != 0) {
      *damage = quoted(e.name) + " is encrypted";
      return std::nullopt;
    }
    if (e.method != kMethodStored && e.method != kMethodDeflated) {
      *damage = quoted(e.name) + " uses compression method " + std::to_string(e.method) +
                " (only stored and deflated entries are read)";
      return std::nullopt;
    }
    if (e.method == kMethodStored && e.compressed != e.uncompressed) {
      *damage = "stored entry " + quoted(e.name) + " has two sizes";
      return std::nullopt;
    }
    entries.push_back(std::move(e));
    at = next;
  }
  return entries;
}

std::optional<size_t> local_header_tail(std::span<const uint8_t> fixed) {
  if (fixed.size() < kLocalHeaderSize || zip_le32(fixed, 0) != kLocalSignature)
    return std::nullopt;
  return static_cast<size_t>(zip_le16(fixed, 26)) + zip_le16(fixed, 28);
}

std::string local_header_disagreement(std::span<const uint8_t> h, const ZipEntry& e) {
  if (h.size() < kLocalHeaderSize || zip_le32(h, 0) != kLocalSignature)
    return "no local header";
  size_t name_length = zip_le16(h, 26), extra_length = zip_le16(h, 28);
  if (h.size() != kLocalHeaderSize + name_length + extra_length)
    return "local header of the wrong length";
  if (name_length != e.name.size() ||
      std::memcmp(h.data() + kLocalHeaderSize, e.name.data(), name_length) != 0)
    return "the local header names another entry";
  uint16_t flags = zip_le16(h, 6);
  if (zip_le16(h, 8) != e.method || (flags & kFlagEncrypted) != (e.flags & kFlagEncrypted))
    return "the local header gives another method";
  if ((flags & kFlagDataDescriptor) != 0)
    return ""; // CRC and sizes follow the data; the central directory's are used
  uint64_t compressed = zip_le32(h, 18), uncompressed = zip_le32(h, 22);
  Zip64Wants want;
  if (uncompressed == kUnset32)
    want.uncompressed = &uncompressed;
  if (compressed == kUnset32)
    want.compressed = &compressed;
  if (!apply_zip64(h.subspan(kLocalHeaderSize + name_length, extra_length), want))
    return "damaged ZIP64 sizes in the local header";
  if (zip_le32(h, 14) != e.crc || compressed != e.compressed || uncompressed != e.uncompressed)
    return "the local header gives another CRC or size";
  return "";
}

} // namespace qov
