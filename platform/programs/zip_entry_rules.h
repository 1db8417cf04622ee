// The rules for the entries of an archive, the same in every build.
//
// An archive comes from a CD that we do not control. Every entry of the
// central directory is checked before anything is written, and an archive
// with one unsafe entry is refused whole. The rules are Windows': an entry
// must name a file or folder inside the destination under the name it shows,
// on any Windows file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/programs/zip_format.h"

namespace qov {

struct CheckedEntry {
  std::string name;               // UTF-8, as shown in reports
  std::vector<std::string> parts; // the folders and the file, UTF-8, "." and empty parts dropped
  bool folder = false;
};

// The entry's name in UTF-8: as stored when the UTF-8 flag is set or the
// bytes are valid UTF-8 (as Unix archivers write them unflagged), else read
// as code page 437. Nothing when the flag is set and the bytes are not UTF-8.
std::optional<std::string> entry_name_utf8(const ZipEntry& entry);

// The entry as it will be written, or nothing with the reason in *why when
// it is unsafe: an empty name or one that names no file or folder (a
// folder "./" is the destination itself: no parts, nothing to make); a name
// longer than 32,767 characters (no Windows path is longer); a
// control character (NUL included) or a character Windows forbids in names
// (< > : " | ? *), so also drive letters ("C:x") and streams ("a:s"); a name
// that starts at a root ("/x", "\x", "\\server\share"); a ".." part; a part
// that ends with a dot or a space (Windows drops them, so the written name
// would differ from the checked one); a device name as a part ("CON",
// "nul.txt", "COM1", "LPT¹"); a symbolic link, device, fifo or socket by its
// Unix mode, or a reparse point by its Windows attributes.
std::optional<CheckedEntry> check_entry(const ZipEntry& entry, std::string* why);

// Checks the names of the whole archive together: two file entries whose
// names are one name without regard to case (Windows would write one over
// the other), or a file whose name is, without regard to case, a folder of
// another entry. Gives the reason, or nothing when the names are apart.
std::optional<std::string> names_collide(const std::vector<CheckedEntry>& entries);

// How reasons show a name: in quotes, with control characters (NUL, CR,
// LF, ESC, DEL, C1), invalid UTF-8 and quotes as \xNN.
std::string quoted_name(std::string_view name);

// A reason's text with control characters and invalid UTF-8 as \xNN, so
// that whatever shows it shows it whole and as it is.
std::string escaped_text(std::string_view text);

// A name folded for comparison without regard to case, as Windows compares
// names: ASCII, Latin-1, Latin Extended-A (Œ/œ, Š/š, Ž/ž, Ÿ/ÿ), Greek and
// Cyrillic letters. Other characters are kept.
std::string fold_name(std::string_view utf8);

} // namespace qov
