/*
 * Gives fixed-size records, each ending in CR LF, over a ByteFile opened inside the folder a
 * ByteFileSystem hands out. open either makes or empties a file for output, or opens an existing
 * one and checks that it is whole records. An input file that is not in record form is read line
 * by line through a LineReader, each non-empty line becoming a space-padded record. Update and
 * extend modes instead rewrite such a file into record form beside it and rename it over the old
 * one. read_next, write and rewrite each check mode_, and rewrite needs the offset that the
 * preceding read_next left in last_read_.
 */
#include "platform/records/record_file_service.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qov::records {
namespace {

// The last two bytes of a record hold CR LF; the text before them is padded with spaces.
constexpr std::size_t kTextWidth = kRecordSize - 2;
// Whole records, so that a piece never splits one.
constexpr std::size_t kRecordPiece = kRecordSize * 819;

// kNotFound and kIsFolder both mean no file to work on; kOther, and any value not listed, falls
// through to kIoError.
RecordStatus status_of(FileError error) {
  switch (error) {
  case FileError::kNone:
    return RecordStatus::kDone;
  case FileError::kNotFound:
  case FileError::kIsFolder:
    return RecordStatus::kNoFile;
  case FileError::kDenied:
    return RecordStatus::kDenied;
  case FileError::kLink:
    return RecordStatus::kLinkInTheWay;
  case FileError::kOther:
    break;
  }
  return RecordStatus::kIoError;
}

bool ends_in_cr_lf(const char* record) {
  return record[kRecordSize - 2] == '\r' && record[kRecordSize - 1] == '\n';
}

// Whole records, each ending in CR LF.
FileError check_record_form(ByteFile& file, bool* record_form) {
  *record_form = false;
  uint64_t size = 0;
  if (FileError e = file.size(&size); e != FileError::kNone)
    return e;
  // A size that is not a multiple of kRecordSize is not record form, but it is not an error
  // either; an empty file passes, since the loop never runs.
  if (size % kRecordSize != 0)
    return FileError::kNone;
  std::vector<char> piece(static_cast<std::size_t>(std::min<uint64_t>(size, kRecordPiece)));
  for (uint64_t at = 0; at < size;) {
    std::size_t got = 0;
    if (FileError e = file.read_at(at, piece, &got); e != FileError::kNone)
      return e;
    // got == 0 before reaching `size` means the file shrank since it was sized.
    if (got == 0 || got % kRecordSize != 0)
      return FileError::kNone; // shorter than its size said: changed under us
    for (std::size_t r = 0; r < got; r += kRecordSize)
      if (!ends_in_cr_lf(piece.data() + r))
        return FileError::kNone;
    at += got;
  }
  *record_form = true;
  return FileError::kNone;
}

// The line is cut to kTextWidth bytes; for "AB", bytes 0 and 1 hold 'A' and 'B', the rest up to
// kTextWidth are spaces, then CR LF follows.
void to_record(const std::string& line, std::span<char, kRecordSize> record) {
  std::memset(record.data(), ' ', kTextWidth);
  std::memcpy(record.data(), line.data(), std::min(line.size(), kTextWidth));
  record[kRecordSize - 2] = '\r';
  record[kRecordSize - 1] = '\n';
}

} // namespace

// Refills buffer_ from offset_ only once every buffered byte is used; a read of 0 bytes is the end
// of the file.
FileError LineReader::next_byte(char* c, bool* found) {
  if (used_ == buffered_) {
    std::size_t got = 0;
    if (FileError e = file_.read_at(offset_, buffer_, &got); e != FileError::kNone)
      return e;
    offset_ += got;
    buffered_ = got;
    used_ = 0;
    if (got == 0) {
      *found = false;
      return FileError::kNone;
    }
  }
  *c = buffer_[used_++];
  *found = true;
  return FileError::kNone;
}

