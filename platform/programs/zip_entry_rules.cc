/*
 * Decides whether each central-directory entry of a ZIP may be written on Windows, and whether the
 * entries of one archive clash. check_entry gets the name in UTF-8 through entry_name_utf8,
 * refuses forbidden characters and roots, and splits the name at / and \. It checks each part with
 * unsafe_part and then reads the entry's kind from its attributes with unsafe_kind. names_collide
 * compares the checked entries of a whole archive through fold_name. The shared UTF-8 decoder,
 * next_code_point, underlies validation, folding and the comparisons alike.
 */
#include "platform/programs/zip_entry_rules.h"

#include <array>
#include <map>
#include <set>

#include "platform/programs/extraction_core.h"

namespace qov {
namespace {

// A high byte of 3 in made_by marks a Unix host, whose st_mode sits in the high 16 bits of the
// external attributes.
constexpr unsigned kUnixHost = 3;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixFile = 0100000;
constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kUnixLink = 0120000;
// DOS attribute bits, read from the low bits of external for every host that is not Unix.
constexpr uint32_t kDosFolder = 0x10;
constexpr uint32_t kWindowsReparsePoint = 0x400;

// Code page 437, bytes 0x80 to 0xff.
constexpr std::array<char16_t, 128> kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Writes one code point as 1 to 4 bytes. For example, 0xE9 gives 0xC3 (0xC0 | 0xE9>>6) and then
// 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the code point at *at and moves past it; nothing when the bytes
// there are not well-formed UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> next_code_point(std::string_view s, size_t* at) {
  unsigned char lead = static_cast<unsigned char>(s[*at]);
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and up would pass
  // 0x10FFFF. They get length 0, like stray continuation bytes 0x80–0xBF.
  size_t length = lead < 0x80                   ? 1
                  : lead >= 0xC2 && lead < 0xE0 ? 2
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xF0 && lead < 0xF5 ? 4
                                                : 0;
  if (length == 0 || *at + length > s.size())
    return std::nullopt;
  // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and 0x07 for four.
  // For example, C3 A7 gives 0x03<<6 | 0x27 = 0xE7.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(s[*at + i]);
    if ((b & 0xC0) != 0x80)
      return std::nullopt;
    c = c << 6 | (b & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past 0x10FFFF (F4 90 80
  // 80) and UTF-16 surrogates. *at moves only on success.
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
    return std::nullopt;
  *at += length;
  return c;
}

// An empty string counts as valid.
bool valid_utf8(std::string_view s) {
  for (size_t at = 0; at < s.size();)
    if (!next_code_point(s, &at))
      return false;
  return true;
}

// Maps each capital to one lowercase code point and leaves every other code point as it is.
char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z')
    return c + 32;
  // Latin-1 capitals À–Þ, skipping ×. ß is below the range and is kept.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return c + 32;
  // In these Latin Extended-A ranges the capital is even and its small letter follows it, as with
  // Ā 0x100 and ā 0x101.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return c | 1;
  // Here the capital is odd instead: Ĺ 0x139 becomes 0x13A and Ź 0x179 becomes 0x17A.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1) != 0 ? c + 1 : c;
  if (c == 0x178)
    return 0xFF;
  // 0x3A2 is skipped because it has no capital letter.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
    return c + 32;
  if (c >= 0x410 && c <= 0x42F)
    return c + 32;
  // The Cyrillic capitals 0x400–0x40F have their small letters 80 higher, at 0x450–0x45F.
  if (c >= 0x400 && c <= 0x40F)
    return c + 80;
  return c;
}

// Works on single bytes. Every byte of a multi-byte UTF-8 character is 0x80 or more, so such
// characters pass.
bool forbidden_character(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
         c == '*';
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return out;
}

// "CON", "nul.txt", "COM1", "LPT²" name devices on Windows whatever folder
// they are in and whatever follows the first dot.
bool is_device_name(std::string_view part) {
  // The stem runs up to the first dot, or is the whole part when there is none. Trailing spaces
  // are dropped, so "Nul .txt" gives "NUL".
  std::string stem = upper_ascii(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ')
    stem.pop_back();
  for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == d)
      return true;
  // For "COM10" the rest is "10", which is neither one digit 1–9 nor a superscript, so it is not a
  // device.
  if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0))
    return false;
  std::string_view digit = std::string_view(stem).substr(3);
  // upper_ascii leaves non-ASCII bytes alone, so a superscript stays as its two UTF-8 bytes and
  // compares whole.
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\u00B9" ||
         digit == "\u00B2" || digit == "\u00B3";
}

// Callers pass only non-empty parts other than ".", so back() is defined here.
const char* unsafe_part(std::string_view part) {
  if (part == "..")
    return "climbs out of the destination with \"..\"";
  if (part.back() == '.' || part.back() == ' ')
    return "a part of the name ends with a dot or a space";
  if (is_device_name(part))
    return "names a device";
  // The extraction's own temporary, set-aside and journal files.
  std::string_view own = kOwnPrefix;
  // Folds only the prefix-length start of the part, so ".REREDODI~journal" is caught as well.
  if (part.size() >= own.size() && fold_name(part.substr(0, own.size())) == own)
    return "uses a name reserved for the extraction's own files";
  return nullptr;
}

