// REREDODI's Win32 write layer, under the common extraction core
// (extraction_core.h).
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
#include <optional>
#include <string>

#include "platform/programs/extraction_core.h"

namespace qov {

// REREDODI's host on Windows (Reredodi in extraction_core.h runs over it):
// the archive and destination of Windows names (Windows-1252).
class WindowsExtraction : public ExtractionHost {
public:
  std::unique_ptr<ArchiveFile> open_archive(const std::string& name, ExtractOutcome* out) override;
  std::unique_ptr<ExtractionTarget> destination(const std::string& name,
                                                ExtractOutcome* out) override;
  std::optional<std::string> read_file(const std::string& name) override;
  std::unique_ptr<ExtractionTarget> interrupted(const std::string& name) override;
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

} // namespace qov
