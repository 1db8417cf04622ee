/*
 * Reads the structure of a ZIP archive. It finds the end record near the file's end and follows it
 * to a ZIP64 end record when its fields are saturated. It then places the central directory,
 * allowing for a program joined in front of the archive. parse_central_directory turns the
 * directory's bytes into ZipEntry values, bounding every offset and size by where the directory
 * begins. local_header_tail and local_header_disagreement let a caller read each entry's local
 * header and check it against its central record.
 */
#include "platform/programs/zip_format.h"

#include <cstring>

#include "platform/programs/zip_entry_rules.h"

namespace qov {
namespace {

// The record signatures, compared against little-endian 32-bit reads.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// The fixed part of a central directory record, before its name, extra field and comment.
constexpr size_t kCentralSize = 46;
// Extra-field IDs of the ZIP64 sizes and of the extended timestamp.
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kTimestampExtra = 0x5455;
// A 32-bit size or offset with this value has its real value in the ZIP64 extra field.
constexpr uint32_t kUnset32 = 0xffffffff;

std::string quoted(const std::string& name) {
  return quoted_name(name);
}

// Takes the 64-bit values that replace the 32-bit fields marked 0xffffffff,
// in the format's order. False when the field is missing or short.
struct Zip64Wants {
  uint64_t* uncompressed = nullptr;
  uint64_t* compressed = nullptr;
  uint64_t* offset = nullptr;
};

// Walks the extra field's id/length records. In the ZIP64 field it reads the wanted values one
// after another in that order, and an unwanted one consumes no bytes. With only the offset wanted,
// the offset is the field's first 8 bytes. It returns false when there is no ZIP64 field or a
// record runs past the extra field.
bool apply_zip64(std::span<const uint8_t> extra, const Zip64Wants& want) {
  // With nothing to replace, the extra field is not looked at.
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
    // Bit 0 of the flags byte says a modification time follows. It is read as signed 32 bits, so a
    // stored 0xffffffff gives -1.
    if (id == kTimestampExtra && length >= 5 && (extra[at + 4] & 1) != 0)
      return static_cast<int32_t>(zip_le32(extra, at + 5));
    at += 4 + length;
  }
  return std::nullopt;
}

constexpr uint32_t kLocatorSignature = 0x07064b50;
constexpr size_t kLocatorSize = 20, kZip64EndSize = 56;
constexpr const char* kNoEnd = "no end of central directory (not a ZIP archive, or truncated)";

// False both when the four bytes cannot be read and when they differ.
bool signature_at(const ZipReadAt& read_at, uint64_t at, uint32_t signature) {
  uint8_t b[4];
  return read_at(at, b) && zip_le32(b, 0) == signature;
}

// The values of the ZIP64 end record named by the locator before the end
// record at `record_at`. In a self-extractor made by joining a program and
// an archive the locator's offset does not count the program: the ZIP64 end
// record is then the one just before the locator.
std::optional<CentralDirectory> zip64_end(uint64_t record_at, const ZipReadAt& read_at,
                                          std::string* why) {
  uint8_t locator[kLocatorSize];
  // The locator is the 20 bytes right before the end record; end_values has checked that record_at
  // leaves room for it.
  uint64_t locator_at = record_at - kLocatorSize;
  if (!read_at(locator_at, locator) || zip_le32(locator, 0) != kLocatorSignature) {
    *why = "the end record asks for ZIP64 records but no ZIP64 locator precedes it";
    return std::nullopt;
  }
  uint8_t record[kZip64EndSize];
  // Bytes 8 to 15 of the locator give the ZIP64 end record's offset. When that offset leaves no
  // room before the locator, or holds no record, the record just before the locator is tried
  // instead.
  uint64_t at = zip_le64(locator, 8);
  if (at > locator_at || locator_at - at < kZip64EndSize || !read_at(at, record) ||
      zip_le32(record, 0) != kZip64EndSignature) {
    at = locator_at >= kZip64EndSize ? locator_at - kZip64EndSize : 0;
    if (locator_at < kZip64EndSize || !read_at(at, record) ||
        zip_le32(record, 0) != kZip64EndSignature) {
      *why = "damaged ZIP64 end record";
      return std::nullopt;
    }
  }
  // Bytes 16 and 20 are disk numbers; 24 and 32 are the entry counts on this disk and in all.
  if (zip_le32(record, 16) != 0 || zip_le32(record, 20) != 0 ||
      zip_le64(record, 24) != zip_le64(record, 32)) {
    *why = "archives on several disks are not supported";
    return std::nullopt;
  }
  CentralDirectory d;
  d.entries = zip_le64(record, 32);
  d.size = zip_le64(record, 40);
  d.offset = zip_le64(record, 48);
  // The directory is then measured back from the ZIP64 end record rather than from the end record.
  d.end = at;
  return d;
}

// The values of the end record `r` at `record_at`, or of the ZIP64 end
// record it asks for.
std::optional<CentralDirectory> end_values(std::span<const uint8_t> r, uint64_t record_at,
                                           const ZipReadAt& read_at, std::string* why) {
  // Bytes 4 and 6 are disk numbers, and 8 and 10 are the entry counts on this disk and in all; any
  // difference means a split archive.
  if (zip_le16(r, 4) != 0 || zip_le16(r, 6) != 0 || zip_le16(r, 8) != zip_le16(r, 10)) {
    *why = "archives on several disks are not supported";
    return std::nullopt;
  }
  CentralDirectory d;
  d.entries = zip_le16(r, 10);
  d.size = zip_le32(r, 12);
  d.offset = zip_le32(r, 16);
  d.end = record_at;
  // 65,535 entries without ZIP64 records is a real count; a size or offset
  // of 4 GiB - 1 is not.
  bool zip64 = d.size == kUnset32 || d.offset == kUnset32 ||
               (d.entries == 0xffff && record_at >= kLocatorSize &&
                signature_at(read_at, record_at - kLocatorSize, kLocatorSignature));
  if (!zip64)
    return d;
  if (record_at < kLocatorSize) {
    *why = "the end record asks for ZIP64 records but no ZIP64 locator precedes it";
    return std::nullopt;
  }
  return zip64_end(record_at, read_at, why);
}

// Places the directory that ends where `d.end` is. It lies where the end
// record says; or, in a self-extractor made by joining a program and an
// archive (offsets not adjusted), further on by the program's size, and
// then every entry's local header is as far on.
bool place_directory(CentralDirectory* d, const ZipReadAt& read_at, std::string* why) {
  // Neither the offset nor the size may reach past the record the directory ends at, which also
  // keeps end - size from wrapping.
  if (d->offset > d->end || d->size > d->end) {
    *why = "the central directory lies outside the archive";
    return false;
  }
  // `found` is where a directory of the stated size, ending at d->end, must begin.
  const uint64_t found = d->end - d->size;
  if (d->offset == found)
    return true;
  std::string sizes = " (" + std::to_string(d->size) + " bytes, " +
                      std::to_string(d->end - d->offset) + " before the end record)";
  if (d->offset > found) {
    *why = "the central directory's size in the end record is wrong" + sizes;
    return false;
  }
  // With offset 100, size 50 and end 200, found is 150 and the shift is 50. The first record, read
  // at 150, must then name a local header whose signature sits 50 bytes after its stated offset.
  const uint64_t shift = found - d->offset;
  uint8_t first[kCentralSize];
  if (d->size >= kCentralSize && read_at(found, first) && zip_le32(first, 0) == kCentralSignature) {
    uint32_t local = zip_le32(first, 42);
    // A first record whose offset lives in its ZIP64 field cannot be checked here and is accepted.
    if (local != kUnset32 && !signature_at(read_at, local + shift, kLocalSignature)) {
      *why = "the central directory lies " + std::to_string(shift) +
             " bytes after where the end record says, but the entries are not shifted alike";
      return false;
    }
    d->offset = found;
    // parse_central_directory adds this shift to every entry's local header offset.
    d->shift = shift;
    return true;
  }
  // An empty directory has no record to find, so bytes joined in front of an empty archive are
  // accepted with no shift.
  if (d->size == 0 && d->entries == 0 && !signature_at(read_at, d->offset, kCentralSignature))
    return true; // an empty archive after other bytes
  *why = signature_at(read_at, d->offset, kCentralSignature)
             ? "the central directory's size in the end record is wrong" + sizes
             : "the central directory is not where the end record says";
  return false;
}

} // namespace

