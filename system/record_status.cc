/*
 * Maps each RecordStatus to the two-character code the trace shows, and streams that code for test
 * messages; the returned views refer to string literals, so they outlive the call.
 */
#include "system/record_status.h"

#include <ostream>

namespace qov {

std::string_view status_code(RecordStatus status) {
  switch (status) {
  case RecordStatus::kDone:
    return "00";
  case RecordStatus::kEndOfFile:
    return "10";
  case RecordStatus::kIoError:
    return "30";
  case RecordStatus::kNoFile:
    return "35";
  case RecordStatus::kDenied:
    return "37";
  case RecordStatus::kLinkInTheWay:
    return "39";
  case RecordStatus::kAlreadyOpen:
    return "41";
  case RecordStatus::kNotOpen:
    return "42";
  case RecordStatus::kNoRecordRead:
    return "43";
  case RecordStatus::kNotARecord:
    return "44";
  case RecordStatus::kReadAfterEnd:
    return "46";
  case RecordStatus::kNotForReading:
    return "47";
  case RecordStatus::kNotForWriting:
    return "48";
  case RecordStatus::kNotForRewriting:
    return "49";
  }
  // The switch has a case for all fourteen enumerators, so only a value outside them gets here; it
  // is reported as the general I/O failure "30".
  return "30";
}

std::ostream& operator<<(std::ostream& out, RecordStatus status) {
  return out << status_code(status);
}

} // namespace qov
