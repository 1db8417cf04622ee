/*
 * Passes each record-file operation on to the platform file, stores its status and appends a trace
 * entry. When the platform gave no file, every call gets the no-service status without touching
 * one.
 */
#include "install/register_file.h"

#include <algorithm>

#include "system/trace.h"

namespace qov {
namespace {

// The status every operation gives when the platform has no record-file
// service to offer.
constexpr RecordStatus kNoService = RecordStatus::kIoError;

// Gives the trace name for an open mode. The final return covers a mode value outside the four
// enumerators.
const char* open_op(RegisterFile::Mode mode) {
  switch (mode) {
  case RegisterFile::Mode::kInput:
    return "open-input";
  case RegisterFile::Mode::kUpdate:
    return "open-update";
  case RegisterFile::Mode::kOutput:
    return "open-output";
  case RegisterFile::Mode::kExtend:
    return "open-extend";
  }
  return "open";
}

} // namespace

RegisterFile::RegisterFile() : file_(platform().new_record_file()) {}

// Stores the status before tracing, so status() and the trace entry agree. The status is also
// returned, so each operation can return it directly.
RecordStatus RegisterFile::traced(const char* op, RecordStatus status) {
  status_ = status;
  trace(TraceObject("record_file")
            .str("op", op)
            .str("file", name_)
            .str("status", std::string(status_code(status_))));
  return status_;
}

RecordStatus RegisterFile::open(const std::string& name, Mode mode) {
  // Stored before opening, so even a failed open is traced with the name it tried, and later
  // operations are traced with it too.
  name_ = name;
  return traced(open_op(mode), file_ ? file_->open(name, mode) : kNoService);
}

RecordStatus RegisterFile::read(std::span<char, kRecordSize> record) {
  std::fill(record.begin(), record.end(), ' ');
  return traced("read", file_ ? file_->read_next(record) : kNoService);
}

RecordStatus RegisterFile::write(std::span<const char, kRecordSize> record) {
  return traced("write", file_ ? file_->write(record) : kNoService);
}

RecordStatus RegisterFile::rewrite(std::span<const char, kRecordSize> record) {
  return traced("rewrite", file_ ? file_->rewrite(record) : kNoService);
}

RecordStatus RegisterFile::close() {
  return traced("close", file_ ? file_->close() : kNoService);
}

} // namespace qov