FileError LineReader::next_record(std::span<char, kRecordSize> record, bool* found) {
  for (;;) {
    // One line: at most 80 of its bytes kept, which is all a record can show.
    std::string line;
    // `cut` marks bytes dropped past kRecordSize. When it is set, the last byte seen is not in
    // `line`, so a final CR must not be popped there; to_record's cut to kTextWidth drops it
    // anyway.
    bool cut = false, more = false;
    char c = 0, last = 0;
    while (true) {
      if (FileError e = next_byte(&c, &more); e != FileError::kNone)
        return e;
      if (!more || c == '\n')
        break;
      last = c;
      if (line.size() < kRecordSize)
        line += c;
      else
        cut = true;
    }
    if (last == '\r' && !cut)
      line.pop_back();
    // Empty lines, including a lone CR, make no record; the loop goes on to the next line until
    // one has text or the file ends.
    if (!line.empty()) {
      to_record(line, record);
      *found = true;
      return FileError::kNone;
    }
    if (!more) {
      *found = false;
      return FileError::kNone;
    }
  }
}

void RecordFileService::release() {
  // lines_ holds a reference to *file_, so it has to go before the file does.
  lines_.reset(); // reads file_
  file_.reset();
  folder_.reset();
  next_ = 0;
  last_read_ = -1;
  at_end_ = false;
}

RecordStatus RecordFileService::open(const std::string& name, OpenMode mode) {
  if (file_)
    return RecordStatus::kAlreadyOpen;
  // Clears the state left by an earlier failed open; on failure it runs again, so no half-open
  // file stays and mode_ keeps its old value.
  release();
  RecordStatus status = mode == OpenMode::kOutput ? open_output(name) : open_existing(name, mode);
  if (status != RecordStatus::kDone) {
    release();
    return status;
  }
  mode_ = mode;
  return status;
}

// Output makes the file, or empties it; its folder is never made.
RecordStatus RecordFileService::open_output(const std::string& name) {
  std::string leaf;
  FileError e = files_.open_folder_of(name, &folder_, &leaf);
  // A folder or name that cannot be found is reported as kIoError here, not kNoFile.
  if (e == FileError::kNotFound || e == FileError::kIsFolder)
    return RecordStatus::kIoError;
  if (e != FileError::kNone)
    return status_of(e);
  bool made = false;
  e = folder_->create(leaf, &file_, &made);
  if (e == FileError::kNone)
    e = file_->flush();
  // The folder is flushed only for a newly made file, so that its entry survives as well as its
  // bytes.
  if (e == FileError::kNone && made)
    e = folder_->flush(); // the new file's entry
  if (e == FileError::kNotFound || e == FileError::kIsFolder)
    return RecordStatus::kIoError;
  return status_of(e);
}

RecordStatus RecordFileService::open_existing(const std::string& name, OpenMode mode) {
  std::string leaf;
  if (FileError e = files_.open_folder_of(name, &folder_, &leaf); e != FileError::kNone)
    return status_of(e);
  Access access = mode == OpenMode::kInput ? Access::kRead : Access::kReadWrite;
  if (FileError e = folder_->open(leaf, access, &file_); e != FileError::kNone)
    return status_of(e);
  bool record_form = false;
  if (FileError e = check_record_form(*file_, &record_form); e != FileError::kNone)
    return status_of(e);
  // Input leaves a file that is not in record form unchanged and reads it as lines; update and
  // extend convert it first.
  if (!record_form) {
    if (mode == OpenMode::kInput) {
      lines_ = std::make_unique<LineReader>(*file_);
      return RecordStatus::kDone;
    }
    if (RecordStatus s = convert_to_record_form(leaf); s != RecordStatus::kDone)
      return s;
  }
  return RecordStatus::kDone;
}

