// The record-file service: sequential files of fixed 80-byte records, each
// ending in CR LF, over a platform's plain byte files. Every platform runs
// this one policy, so the same bytes give the same records and statuses.
//
// Statuses (RecordStatus, the trace's two characters):
//   00 done                        10 end of file
//   30 any other failure: I/O, a full disk, opening for output in a folder
//      that does not exist
//   35 no such file or folder (opening for input, update or extension)
//   37 permission denied on opening
//   39 a symbolic link or junction stands for the file or for a folder on its
//      way below the drive's root: nothing is read or written through it
//   41 open of a file already open      42 close of a file not open
//   43 rewrite without a record read just before it
//   44 a record to write that does not end in CR LF
//   46 read again after the end         47 read when not open for input/update
//   48 write when not open for output or extension
//   49 rewrite when not open for update
//
// Damaged files. A file is in record form when its size is a multiple of 80
// and every record ends in CR LF (an empty file is). Any other file is read
// as text lines: a line ends at LF; its LF and a CR just before it (or a CR
// that ends the file) are left out; the rest, NUL and any other byte
// included, is cut or padded with spaces to 78 characters and given CR LF.
// Empty lines are no records. Files of any size are read in pieces, never
// whole. Reading never changes a file. Opening a damaged file for update or
// extension first writes its records to a new file beside it, puts that on
// the disk and renames it over the old one, so every record that could be
// read before stays readable and what is written later lands on a record
// boundary.
//
// Durability. An operation that reports 00 has its bytes on the disk when it
// returns: every write and rewrite is one write of 80 bytes followed by a
// flush of the file, written at the file's end (extension, output) or over
// the record just read (rewrite); a file made by opening for output, and a
// damaged file replaced by its record form, also have their folder flushed.
// A write that fails is cut back to the file's old size, so a failure leaves
// whole records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/records/byte_files.h"
#include "system/platform_services.h"

namespace qov::records {

// Reads a damaged file's text lines front to back, in pieces.
class LineReader {
public:
  explicit LineReader(ByteFile& file) : file_(file), buffer_(kPiece) {}
  // The next line that is not empty, as a record; false at the end.
  FileError next_record(std::span<char, kRecordSize> record, bool* found);

private:
  static constexpr std::size_t kPiece = 64 * 1024;
  FileError next_byte(char* c, bool* found);

  ByteFile& file_;
  std::vector<char> buffer_;
  uint64_t offset_ = 0; // of the byte after those buffered
  std::size_t buffered_ = 0, used_ = 0;
};

class RecordFileService : public RecordFile {
public:
  explicit RecordFileService(ByteFileSystem& files) : files_(files) {}
  RecordFileService(const RecordFileService&) = delete;
  RecordFileService& operator=(const RecordFileService&) = delete;

  RecordStatus open(const std::string& name, OpenMode mode) override;
  RecordStatus read_next(std::span<char, kRecordSize> record) override;
  RecordStatus write(std::span<const char, kRecordSize> record) override;
  RecordStatus rewrite(std::span<const char, kRecordSize> record) override;
  RecordStatus close() override;

private:
  RecordStatus open_output(const std::string& name);
  RecordStatus open_existing(const std::string& name, OpenMode mode);
  RecordStatus convert_to_record_form(const std::string& name);
  void release();

  ByteFileSystem& files_;
  std::unique_ptr<ByteFolder> folder_;
  std::unique_ptr<ByteFile> file_;
  OpenMode mode_ = OpenMode::kInput;
  std::unique_ptr<LineReader> lines_; // a damaged file opened for input
  uint64_t next_ = 0;                 // offset of the next record
  int64_t last_read_ = -1;            // offset of the record just read; -1 when none
  bool at_end_ = false;
};

} // namespace qov::records
