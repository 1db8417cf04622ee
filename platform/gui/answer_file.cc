/*
 * Turns the text of an answer file into a list of Answer entries and hands them out, one at a
 * time, to the back end that replays them. parse walks the content line by line, drops comments
 * and surrounding blanks, checks each action's argument and stops at the first bad line with an
 * error naming its number. load reads the whole file first, so a read failure is reported apart
 * from a parse failure, then adds the path to any error. take consumes entries in order through
 * next_ and remembers the last consumed line for its message; take and refuse end the process with
 * kAnswerFileFault when the script and the installer's calls disagree.
 */
#include "platform/gui/answer_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "system/process_exit.h"
#include "system/win1252.h"

namespace qov {

// Used in messages and in take's list of wanted kinds; the return after the switch covers a value
// outside the listed enumerators.
std::string_view kind_name(Answer::Kind kind) {
  switch (kind) {
  case Answer::Kind::kKey:
    return "key";
  case Answer::Kind::kSelect:
    return "select";
  case Answer::Kind::kAnswer:
    return "answer";
  case Answer::Kind::kFolder:
    return "folder";
  case Answer::Kind::kCancel:
    return "cancel";
  }
  return "?";
}

namespace {

// Blanks are space, tab and CR, so CRLF line endings parse like LF; an all-blank line gives an
// empty view.
std::string_view strip(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos)
    return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Removes a comment: "#" at the start or after a space or tab.
std::string_view without_comment(std::string_view s) {
  // "C:\A#B" keeps its "#", while "key 281   # pos" loses "# pos"; the trailing spaces left behind
  // are removed by strip.
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t'))
      return s.substr(0, i);
  return s;
}

// from_chars must consume the whole text, so "12x" and an empty rest fail; a leading "-" is
// accepted but "+" is not, and "key 40000" fails on the range check.
bool parse_int(std::string_view s, long min, long max, long* out) {
  long v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || v < min || v > max)
    return false;
  *out = v;
  return true;
}

} // namespace

std::optional<AnswerFile> AnswerFile::parse(std::string_view content, std::string* error) {
  AnswerFile file;
  int line_no = 0;
  std::size_t pos = 0;
  // The <= lets a last line without a trailing newline be read; that line's end equals
  // content.size(), and the break below ends the loop there.
  while (pos <= content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos)
      end = content.size();
    std::string_view raw = content.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    // The comment is cut before stripping, so "key 281   # pos" becomes "key 281".
    std::string_view line = strip(without_comment(raw));
    if (line.empty()) {
      if (end == content.size())
        break;
      continue;
    }
    std::size_t space = line.find_first_of(" \t");
    std::string_view word = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? "" : strip(line.substr(space));
    // Returning nullopt here converts to the empty optional<AnswerFile> that parse gives on error.
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(line_no) + ": " + why + ": \"" + std::string(line) + "\"";
      return std::nullopt;
    };
    // Starts as a key answer carrying its line number; each branch below sets the kind and its
    // argument.
    Answer a{Answer::Kind::kKey, line_no, 0, '\0', {}};
    long n = 0;
    if (word == "key") {
      if (!parse_int(rest, -32768, 32767, &n))
        return fail("key needs a 16-bit signed number");
      a.number = static_cast<int16_t>(n);
    } else if (word == "select") {
      a.kind = Answer::Kind::kSelect;
      if (!parse_int(rest, 1, 32767, &n))
        return fail("select needs a line number from 1");
      a.number = static_cast<int16_t>(n);
    } else if (word == "answer") {
      a.kind = Answer::Kind::kAnswer;
      // "answer -" leaves letter as NUL, which the answer-file reader takes as no answer written.
      if (rest == "y" || rest == "n")
        a.letter = rest[0];
      else if (rest != "-")
        return fail("answer needs y, n or -");
    } else if (word == "folder") {
      a.kind = Answer::Kind::kFolder;
      if (rest.empty())
        return fail("folder needs a folder name");
      // Converted to Windows-1252 before the cut, so the 80 counts converted characters: a
      // character that takes two bytes in UTF-8 counts as one.
      a.text = w1252(rest).substr(0, 80);
    } else if (word == "cancel") {
      a.kind = Answer::Kind::kCancel;
      if (!rest.empty())
        return fail("cancel takes nothing after it");
    } else {
      return fail("unknown action");
    }
    file.answers_.push_back(a);
    if (end == content.size())
      break;
  }
  return file;
}

