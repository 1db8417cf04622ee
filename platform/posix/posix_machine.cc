/*
 * Maps Windows names onto host paths and keeps the machine's current drive and folders. place_of
 * parses a Windows-1252 name into a Place anchored at the current folder, the current root, a
 * drive's remembered folder, a drive's root or a share. resolve then matches each name below the
 * map's root against the host's entries, keeping the on-disk spelling. The public services
 * (finding, changing folder, file details, landings, folder lists) are built on these two.
 * current_ and drive_folders_ are shared state that make_current keeps in step, and record files
 * and copies go through byte_files_.
 */
#include "platform/posix/posix_machine.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/command_shell.h"
#include "platform/posix/environment.h"
#include "platform/posix/posix_byte_files.h"
#include "platform/posix/windows_names.h"
#include "platform/records/copy_file.h"
#include "platform/records/record_file_service.h"
#include "system/win1252.h"

namespace qov {
namespace fs = std::filesystem;
using posix::MachineMap;

namespace {

// Put into the process's COMSPEC by the constructor only when COMSPEC is unset.
constexpr const char* kDefaultComspec = "C:\\WINDOWS\\system32\\cmd.exe";

// Splits on '/' and drops empty pieces, so "/a//b/" gives {"a", "b"} and "" gives nothing. The
// loop runs once with start equal to the size, pushes nothing, and ends at size + 1.
std::vector<std::string> host_parts(const std::string& relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos)
      slash = relative.size();
    if (slash > start)
      parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The per-user folder behind the default machine's C: and its registry.
std::string default_data_folder() {
  // XDG_DATA_HOME counts only when absolute. Next comes an absolute HOME, then the password
  // entry's home, and last a /tmp folder named by the user id.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return std::string(xdg) + "/qov-setup";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    passwd* pw = getpwuid(getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/share/qov-setup";
  return "/tmp/qov-setup-" + std::to_string(getuid());
}

// An empty result, when the current folder cannot be read, makes the constructor start at the root
// of C:.
std::string process_folder() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

} // namespace

std::unique_ptr<PosixMachine> PosixMachine::from_environment(std::string* error) {
  const char* dir = std::getenv("QOV_MACHINE");
  if (dir == nullptr || *dir == '\0')
    return std::make_unique<PosixMachine>(MachineMap::host_default(default_data_folder()),
                                          process_folder());
  // The folder must be both readable and searchable, since lookups list it and pass through it.
  if (!posix::is_folder(dir) || access(dir, R_OK | X_OK) != 0) {
    *error = "QOV_MACHINE=" + std::string(dir) + " is not a readable folder";
    return nullptr;
  }
  std::error_code ec;
  // When making the path absolute fails, the value is used exactly as given.
  std::string absolute = fs::absolute(dir, ec).lexically_normal().string();
  if (ec)
    absolute = dir;
  // Trailing slashes are stripped, but a lone "/" is kept.
  while (absolute.size() > 1 && absolute.back() == '/')
    absolute.pop_back();
  return std::make_unique<PosixMachine>(MachineMap::in_folder(absolute), process_folder());
}

// The machine starts at the root of C: unless the canonical start folder lies under a root the map
// knows.
PosixMachine::PosixMachine(MachineMap map, const std::string& start_folder) : map_(std::move(map)) {
  current_.drive = 'C';
  std::error_code ec;
  fs::path real = start_folder.empty() ? fs::path() : fs::canonical(start_folder, ec);
  if (!start_folder.empty() && !ec) {
    if (std::optional<MachineMap::Owner> owner = map_.owner_of(real.string())) {
      current_.drive = owner->drive;
      current_.server = owner->server;
      current_.share = owner->share;
      // Only the part after the owner's root is split. With root "/m/c" and "/m/c/qovexemf",
      // "/qovexemf" gives {"qovexemf"}. A root of "/" keeps the whole path, whose leading slash
      // host_parts drops.
      current_.parts =
          host_parts(real.string().substr(owner->root == "/" ? 0 : owner->root.size()));
    }
  }
  // A start inside a share leaves drive 0, so no per-drive folder is recorded.
  if (current_.drive != 0)
    drive_folders_[current_.drive] = current_.parts;
  if (!posix::get_process_env("COMSPEC"))
    posix::set_process_env("COMSPEC", kDefaultComspec);
}

// The current drive answers from current_. Another drive answers with its last remembered folder,
// or with its root (no parts) if none was ever set.
std::vector<std::string> PosixMachine::folder_of_drive(char drive) const {
  if (current_.drive == drive)
    return current_.parts;
  auto it = drive_folders_.find(drive);
  return it == drive_folders_.end() ? std::vector<std::string>() : it->second;
}

std::optional<PosixMachine::Place> PosixMachine::place_of(const std::string& windows_name) const {
  // Nothing for a name the parser refuses; names are converted from Windows-1252 to UTF-8 first.
  std::optional<posix::WindowsName> name = posix::parse_windows_name(utf8_from_w1252(windows_name));
  if (!name)
    return std::nullopt;
  Place place;
  switch (name->anchor) {
  case posix::Anchor::kCurrentFolder:
    place = current_;
    break;
  case posix::Anchor::kCurrentRoot:
    place = current_;
    place.parts.clear();
    break;
  case posix::Anchor::kDriveCurrent:
    place.drive = name->drive;
    place.parts = folder_of_drive(name->drive);
    break;
  case posix::Anchor::kDriveRoot:
    place.drive = name->drive;
    break;
  case posix::Anchor::kShare:
    place.server = name->server;
    place.share = name->share;
    break;
  }
  // The name's own parts are applied on top of the base folder chosen by the anchor.
  posix::walk(place.parts, name->parts);
  place.folder_only = name->folder_only;
  return place;
}

// Matches the names below the root one by one against the host folders;
// from the first missing name on, the names stay as given.
std::optional<PosixMachine::Resolved> PosixMachine::resolve(const Place& place) const {
  // Nothing when the map has no root for the drive or share.
  std::optional<std::string> root =
      place.drive != 0 ? map_.drive_root(place.drive) : map_.share_root(place.server, place.share);
  if (!root)
    return std::nullopt;
  Resolved r;
  r.place = place;
  r.host = *root;
  r.exists = true;
  // After the first missing name, parent_exists is false, so later names are not looked up and
  // stay as given. parent_exists ends up describing the folder of the last name, and stays false
  // for a root with no parts.
  for (std::size_t i = 0; i < place.parts.size(); ++i) {
    r.parent_exists = r.exists && posix::is_folder(r.host);
    std::optional<std::string> entry;
    if (r.parent_exists)
      entry = posix::matching_entry(r.host, place.parts[i]);
    if (entry)
      r.place.parts[i] = *entry;
    else
      r.exists = false;
    // Avoids a doubled slash when the root is "/".
    r.host += (r.host.ends_with('/') ? "" : "/") + r.place.parts[i];
  }
  if (r.exists) {
    struct stat st;
    // stat follows links, so a name whose target is gone counts as missing.
    r.exists = stat(r.host.c_str(), &st) == 0;
    // Windows finds no file by a name with a separator after it.
    r.file_as_folder = r.exists && place.folder_only && !S_ISDIR(st.st_mode);
    r.exists = r.exists && !r.file_as_folder;
  }
  return r;
}

std::optional<PosixMachine::Resolved> PosixMachine::resolve_name(const std::string& name) const {
  std::optional<Place> place = place_of(name);
  if (!place)
    return std::nullopt;
  return resolve(*place);
}

// A drive root gets a trailing backslash ("C:\"), while a share root stays "\\server\share". The
// text is converted back to Windows-1252.
std::string PosixMachine::windows_name_of(const Place& place) const {
  std::string name = place.drive != 0 ? std::string(1, place.drive) + ":"
                                      : "\\\\" + place.server + "\\" + place.share;
  for (const std::string& p : place.parts)
    name += "\\" + p;
  if (place.drive != 0 && place.parts.empty())
    name += "\\";
  return w1252(name);
}

void PosixMachine::make_current(const Place& place) {
  current_ = place;
  // The current folder never keeps the trailing-separator mark of the name that chose it.
  current_.folder_only = false;
  if (place.drive != 0)
    drive_folders_[place.drive] = place.parts;
}

std::string PosixMachine::current_folder() {
  return windows_name_of(current_);
}

int PosixMachine::set_drive(char letter) {
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
    return EINVAL;
  // Clearing bit 0x20 upper-cases an ASCII letter: 'c' (0x63) becomes 'C' (0x43).
  char drive = static_cast<char>(letter & ~0x20);
  Place place;
  place.drive = drive;
  place.parts = folder_of_drive(drive);
  std::optional<Resolved> r = resolve(place);
  if (!r)
    return ENOENT;
  if (!r->exists || !posix::is_folder(r->host)) {
    // The folder last current on the drive has gone: its root, as on a
    // freshly inserted disk.
    place.parts.clear();
    r = resolve(place);
  }
  make_current(r->place);
  return 0;
}

// Fails with EINVAL for a name the parser refuses, ENOENT for a missing one, and ENOTDIR for a
// file. The stored folder takes the on-disk spelling.
int PosixMachine::change_folder(const std::string& name) {
  std::optional<Place> place = place_of(name);
  if (!place)
    return EINVAL;
  std::optional<Resolved> r = resolve(*place);
  if (!r || !r->exists)
    return ENOENT;
  if (!posix::is_folder(r->host))
    return ENOTDIR;
  make_current(r->place);
  return 0;
}

std::optional<PosixMachine::Found> PosixMachine::find(const std::string& windows_name) const {
  std::optional<Resolved> r = resolve_name(windows_name);
  if (!r || !r->exists)
    return std::nullopt;
  // The Windows name returned is spelled as on disk, not as asked.
  return Found{r->host, windows_name_of(r->place), posix::is_folder(r->host)};
}

std::optional<std::string> PosixMachine::current_host_folder() {
  std::optional<Resolved> r = resolve(current_);
  if (!r || !r->exists)
    return std::nullopt;
  return r->host;
}

std::optional<FileInfo> PosixMachine::file_info(const std::string& name) {
  std::optional<Found> f = find(name);
  struct stat st;
  // Folders and other non-regular files give nothing.
  if (!f || stat(f->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  struct tm local;
  localtime_r(&st.st_mtim.tv_sec, &local);
  FileInfo info;
  info.size = static_cast<uint64_t>(st.st_size);
  info.year = local.tm_year + 1900;
  info.month = local.tm_mon + 1;
  info.day = local.tm_mday;
  info.hour = local.tm_hour;
  info.minute = local.tm_min;
  info.second = local.tm_sec;
  // Nanoseconds are cut to hundredths by integer division: 123456789 / 10000000 = 12.
  info.hundredths = static_cast<int>(st.st_mtim.tv_nsec / 10000000);
  return info;
}

int PosixMachine::copy_file(const std::string& from, const std::string& to) {
  return records::copy_file(byte_files_, from, to);
}

int PosixMachine::landing_of(const std::string& windows_name, Landing* landing) const {
  std::optional<Place> place = place_of(windows_name);
  if (!place)
    return EINVAL;
  // The name need not exist; only a missing drive or share root fails.
  std::optional<Resolved> r = resolve(*place);
  if (!r)
    return ENOENT;
  if (r->place.parts.empty())
    return EISDIR;
  landing->name = r->place.parts.back();
  // The host path ends in the name, after a separator unless the root
  // itself ends in one.
  landing->folder = r->host.substr(0, r->host.size() - landing->name.size());
  if (landing->folder.size() > 1)
    landing->folder.pop_back();
  landing->folder_exists = r->parent_exists;
  landing->folder_only = r->place.folder_only;
  return 0;
}

int PosixMachine::run_command(const std::string& line) {
  CommandShell shell(*this);
  return shell.run_line(line);
}

void PosixMachine::set_env(const std::string& name, const std::string& value) {
  posix::set_process_env(name, value);
}

std::optional<std::string> PosixMachine::get_env(const std::string& name) {
  return posix::get_process_env(name);
}

std::unique_ptr<RecordFile> PosixMachine::new_record_file() {
  return std::make_unique<records::RecordFileService>(byte_files_);
}

std::optional<std::string> PosixMachine::existing(const std::string& windows_name) {
  std::optional<Found> f = find(windows_name);
  if (!f)
    return std::nullopt;
  return f->host;
}

std::optional<std::string> PosixMachine::for_create(const std::string& windows_name) {
  // A missing name still resolves, spelled as given. Only a file named with a trailing separator
  // is refused.
  std::optional<Resolved> r = resolve_name(windows_name);
  if (!r || r->file_as_folder)
    return std::nullopt;
  return r->host;
}

std::optional<PosixMachine::HostSteps>
PosixMachine::host_steps(const std::string& windows_name) const {
  std::optional<Resolved> r = resolve_name(windows_name);
  // Refuses a name ending in a separator and a drive's or share's own root.
  if (!r || r->place.folder_only || r->place.parts.empty())
    return std::nullopt;
  // The root is read from the map again because Resolved keeps only the joined host path.
  std::optional<std::string> root = r->place.drive != 0
                                        ? map_.drive_root(r->place.drive)
                                        : map_.share_root(r->place.server, r->place.share);
  if (!root)
    return std::nullopt;
  return HostSteps{*root, r->place.parts};
}

std::string PosixMachine::drives() {
  return map_.drives();
}

std::vector<std::string> PosixMachine::folders_in(const std::string& windows_folder) {
  std::vector<std::string> names;
  std::optional<Found> f = find(windows_folder);
  if (!f || !f->folder)
    return names;
  std::error_code ec;
  // Listing errors are swallowed through ec and simply give fewer names.
  for (const fs::directory_entry& e : fs::directory_iterator(f->host, ec))
    if (e.is_directory(ec))
      names.push_back(e.path().filename().string());
  // Sorted without regard to case. Names that fold alike are ordered by their raw bytes, so the
  // order is fixed.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string fa = posix::folded(a), fb = posix::folded(b);
    return fa != fb ? fa < fb : a < b;
  });
  // Converted to Windows-1252 only after sorting, so the order follows the host's UTF-8 names.
  for (std::string& n : names)
    n = w1252(n);
  return names;
}

} // namespace qov
