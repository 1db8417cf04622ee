// A progress sink for the extraction tests: each call written into one
// line, and where the bar stands, so that a test can check what a front end
// would have shown and in which order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/programs/extraction_progress.h"

namespace qov::testing {

class ProgressLog : public ExtractionProgress {
public:
  void begin(const std::string& archive, uint64_t bytes, uint64_t files) override {
    log += "begin " + archive + " " + std::to_string(bytes) + " " + std::to_string(files) + ";";
  }
  // The bar only grows: a step back is written into the log.
  void advance(uint64_t bytes, uint64_t files) override {
    if (bytes < last_bytes || files < last_files)
      log += "went back;";
    last_bytes = bytes;
    last_files = files;
  }
  void end() override { log += "end;"; }
  // The reason's kind alone (up to its first ':').
  void failure(const std::string& archive, const std::string& reason) override {
    log += "failure " + archive + " " + reason.substr(0, reason.find(':')) + ";";
  }

  std::string log;
  uint64_t last_bytes = 0, last_files = 0;
};

} // namespace qov::testing