std::optional<CentralDirectory> find_central_directory(std::span<const uint8_t> tail, uint64_t size,
                                                       const ZipReadAt& read_at,
                                                       std::string* damage) {
  if (size < kEndRecordSize || tail.size() < kEndRecordSize) {
    *damage = "too short to be a ZIP archive";
    return std::nullopt;
  }
  // Position `at` in the tail is file offset tail_at + at, since the tail holds the file's last
  // bytes.
  const uint64_t tail_at = size - tail.size();
  std::string first_why;
  // From the end backward: the first signature whose record and comment fit
  // the archive and whose directory is found.
  for (size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    // The comment length at byte 20 must keep the comment inside the tail. A candidate that fails
    // here or later is passed over, and the next earlier signature is tried.
    if (zip_le32(tail, at) != kEndSignature ||
        at + kEndRecordSize + zip_le16(tail, at + 20) > tail.size())
      continue;
    std::string why;
    auto d = end_values(tail.subspan(at, kEndRecordSize), tail_at + at, read_at, &why);
    if (d && place_directory(&*d, read_at, &why))
      return d;
    // The reason kept is that of the candidate nearest the end of the file.
    if (first_why.empty())
      first_why = why;
  }
  *damage = first_why.empty() ? kNoEnd : first_why;
  return std::nullopt;
}

