// REREDODI's extraction, the same code in every build: reads a ZIP archive
// once, in order, and writes its files through the platform's write layer.
// Each archive is extracted all or nothing.
//
// 1. The end record and the central directory are read first (the archive's
//    last bytes). Every entry is checked there (zip_entry_rules.h); an
//    unsafe or damaged directory refuses the archive before anything is
//    written. An interrupted extraction into the destination is finished
//    or undone (below), and the files' sizes are compared with the free
//    space of the destination's volume.
// 2. One thread (the caller's) then reads the entries front to back in one
//    pass, each local header checked against the directory, and makes the
//    folders. The files' data goes, through a bounded amount of memory, to
//    worker threads (one per core) that inflate it, check its size and CRC,
//    and write it beside its target under a temporary name. A complete file
//    holds no handle while it waits.
// 3. When every file is written and checked, the files that will be
//    replaced are checked for being in use (the progress sink may ask the
//    person to close the program holding them). Then a journal is written
//    and flushed, and the files are put in place in archive order, each
//    replaced file first moved aside. On success the set-aside files and the
//    journal are removed.
//
// After a failure, whatever it is (damage, a read error, a full disk, an
// unsafe entry, a file in use or not replaceable), the destination holds
// exactly what it held before: every file moved aside is moved back, the new
// files and the folders the extraction made are removed, and no temporary
// file is left. A process killed or a machine stopped in the middle leaves
// the journal, and the next extraction into the destination (and the
// installer's start-up) finishes the interrupted one when all its new files
// are complete and undoes it otherwise. The temporary, set-aside and journal
// files are named with kOwnPrefix, which no archive entry may use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The prefix of the extraction's own files (temporary, set-aside, journal):
// an archive entry whose name part starts with it is refused, so these
// names never meet an archive's.
inline constexpr const char* kOwnPrefix = ".reredodi~";

// One file written by a worker thread under a temporary name beside its
// target. finish() closes it: complete, it holds no handle while it waits to
// be put in place. Destroying it before finish() removes the temporary file.
class FilePlacement {
public:
  virtual ~FilePlacement() = default;
  virtual bool open(std::string* why) = 0;
  virtual bool write(std::span<const uint8_t> bytes, std::string* why) = 0;
  // Sets the time and closes the file, which keeps its temporary name.
  virtual bool finish(const EntryTime& time, std::string* why) = 0;
};

// The platform's write layer below one destination folder. Folders are
// numbered: 0 is the destination. The layer never writes through a link
// (symbolic link, junction) found below the destination: a link on the way
// is a failure, and nothing is written elsewhere. The destination itself
// may be a link. Names are UTF-8 parts, already checked. Every call but a
// FilePlacement's comes from the reading thread; each FilePlacement is used
// by one worker thread at a time. The handles the layer holds are bounded
// whatever the number of files and the depth of the folders.
class ExtractionTarget {
public:
  using FolderId = size_t;
  static constexpr FolderId kDestination = 0;
  enum class Found { kNothing, kFile, kFolder, kOther };

  virtual ~ExtractionTarget() = default;
  // Creates the destination folder and those above it when missing.
  virtual bool open_destination(std::string* why) = 0;
  // Removes the folders open_destination() made, when they are empty.
  virtual void unmake_destination() = 0;
  // What has the name `name` in `folder` without regard to case (kOther: a
  // link or anything but a file or folder), and its name on disk.
  virtual Found find(FolderId folder, const std::string& name, std::string* on_disk) = 0;
  // The existing folder `name` (its name on disk) in `parent`.
  virtual bool open_folder(FolderId parent, const std::string& name, FolderId* id,
                           std::string* why) = 0;
  // A new folder `name` in `parent`.
  virtual bool create_folder(FolderId parent, const std::string& name, FolderId* id,
                             std::string* why) = 0;
  // The file `temp` in `folder`, written by a worker; `shown` names it in
  // reasons.
  virtual std::unique_ptr<FilePlacement> write_file(FolderId folder, const std::string& temp,
                                                    const std::string& shown) = 0;
  // These take names on disk, exactly.
  virtual bool exists(FolderId folder, const std::string& name) = 0;
  // Renames within the folder; `to` does not exist.
  virtual bool rename(FolderId folder, const std::string& from, const std::string& to,
                      std::string* why) = 0;
  // Removes the file, a read-only one too.
  virtual bool remove_file(FolderId folder, const std::string& name) = 0;
  // Removes the folder when it is empty.
  virtual bool remove_folder(FolderId parent, const std::string& name) = 0;
  // Whether another program holds the file so that it cannot be replaced
  // (on Windows: it cannot be opened for deletion without sharing; on
  // POSIX, where an open file can be replaced: it is locked with flock).
  virtual bool in_use(FolderId folder, const std::string& name) = 0;
  // The file's size and CRC-32; false when it cannot be read.
  virtual bool checksum(FolderId folder, const std::string& name, uint64_t* size,
                        uint32_t* crc) = 0;
  // Removes every file of the extraction's own (kOwnPrefix) in the folder,
  // the journal excepted.
  virtual void remove_leftovers(FolderId folder) = 0;
  // The free bytes of the destination's volume, and the volume's name.
  virtual bool free_space(uint64_t* bytes, std::string* volume) = 0;
  // The journal, a file of the destination folder: started (replacing an
  // old one), added to, read whole, removed. flush() makes the journal and
  // what the layer chooses of the files written so far durable (see the
  // layers) before the first file is put in place.
  virtual bool start_journal(const std::string& bytes, std::string* why) = 0;
  virtual bool add_to_journal(const std::string& bytes, std::string* why) = 0;
  virtual bool flush(std::string* why) = 0;
  virtual bool read_journal(std::string* bytes) = 0;
  virtual void remove_journal() = 0;
};

// Finishes or undoes an interrupted extraction into the target's
// destination, then removes its leftovers. True when there was none or it
// is resolved.
bool recover_extraction(ExtractionTarget& target, std::string* why);

// The destinations where the installer's extractions may have left a
// journal, for the recovery at start-up (Windows names): the run-time's
// "c:\" and the folder of every installation recorded in the two
// registers (an application's archives are extracted only into a folder
// already recorded). `read` gives a file's bytes by Windows name, nothing
// when it cannot be read.
std::vector<std::string>
extraction_destinations(const std::function<std::optional<std::string>(const std::string&)>& read);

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
  // The bytes of the file of that name; nothing when it cannot be read.
  virtual std::optional<std::string> read_file(const std::string& name) = 0;
  // The existing folder of that name when an interrupted extraction left
  // its journal there; nothing otherwise. Creates nothing.
  virtual std::unique_ptr<ExtractionTarget> interrupted(const std::string& name) = 0;
};

// At start-up: every interrupted extraction into the destinations of
// extraction_destinations() finished or undone (recover_extraction). What
// cannot be resolved is told on standard error.
void recover_interrupted_extractions(ExtractionHost& host);

// REREDODI's handling of the extraction block, the same in every build and
// the one extractor of both (each platform gives only its host, the write
// layer): the function must be "UNZ"; the archive and destination come from
// the host. Every failure is reported, although the installer never examines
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
