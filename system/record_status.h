// The status of an operation of the record-file service. The installer tests
// only kDone and, when opening for update, kNoFile; the trace shows each
// status as its two characters ("00", "35").
#pragma once

#include <iosfwd>
#include <string_view>

namespace qov {

enum class RecordStatus {
  kDone,            // "00"
  kEndOfFile,       // "10" reading found no further record
  kIoError,         // "30" any other failure of the file or the disk
  kNoFile,          // "35" opening for input, update or extension: no such file
  kDenied,          // "37" permission denied on opening
  kLinkInTheWay,    // "39" a symbolic link or junction stands for the file or a folder on its way
  kAlreadyOpen,     // "41"
  kNotOpen,         // "42" closing a file not open
  kNoRecordRead,    // "43" rewrite without a record read just before it
  kNotARecord,      // "44" a record to write that does not end in CR LF
  kReadAfterEnd,    // "46" reading again after the end of the file
  kNotForReading,   // "47" reading a file not open for input or update
  kNotForWriting,   // "48" writing a file not open for output or extension
  kNotForRewriting, // "49" rewriting a file not open for update
};

// The two characters of a status, as the trace shows them.
std::string_view status_code(RecordStatus status);
// For test messages: the two characters.
std::ostream& operator<<(std::ostream& out, RecordStatus status);

} // namespace qov