namespace {

// The whole content of the file, or nothing with the reason. Every read is
// checked: a folder opens on some systems and fails only when read.
std::optional<std::string> read_whole_file(const std::string& path, std::string* why) {
  // Binary mode keeps the bytes exactly as stored; CR is dropped later by strip.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *why = std::strerror(errno);
    return std::nullopt;
  }
  std::string content;
  char buffer[4096];
  std::size_t got = 0;
  // fread returns 0 both at end of file and on error; ferror below tells which.
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    content.append(buffer, got);
  bool failed = std::ferror(in) != 0;
  // errno is saved before fclose, which may change it.
  int error = errno;
  std::fclose(in);
  if (failed) {
    *why = std::strerror(error);
    return std::nullopt;
  }
  return content;
}

} // namespace

std::optional<AnswerFile> AnswerFile::load(const std::string& path, std::string* error) {
  std::string why;
  std::optional<std::string> content = read_whole_file(path, &why);
  if (!content) {
    *error = "cannot read " + path + ": " + why;
    return std::nullopt;
  }
  // The parse error already names the line; the path is put in front of it.
  auto file = parse(*content, &why);
  if (!file) {
    *error = path + " " + why;
    return std::nullopt;
  }
  // Set only on success, so take and refuse can name the file in their messages.
  file->path = path;
  return file;
}

// The wanted text joins kind names, e.g. {kKey, kSelect} gives "key or select".
const Answer& AnswerFile::take(std::initializer_list<Answer::Kind> kinds, std::string_view call) {
  std::string wanted;
  for (Answer::Kind k : kinds)
    wanted += (wanted.empty() ? "" : " or ") + std::string(kind_name(k));
  if (next_ >= answers_.size()) {
    std::fprintf(
        stderr, "qov-setup: answer file %s: no line left after line %d for the %.*s (wanted %s)\n",
        path.c_str(), last_line_, static_cast<int>(call.size()), call.data(), wanted.c_str());
    stop_process_with(ExitStatus::kAnswerFileFault);
  }
  // A reference into answers_, which stays valid because nothing adds to answers_ after parse.
  const Answer& a = answers_[next_];
  if (std::find(kinds.begin(), kinds.end(), a.kind) == kinds.end()) {
    std::fprintf(
        stderr, "qov-setup: answer file %s line %d: \"%.*s\" cannot answer the %.*s (wanted %s)\n",
        path.c_str(), a.line, static_cast<int>(kind_name(a.kind).size()), kind_name(a.kind).data(),
        static_cast<int>(call.size()), call.data(), wanted.c_str());
    stop_process_with(ExitStatus::kAnswerFileFault);
  }
  // Advanced only for an accepted answer; a mismatch stops the process before this.
  ++next_;
  last_line_ = a.line;
  return a;
}

// Key and select actions show their number, e.g. "select 7", so the message points at the exact
// action.
void AnswerFile::refuse(const Answer& a, std::string_view call, std::string_view why) const {
  std::string action(kind_name(a.kind));
  if (a.kind == Answer::Kind::kKey || a.kind == Answer::Kind::kSelect)
    action.append(" ").append(std::to_string(a.number));
  std::fprintf(stderr, "qov-setup: answer file %s line %d: \"%s\" cannot answer the %.*s (%.*s)\n",
               path.c_str(), a.line, action.c_str(), static_cast<int>(call.size()), call.data(),
               static_cast<int>(why.size()), why.data());
  stop_process_with(ExitStatus::kAnswerFileFault);
}

} // namespace qov
