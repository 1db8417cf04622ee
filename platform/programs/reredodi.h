// REREDODI, our stand-in for the maker's extraction program, on the POSIX
// machine: the block's Windows names are resolved through the machine and
// the archive is extracted by the common core (extraction_core.h), which
// also reports every failure.
#pragma once

#include <string>

#include "platform/host_names.h"
#include "platform/programs/extraction_core.h"
#include "platform/programs/zip_extractor.h"

namespace qov {

class ReredodiExtractor : public Extractor {
public:
  explicit ReredodiExtractor(HostNames& names, ExtractionProgress* progress = nullptr)
      : host_(names), reredodi_(host_, progress) {}

  int32_t extract(ExtractionBlock& block, std::string* error) override {
    return reredodi_.extract(block, error);
  }
  void set_progress(ExtractionProgress* progress) { reredodi_.set_progress(progress); }

private:
  HostExtraction host_;
  Reredodi reredodi_;
};

} // namespace qov
