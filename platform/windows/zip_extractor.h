// REREDODI on Windows: the common extraction core (extraction_core.h) with
// the Win32 write layer.
//
// - The block's names are Windows-1252 Windows names; the destination
//   folder and the archive's own folders are created when missing.
// - Below the destination, every folder on the way is checked before
//   anything is written into it: a reparse point (symbolic link, junction)
//   is never written through, and the extraction fails instead.
// - Each file is written beside its target and the archive is put in place
//   all or nothing (extraction_core.h), replacing read-only files too; no
//   temporary file stays on any path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/programs/extraction_core.h"

namespace qov {

// The archive and destination of Windows names (Windows-1252).
class WindowsExtraction : public ExtractionHost {
public:
  std::unique_ptr<ArchiveFile> open_archive(const std::string& name, ExtractOutcome* out) override;
  std::unique_ptr<ExtractionTarget> destination(const std::string& name,
                                                ExtractOutcome* out) override;
};

// Extracts the archive into the destination (both Windows-1252 Windows
// names). On failure gives the code and the reason (UTF-8) in *reason, and
// tells the progress sink's failure().
int32_t extract_zip(const std::string& archive, const std::string& destination, std::string* reason,
                    ExtractionProgress* progress = nullptr);

// Finishes or undoes an interrupted extraction into the folder (a full
// Windows name), when its journal is there. False, with the reason, when it
// could not be resolved.
bool recover_windows_extraction(const std::wstring& destination, std::string* why);

// At start-up: the recovery above in every destination where the
// installer's extractions may have left a journal (extraction_destinations
// in extraction_core.h). What cannot be resolved is told on standard error.
void recover_interrupted_extractions();

class ZipExtractor : public Extractor {
public:
  explicit ZipExtractor(ExtractionProgress* progress = nullptr) : reredodi_(host_, progress) {}
  int32_t extract(ExtractionBlock& block, std::string* error) override {
    return reredodi_.extract(block, error);
  }
  void set_progress(ExtractionProgress* progress) { reredodi_.set_progress(progress); }

private:
  WindowsExtraction host_;
  Reredodi reredodi_;
};

} // namespace qov