// Writes the open damaged file's records to a new file beside it, puts it on
// the disk, renames it over the old one and works on it from then on. A
// failure leaves the old file as it was.
RecordStatus RecordFileService::convert_to_record_form(const std::string& leaf) {
  std::unique_ptr<ByteFile> out;
  std::string temporary;
  // Any failure to make the temporary reads as kIoError, whatever its cause.
  if (FileError e = folder_->create_temporary(leaf, &out, &temporary); e != FileError::kNone)
    return RecordStatus::kIoError;
  std::unique_ptr<LineReader> lines = std::make_unique<LineReader>(*file_);
  std::vector<char> pending;
  uint64_t written = 0;
  FileError e = FileError::kNone;
  for (bool found = true; e == FileError::kNone && found;) {
    std::array<char, kRecordSize> record;
    e = lines->next_record(record, &found);
    if (e == FileError::kNone && found)
      pending.insert(pending.end(), record.begin(), record.end());
    // Records gather in `pending` and are written once kRecordPiece bytes are ready, or at the
    // end; a source with no text lines writes nothing and leaves the new file empty.
    if (e == FileError::kNone && (pending.size() >= kRecordPiece || (!found && !pending.empty()))) {
      e = out->write_at(written, pending);
      written += pending.size();
      pending.clear();
    }
  }
  if (e == FileError::kNone)
    e = out->flush();
  // Both closed first: Windows renames no file over one that is open.
  out.reset();
  lines.reset();
  file_.reset();
  if (e == FileError::kNone)
    e = folder_->replace(temporary, leaf);
  // On any failure the temporary is removed. Since the rename was never done, the old file stays
  // as it was, though file_ is now closed.
  if (e != FileError::kNone) {
    folder_->remove(temporary);
    return RecordStatus::kIoError;
  }
  // Makes the rename durable before the new file is reopened for reading and writing.
  e = folder_->flush();
  if (e == FileError::kNone)
    e = folder_->open(leaf, Access::kReadWrite, &file_);
  return e == FileError::kNone ? RecordStatus::kDone : status_of(e);
}

RecordStatus RecordFileService::read_next(std::span<char, kRecordSize> record) {
  // Cleared first, so a read that fails or reaches the end leaves rewrite with no record.
  last_read_ = -1;
  if (!file_ || (mode_ != OpenMode::kInput && mode_ != OpenMode::kUpdate))
    return RecordStatus::kNotForReading;
  if (at_end_)
    return RecordStatus::kReadAfterEnd;
  if (lines_) {
    bool found = false;
    if (lines_->next_record(record, &found) != FileError::kNone)
      return RecordStatus::kIoError;
    // Once the end has been seen, later reads give kReadAfterEnd.
    at_end_ = !found;
    return found ? RecordStatus::kDone : RecordStatus::kEndOfFile;
  }
  std::size_t got = 0;
  if (file_->read_at(next_, record, &got) != FileError::kNone)
    return RecordStatus::kIoError;
  // A short read is treated as the end, and next_ is not moved.
  if (got < kRecordSize) {
    // A part of a record added by someone else since the opening: not a record.
    at_end_ = true;
    return RecordStatus::kEndOfFile;
  }
  last_read_ = static_cast<int64_t>(next_);
  next_ += kRecordSize;
  return RecordStatus::kDone;
}

RecordStatus RecordFileService::write(std::span<const char, kRecordSize> record) {
  last_read_ = -1;
  if (!file_ || (mode_ != OpenMode::kOutput && mode_ != OpenMode::kExtend))
    return RecordStatus::kNotForWriting;
  if (!ends_in_cr_lf(record.data()))
    return RecordStatus::kNotARecord;
  // Each record is appended at the file's current size and flushed before kDone is returned.
  uint64_t size = 0;
  if (file_->size(&size) != FileError::kNone)
    return RecordStatus::kIoError;
  if (file_->write_at(size, record) == FileError::kNone && file_->flush() == FileError::kNone)
    return RecordStatus::kDone;
  // Whole records only: what part of the record reached the file goes again.
  if (file_->truncate(size) == FileError::kNone)
    file_->flush();
  return RecordStatus::kIoError;
}

RecordStatus RecordFileService::rewrite(std::span<const char, kRecordSize> record) {
  if (!file_ || mode_ != OpenMode::kUpdate)
    return RecordStatus::kNotForRewriting;
  // Only the record just returned by read_next can be rewritten, and only once: last_read_ is
  // cleared before the write.
  if (last_read_ < 0)
    return RecordStatus::kNoRecordRead;
  if (!ends_in_cr_lf(record.data()))
    return RecordStatus::kNotARecord;
  uint64_t at = static_cast<uint64_t>(last_read_);
  last_read_ = -1;
  if (file_->write_at(at, record) == FileError::kNone && file_->flush() == FileError::kNone)
    return RecordStatus::kDone;
  return RecordStatus::kIoError;
}

RecordStatus RecordFileService::close() {
  if (!file_)
    return RecordStatus::kNotOpen;
  // release drops the file, the folder and the reading state; nothing more is flushed here, since
  // every write was flushed already.
  release();
  return RecordStatus::kDone;
}

} // namespace qov::records