std::optional<std::vector<ZipEntry>> parse_central_directory(std::span<const uint8_t> cd,
                                                             const CentralDirectory& directory,
                                                             std::string* damage) {
  const std::string counted =
      "the end record counts " + std::to_string(directory.entries) + " entries";
  // Each record takes at least kCentralSize bytes, so a forged count is refused before reserve
  // allocates for it; 4600 bytes hold at most 100 records.
  if (directory.entries > cd.size() / kCentralSize) {
    *damage = counted + ", more than its central directory of " + std::to_string(cd.size()) +
              " bytes can hold";
    return std::nullopt;
  }
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<size_t>(directory.entries));
  size_t at = 0;
  for (uint64_t i = 0; i < directory.entries; ++i) {
    // Running out exactly at a record boundary means the end record counts too many.
    if (at == cd.size()) {
      *damage = counted + ", but the central directory holds " + std::to_string(i);
      return std::nullopt;
    }
    if (at + kCentralSize > cd.size() || zip_le32(cd, at) != kCentralSignature) {
      *damage = "damaged central directory record " + std::to_string(i + 1);
      return std::nullopt;
    }
    // The name, extra and comment lengths sit at bytes 28, 30 and 32, and their sum gives where
    // the next record starts.
    size_t name_length = zip_le16(cd, at + 28), extra_length = zip_le16(cd, at + 30);
    size_t next = at + kCentralSize + name_length + extra_length + zip_le16(cd, at + 32);
    if (next > cd.size()) {
      *damage = "central directory record " + std::to_string(i + 1) +
                " runs past the directory's size in the end record";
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
    // Only the fields saturated at 0xffffffff are taken from the ZIP64 extra field.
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
    // Adding the shift saturates at UINT64_MAX instead of wrapping, so an oversized offset fails
    // the bounds check below.
    e.local_offset = e.local_offset > UINT64_MAX - directory.shift
                         ? UINT64_MAX
                         : e.local_offset + directory.shift;
    e.unix_mtime = extended_mtime(extra);
    // An entry's local header, a name as long as the central one, and its compressed data must all
    // end before the central directory begins.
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
    // Stored data is copied as it is, so its two sizes must be equal.
    if (e.method == kMethodStored && e.compressed != e.uncompressed) {
      *damage = "stored entry " + quoted(e.name) + " has two sizes";
      return std::nullopt;
    }
    entries.push_back(std::move(e));
    at = next;
  }
  if (at < cd.size()) {
    // The leftover bytes are either another record beyond the count or bytes that are no record at
    // all.
    bool record = at + 4 <= cd.size() && zip_le32(cd, at) == kCentralSignature;
    *damage = record ? "the central directory holds more records than the " +
                           std::to_string(directory.entries) + " its end record counts"
                     : "the central directory's records do not fill its size (" +
                           std::to_string(cd.size() - at) + " bytes left over)";
    return std::nullopt;
  }
  return entries;
}

// Gives the length of the name and extra field after the fixed local header, so a caller can read
// the whole header. It gives nothing when the bytes are short or lack the signature.
std::optional<size_t> local_header_tail(std::span<const uint8_t> fixed) {
  if (fixed.size() < kLocalHeaderSize || zip_le32(fixed, 0) != kLocalSignature)
    return std::nullopt;
  return static_cast<size_t>(zip_le16(fixed, 26)) + zip_le16(fixed, 28);
}

std::string local_header_disagreement(std::span<const uint8_t> h, const ZipEntry& e) {
  if (h.size() < kLocalHeaderSize || zip_le32(h, 0) != kLocalSignature)
    return "no local header";
  size_t name_length = zip_le16(h, 26), extra_length = zip_le16(h, 28);
  // `h` must hold exactly the fixed header, the name and the extra field.
  if (h.size() != kLocalHeaderSize + name_length + extra_length)
    return "local header of the wrong length";
  if (name_length != e.name.size() ||
      std::memcmp(h.data() + kLocalHeaderSize, e.name.data(), name_length) != 0)
    return "the local header names another entry";
  uint16_t flags = zip_le16(h, 6);
  // Of the flags, only the encryption bit has to agree.
  if (zip_le16(h, 8) != e.method || (flags & kFlagEncrypted) != (e.flags & kFlagEncrypted))
    return "the local header gives another method";
  if ((flags & kFlagDataDescriptor) != 0)
    return ""; // CRC and sizes follow the data; the central directory's are used
  uint64_t compressed = zip_le32(h, 18), uncompressed = zip_le32(h, 22);
  // The local header's ZIP64 field is searched for the two sizes only; no offset is wanted.
  Zip64Wants want;
  if (uncompressed == kUnset32)
    want.uncompressed = &uncompressed;
  if (compressed == kUnset32)
    want.compressed = &compressed;
  if (!apply_zip64(h.subspan(kLocalHeaderSize + name_length, extra_length), want))
    return "damaged ZIP64 sizes in the local header";
  // The CRC at byte 14 and the sizes at bytes 18 and 22 must equal the central record's.
  if (zip_le32(h, 14) != e.crc || compressed != e.compressed || uncompressed != e.uncompressed)
    return "the local header gives another CRC or size";
  return "";
}

} // namespace qov