// The kind the attributes give the entry, or the reason it cannot be one.
const char* unsafe_kind(const ZipEntry& e, bool* folder) {
  if ((e.made_by >> 8) == kUnixHost) {
    // A type of 0 (no mode recorded) falls through and counts as a plain file.
    uint32_t type = (e.external >> 16) & kUnixTypeMask;
    if (type == kUnixLink)
      return "is a symbolic link";
    if (type != 0 && type != kUnixFile && type != kUnixFolder)
      return "is a device, a fifo or a socket";
    *folder = *folder || type == kUnixFolder;
    return nullptr;
  }
  // For any other host the Windows attributes decide; 0x410 (a reparse-point folder) is refused.
  if ((e.external & kWindowsReparsePoint) != 0)
    return "is a link (reparse point)";
  *folder = *folder || (e.external & kDosFolder) != 0;
  return nullptr;
}

} // namespace

std::string fold_name(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    size_t start = at;
    // A byte that starts no well-formed character is copied alone, and decoding resumes at the
    // next byte. So "bad\xffA" becomes "bad\xffa".
    if (auto c = next_code_point(utf8, &at)) {
      append_utf8(out, fold(*c));
    } else {
      out += utf8[start];
      at = start + 1;
    }
  }
  return out;
}

std::optional<std::string> entry_name_utf8(const ZipEntry& entry) {
  // Unflagged names that are valid UTF-8, pure ASCII included, are taken as stored. Only a flagged
  // name that is not valid UTF-8 yields nothing.
  if ((entry.flags & kFlagUtf8Name) != 0 || valid_utf8(entry.name))
    return valid_utf8(entry.name) ? std::optional<std::string>(entry.name) : std::nullopt;
  std::string out;
  for (unsigned char c : entry.name)
    append_utf8(out, c < 0x80 ? c : kCp437[c - 0x80]);
  return out;
}

std::optional<CheckedEntry> check_entry(const ZipEntry& entry, std::string* why) {
  auto refuse = [why](const char* reason) {
    *why = reason;
    return std::nullopt;
  };
  auto name = entry_name_utf8(entry);
  if (!name)
    return refuse("the name is not valid UTF-8 although the archive says it is");
  CheckedEntry out;
  out.name = *name;
  if (name->empty())
    return refuse("the name is empty");
  for (unsigned char c : *name)
    if (forbidden_character(c))
      return refuse(c == ':' ? "holds a drive letter or a stream (\":\")"
                             : "holds a character Windows does not allow in names");
  // Covers "/x", "\x" and "\\server\share". Drive-letter paths never get here because their colon
  // was already refused.
  if (is_separator(name->front()))
    return refuse("starts at a root");
  out.folder = is_separator(name->back());
  // Going up to size() reaches the last part. A trailing separator yields an empty part, which is
  // skipped: "./a//b/" gives the parts a and b.
  for (size_t start = 0; start <= name->size();) {
    size_t end = start;
    while (end < name->size() && !is_separator((*name)[end]))
      ++end;
    std::string_view part = std::string_view(*name).substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (const char* reason = unsafe_part(part))
        return refuse(reason);
      out.parts.emplace_back(part);
    }
    start = end + 1;
  }
  // "./" leaves no parts: it would name the destination itself.
  if (out.parts.empty())
    return refuse("names no file or folder");
  // Runs after the name checks, so a name fault is reported before a kind fault.
  if (const char* reason = unsafe_kind(entry, &out.folder))
    return refuse(reason);
  return out;
}

std::optional<std::string> names_collide(const std::vector<CheckedEntry>& entries) {
  std::map<std::string, const CheckedEntry*> files;
  std::set<std::string> folders;
  for (const CheckedEntry& e : entries) {
    std::string key;
    for (size_t i = 0; i < e.parts.size(); ++i) {
      if (i > 0)
        key += '/';
      key += fold_name(e.parts[i]);
      // Adds every ancestor prefix, and the full key of each folder entry, to folders.
      if (i + 1 < e.parts.size() || e.folder)
        folders.insert(key);
    }
    if (e.folder)
      continue;
    // Only file entries reach the map, so two folder entries with one name may coexist.
    auto [it, fresh] = files.try_emplace(key, &e);
    if (!fresh)
      return "\"" + e.name + "\" and \"" + it->second->name + "\" name one file";
  }
  // The second pass makes the order irrelevant: "dados" with "DADOS/x.txt" collides either way
  // round.
  for (const auto& [key, e] : files)
    if (folders.count(key) > 0)
      return "\"" + e->name + "\" names a file and a folder of another entry";
  return std::nullopt;
}

} // namespace qov
