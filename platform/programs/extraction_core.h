// REREDODI's extraction, the same code in every build: reads a ZIP archive
// once, in order, and writes its files through the platform's write layer.
//
// 1. The end record and the central directory are read first (the archive's
//    last bytes). Every entry is checked there (zip_entry_rules.h); an
//    unsafe or damaged directory refuses the archive before anything is
//    written.
// 2. One thread (the caller's) then reads the entries front to back in one
//    pass, each local header checked against the directory, and makes the
//    folders. The files' data goes, through a bounded amount of memory, to
//    worker threads (one per core) that inflate it, check its size and CRC,
//    and write it beside its target, putting it in place when complete.
// 3. Files are put in place in archive order. On damage or a write failure
//    the extraction stops: exactly the files before the failure are in
//    place, complete, whatever the threads' timing; no partial or temporary
//    file is left.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/programs/extraction_progress.h"
#include "platform/programs/extraction_results.h"
#include "platform/programs/helper_programs.h"

namespace qov {

struct ExtractOutcome {
  int32_t code = kExtractOk;
  std::string reason; // UTF-8, empty on success: "damaged archive: ..."
};

// The outcome of a failure: the kind of the code, then the detail.
ExtractOutcome extraction_failure(int32_t code, const std::string& detail);

// The archive's bytes, read by offset (pread, ReadFile; never a memory map,
// so that the reads can be measured).
class ArchiveFile {
public:
  virtual ~ArchiveFile() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly data.size() bytes at offset; false on any failure.
  virtual bool read_at(uint64_t offset, std::span<uint8_t> data) = 0;
};

// When a file was last changed: the extended timestamp's seconds since 1970
// when the archive has one, else the MS-DOS date and time (local time).
struct EntryTime {
  std::optional<int64_t> unix_seconds;
  uint16_t dos_date = 0, dos_time = 0;
};

// One file being written by a worker thread: into a temporary file beside
// its target, put in place by commit(). Destroying it before commit()
// removes the temporary file.
class FilePlacement {
public:
  virtual ~FilePlacement() = default;
  virtual bool open(std::string* why) = 0;
  virtual bool write(std::span<const uint8_t> bytes, std::string* why) = 0;
  // Sets the time, closes the file and puts it in place of the target,
  // replacing an existing file (a read-only one too).
  virtual bool commit(const EntryTime& time, std::string* why) = 0;
};

// The platform's write layer below one destination folder. Folders are
// numbered: 0 is the destination. The layer never writes through a link
// (symbolic link, junction) found below the destination: a link on the way
// is a failure, and nothing is written elsewhere. The destination itself
// may be a link. Names are UTF-8 parts, already checked. make_folder and
// place_file are called by the reading thread only; each FilePlacement by
// one worker thread.
class ExtractionTarget {
public:
  using FolderId = size_t;
  static constexpr FolderId kDestination = 0;

  virtual ~ExtractionTarget() = default;
  // Creates the destination folder and those above it when missing.
  virtual bool open_destination(std::string* why) = 0;
  // The folder `name` inside `parent`: an existing folder whose name is the
  // same without regard to case, or a new one.
  virtual bool make_folder(FolderId parent, const std::string& name, FolderId* made,
                           std::string* why) = 0;
  // The file `name` in `folder`: an existing file whose name is the same
  // without regard to case keeps its name and is replaced. Nothing, with the
  // reason, when a folder or a link is in its place.
  virtual std::unique_ptr<FilePlacement> place_file(FolderId folder, const std::string& name,
                                                    std::string* why) = 0;
};

// Extracts the archive into the target. The progress, when given, sees
// begin(label, ...), advance() and end() on success; failure() is the
// caller's to report.
ExtractOutcome extract_archive(ArchiveFile& archive, ExtractionTarget& target,
                               ExtractionProgress* progress, const std::string& label);

// What a platform gives REREDODI: the archive and the destination of the
// extraction block, named by Windows names (Windows-1252).
class ExtractionHost {
public:
  virtual ~ExtractionHost() = default;
  // Nothing, with the outcome (a missing archive), when it cannot be read.
  virtual std::unique_ptr<ArchiveFile> open_archive(const std::string& name,
                                                    ExtractOutcome* out) = 0;
  // Nothing, with the outcome (destination unreachable), when the name
  // leads to no folder of the machine. Creates nothing.
  virtual std::unique_ptr<ExtractionTarget> destination(const std::string& name,
                                                        ExtractOutcome* out) = 0;
};

// REREDODI's handling of the extraction block, the same in every build:
// the function must be "UNZ"; the archive and destination come from the
// host. Every failure is reported, although the installer never examines
// the result: one line on standard error naming the archive and the reason,
// the reason in *error (Windows-1252, which the installer's trace records),
// and the progress sink's failure().
class Reredodi : public Extractor {
public:
  explicit Reredodi(ExtractionHost& host, ExtractionProgress* progress = nullptr)
      : host_(host), progress_(progress) {}
  int32_t extract(ExtractionBlock& block, std::string* error) override;
  void set_progress(ExtractionProgress* progress) { progress_ = progress; }

private:
  ExtractOutcome run(const ExtractionBlock& block, const std::string& archive);

  ExtractionHost& host_;
  ExtractionProgress* progress_;
};

} // namespace qov
