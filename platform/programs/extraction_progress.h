// What a front end shows while REREDODI works: the archive's name, a
// progress bar, and a notice that the user dismisses when an archive could
// not be extracted.
//
// Every call comes on the thread that called Extractor::extract(). The
// archive name is the extraction block's (Windows-1252); the reason is
// UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qov {

class ExtractionProgress {
public:
  virtual ~ExtractionProgress() = default;
  // An archive starts: its files' uncompressed size in bytes and their
  // number (folders are not counted).
  virtual void begin(const std::string& archive, uint64_t total_bytes, uint64_t total_files) = 0;
  // Bytes and files written so far for this archive; both only grow.
  virtual void advance(uint64_t bytes_done, uint64_t files_done) = 0;
  // Only after a successful extraction.
  virtual void end() = 0;
  // Instead of end() when the archive could not be extracted, also without
  // begin() when it could not even be opened; returns when the user has
  // seen it.
  virtual void failure(const std::string& archive, const std::string& reason) = 0;
  // Before the archive replaces anything: the files in `names` (UTF-8, the
  // archive's names) are held by another program. True when the person has
  // closed it and wants them checked again; false gives the archive up with
  // nothing changed. A run without a person (an answer file) keeps false.
  virtual bool retry_in_use(const std::string& archive, const std::vector<std::string>& names) {
    (void)archive, (void)names;
    return false;
  }
};

} // namespace qov
