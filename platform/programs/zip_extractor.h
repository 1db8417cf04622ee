// REREDODI's write layer on POSIX hosts, and the extraction of an archive
// at a host path into a host folder (extraction_core.h does the reading and
// checking; this file only reads bytes and writes files).
//
// Names inside the destination match existing files and folders without
// regard to case, as on Windows, and the existing name wins: an archive
// holding QOVEXEMF/x merges into an existing qovexemf. Folders are opened
// one by one below the destination without following links, and files are
// written and renamed through those folder handles: a symbolic link found
// below the destination is never written through, whatever it points at.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/host_names.h"
#include "platform/programs/extraction_core.h"

namespace qov {

// The archive file at a host path, read with pread; nothing, with the
// outcome (a missing archive), when it is not a readable file.
std::unique_ptr<ArchiveFile> open_host_archive(const std::string& path, ExtractOutcome* out);

// The write layer below a host folder (created when missing); `volume`
// names the folder's volume in reasons (the folder itself when empty).
std::unique_ptr<ExtractionTarget> host_target(const std::string& destination,
                                              const std::string& volume = "");

// Finishes or undoes an interrupted extraction into the host folder, when
// its journal is there (extraction_core.h). False, with the reason, when it
// could not be resolved.
bool recover_host_extraction(const std::string& destination, std::string* why);

// Extracts the archive at a host path into the host destination folder.
// The progress, when given, sees begin(label, ...), advance() and end(), or
// failure(label, reason) instead of end().
ExtractOutcome extract_zip(const std::string& archive, const std::string& destination,
                           ExtractionProgress* progress = nullptr, const std::string& label = "");

// REREDODI's host on POSIX (Reredodi in extraction_core.h runs over it):
// the block's Windows names resolved through the machine like every other
// name of the installer.
class HostExtraction : public ExtractionHost {
public:
  explicit HostExtraction(HostNames& names) : names_(names) {}
  std::unique_ptr<ArchiveFile> open_archive(const std::string& name, ExtractOutcome* out) override;
  std::unique_ptr<ExtractionTarget> destination(const std::string& name,
                                                ExtractOutcome* out) override;
  std::optional<std::string> read_file(const std::string& name) override;
  std::unique_ptr<ExtractionTarget> interrupted(const std::string& name) override;

private:
  HostNames& names_;
};

} // namespace qov
