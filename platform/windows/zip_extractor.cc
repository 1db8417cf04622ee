/*
 * Carries out archive extraction on Win32. WindowsExtraction opens the archive for reads at any
 * offset and builds a WindowsTarget for the destination, whose calls extract_archive and
 * recover_extraction drive. The target keeps folders as full names in a table indexed by FolderId,
 * the destination first, with where each one really leads beside it, so a name met below any
 * folder can be checked for being a link before it is used. Each file is written by a
 * WindowsPlacement under a temporary name, flushed and closed, then left for rename to move into
 * place. A hidden journal in the destination marks an interrupted run for recovery.
 */
#include "platform/windows/zip_extractor.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_machine.h"
#include "system/win1252.h"

namespace qov {
namespace {

// The reason open_folder gives when the name is missing, is not a folder, or is a link.
constexpr const char* kInTheWay = "a file or link of that name is in the way";

// Owns the archive's handle and closes it when destroyed; the size is read once on construction
// and is 0 when Windows cannot give it.
class WindowsArchive : public ArchiveFile {
public:
  explicit WindowsArchive(HANDLE h) : h_(h) {
    LARGE_INTEGER size;
    size_ = GetFileSizeEx(h, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
  }
  ~WindowsArchive() override { CloseHandle(h_); }
  uint64_t size() const override { return size_; }
  // Each read names its offset through OVERLAPPED on the synchronous handle, so reads need no seek
  // and no shared file position.
  bool read_at(uint64_t offset, std::span<uint8_t> data) override {
    while (!data.empty()) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      // Chunks are at most 16 MiB so the count fits a DWORD: a 40 MiB request reads 16, 16 and 8
      // MiB.
      DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 24));
      DWORD got = 0;
      // A read of zero bytes means the file ended before the span was filled, which counts as
      // failure.
      if (!ReadFile(h_, data.data(), want, &got, &at) || got == 0)
        return false;
      data = data.subspan(got);
      offset += got;
    }
    return true;
  }

private:
  HANDLE h_;
  uint64_t size_ = 0;
};

bool is_folder(const std::wstring& name) {
  DWORD a = GetFileAttributesW(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The length of the root part: 3 for "C:\x", 12 for "\\srv\share\x" (through the backslash after
// the share), the whole length for "\\srv\share", and 0 for a name with neither form.
std::size_t root_length(const std::wstring& full) {
  if (full.size() >= 3 && full[1] == L':')
    return 3;
  if (full.rfind(L"\\\\", 0) == 0) {
    std::size_t server = full.find(L'\\', 2);
    std::size_t share = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
    return share == std::wstring::npos ? full.size() : share + 1;
  }
  return 0;
}

// Creates the folder and the folders above it that are missing, adding
// those it made to *made (outermost first).
bool make_folders(const std::wstring& full, std::vector<std::wstring>* made) {
  // Without a drive or share there is nothing to start from.
  std::size_t root = root_length(full);
  if (root == 0)
    return false;
  // Each backslash after the root, and the end of the name, ends a prefix to check: "C:\a\b" tries
  // "C:\a" and then "C:\a\b".
  for (std::size_t at = root; at <= full.size(); ++at) {
    if (at < full.size() && full[at] != L'\\')
      continue;
    std::wstring prefix = full.substr(0, at);
    if (prefix.size() < root || is_folder(prefix))
      continue;
    // A failed create is accepted when the folder exists anyway, for instance one made meanwhile
    // by another program.
    if (CreateDirectoryW(prefix.c_str(), nullptr))
      made->push_back(prefix);
    else if (!is_folder(prefix))
      return false;
  }
  return true;
}

// Entry names arrive in UTF-8; a backslash is added unless the folder already ends in one, as a
// root such as "C:\" does.
std::wstring inside(const std::wstring& folder, const std::string& name) {
  std::wstring out = folder;
  if (out.empty() || out.back() != L'\\')
    out += L'\\';
  return out + wide_from_utf8(name);
}

FILETIME file_time(const EntryTime& t) {
  FILETIME utc{};
  if (t.unix_seconds) {
    // 100-nanosecond steps since 1601.
    uint64_t ticks = static_cast<uint64_t>(*t.unix_seconds + 11644473600LL) * 10000000ULL;
    utc.dwLowDateTime = static_cast<DWORD>(ticks);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return utc;
  }
  FILETIME local;
  // DOS times are local, so they are turned into UTC; on failure the time is all zero, which
  // finish takes as no time to set.
  if (!DosDateTimeToFileTime(t.dos_date, t.dos_time, &local) ||
      !LocalFileTimeToFileTime(&local, &utc))
    utc = {};
  return utc;
}

// Where the name really leads, links resolved: "" when it cannot be
// opened.
std::wstring final_path(const std::wstring& name) {
  // No access rights are asked for and all sharing is allowed, so the open disturbs no one; backup
  // semantics let a folder be opened too.
  HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return {};
  std::wstring out(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), 0);
  CloseHandle(h);
  // A zero result, or a length that does not fit the 1024-character buffer, gives "".
  out.resize(n < out.size() ? n : 0);
  return out;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  // Ordinal comparison with case ignored, the way the file system itself matches names.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether an existing name below a folder is a link: a reparse point
// (symbolic link, junction), or a name that leads elsewhere than into the
// folder (as links of the host's file system do under Wine).
bool is_link(const std::wstring& name, DWORD attributes, const std::wstring& folder_final) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return true;
  std::wstring leads = final_path(name);
  // A name whose real place cannot be learned, or a folder whose own place is unknown, is treated
  // as a link and so never used.
  if (leads.empty() || folder_final.empty())
    return true;
  // The real place must be the folder's real place plus the name's last part: with a folder at
  // "\\?\C:\dest", "C:\dest\sub" must lead to "\\?\C:\dest\sub".
  std::wstring last = name.substr(name.find_last_of(L'\\') + 1);
  std::wstring expected = folder_final + (folder_final.back() == L'\\' ? L"" : L"\\") + last;
  return !same_name(leads, expected);
}

constexpr const wchar_t* kJournal = L".reredodi~journal";

// Only the first characters, as many as the prefix has, are compared, ignoring case.
bool own_name(const std::wstring& name) {
  static const std::wstring prefix = wide_from_utf8(kOwnPrefix);
  return name.size() >= prefix.size() &&
         CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                              static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// Writes one file under its temporary name; when destroyed, a file it created but did not finish
// is deleted, so a failed or abandoned write leaves nothing behind.
class WindowsPlacement : public FilePlacement {
public:
  WindowsPlacement(std::wstring temp, std::string shown)
      : temp_(std::move(temp)), shown_(std::move(shown)) {}
  ~WindowsPlacement() override {
    if (h_ != INVALID_HANDLE_VALUE)
      CloseHandle(h_);
    if (created_ && !finished_)
      DeleteFileW(temp_.c_str());
  }

  bool open(std::string* why) override {
    // CREATE_NEW never overwrites, and sharing 0 keeps others out while the file is written.
    h_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
    // A file of this name is a leftover of our own: no entry may have it.
    if (h_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      // The mark is cleared first because a read-only leftover cannot be deleted; the create is
      // then tried once more.
      SetFileAttributesW(temp_.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(temp_.c_str());
      h_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    }
    if (h_ == INVALID_HANDLE_VALUE) {
      *why = "cannot create a file beside " + shown_ + ": " + error_text(GetLastError());
      return false;
    }
    created_ = true;
    return true;
  }

  bool write(std::span<const uint8_t> bytes, std::string* why) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      // Writes go in chunks of at most 16 MiB so the count fits a DWORD; a write of zero bytes
      // counts as failure.
      DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 24));
      if (!WriteFile(h_, bytes.data(), want, &put, nullptr) || put == 0) {
        *why = "cannot write " + shown_ + ": " + error_text(GetLastError());
        return false;
      }
      bytes = bytes.subspan(put);
    }
    return true;
  }

  // The data is flushed here, on the worker thread while the others go on
  // inflating: NTFS journals names but not data, so a file renamed into
  // place could otherwise be empty after a power cut, with the journal
  // already gone. (The whole volume can be flushed at once only with a
  // volume handle, which needs more rights than writing the files does.)
  bool finish(const EntryTime& time, std::string* why) override {
    FILETIME changed = file_time(time);
    // A zero time is left alone, so the file keeps the time of its writing; SetFileTime's result
    // is not checked.
    if (changed.dwLowDateTime != 0 || changed.dwHighDateTime != 0)
      SetFileTime(h_, nullptr, nullptr, &changed);
    if (!FlushFileBuffers(h_)) {
      *why = "cannot write " + shown_ + ": " + error_text(GetLastError());
      return false;
    }
    bool closed = CloseHandle(h_) != 0;
    // The handle is marked closed whether or not CloseHandle succeeded, so the destructor never
    // closes it again.
    h_ = INVALID_HANDLE_VALUE;
    if (!closed) {
      *why = "cannot write " + shown_ + ": " + error_text(GetLastError());
      return false;
    }
    // Only after both flush and close succeed is the file kept; any earlier failure leaves it to
    // be deleted by the destructor.
    finished_ = true;
    return true;
  }

private:
  std::wstring temp_;
  std::string shown_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
  bool created_ = false, finished_ = false;
};

// Folders are kept as full names (no handle is held): every call checks
// what it meets, and a folder reached is compared with where it really
// leads.
class WindowsTarget : public ExtractionTarget {
public:
  // The destination is folder 0; its real place is added only by open_destination, which must run
  // before any other call reads finals_.
  explicit WindowsTarget(std::wstring destination) { folders_.push_back(std::move(destination)); }
  ~WindowsTarget() override {
    if (journal_ != INVALID_HANDLE_VALUE)
      CloseHandle(journal_);
  }

  bool open_destination(std::string* why) override {
    // The destination itself may be a link: what lies below it is compared
    // with where it really leads.
    const std::wstring& full = folders_[0];
    // The folders it creates are remembered so unmake_destination can take them away again.
    if (make_folders(full, &made_) && is_folder(full)) {
      finals_.push_back(final_path(full));
      return true;
    }
    *why = "cannot create the destination folder " + utf8_from_wide(full) + ": " +
           error_text(GetLastError());
    return false;
  }

  void unmake_destination() override {
    // Innermost first, stopping at the first that will not go: a folder still holding something
    // keeps its parents from being removed too.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (!RemoveDirectoryW(it->c_str()))
        break;
    made_.clear();
  }

  // The file system matches names without regard to case itself; the name
  // on disk keeps its case (a file put in place takes the name of the one it
  // replaces).
  Found find(FolderId folder, const std::string& name, std::string* on_disk) override {
    std::wstring path = inside(folders_[folder], name);
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
      return Found::kNothing;
    WIN32_FIND_DATAW found;
    // The search gives the name as stored on disk; when it fails, the name asked for stands.
    HANDLE h = FindFirstFileW(path.c_str(), &found);
    *on_disk = name;
    if (h != INVALID_HANDLE_VALUE) {
      *on_disk = utf8_from_wide(found.cFileName);
      FindClose(h);
    }
    // The case on disk is reported even for a link, which is refused as something else.
    if (is_link(path, a, finals_[folder]))
      return Found::kOther;
    return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Found::kFolder : Found::kFile;
  }

  bool open_folder(FolderId parent, const std::string& name, FolderId* id,
                   std::string* why) override {
    std::wstring path = inside(folders_[parent], name);
    DWORD a = GetFileAttributesW(path.c_str());
    // Only an existing real folder is entered; a file, a missing name or a link is refused as in
    // the way.
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        is_link(path, a, finals_[parent])) {
      *why = "cannot create folder " + name + ": " + kInTheWay;
      return false;
    }
    return add(std::move(path), id);
  }

  bool create_folder(FolderId parent, const std::string& name, FolderId* id,
                     std::string* why) override {
    std::wstring path = inside(folders_[parent], name);
    // CreateDirectoryW refuses a name that already exists, so the new folder is the one made here
    // before add records where it really leads.
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
      *why = "cannot create folder " + name + ": " + error_text(GetLastError());
      return false;
    }
    return add(std::move(path), id);
  }

  std::unique_ptr<FilePlacement> write_file(FolderId folder, const std::string& temp,
                                            const std::string& shown) override {
    // The placement is not yet opened; its open call creates the file.
    return std::make_unique<WindowsPlacement>(inside(folders_[folder], temp), shown);
  }

  bool exists(FolderId folder, const std::string& name) override {
    // Any kind of entry counts, links included.
    return GetFileAttributesW(inside(folders_[folder], name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // A read-only file can be renamed (only replacing one is refused), and
  // nothing is replaced here: the old file was moved aside first.
  bool rename(FolderId folder, const std::string& from, const std::string& to,
              std::string* why) override {
    // Flags of 0 mean an existing target is not replaced and the move stays on one volume.
    if (MoveFileExW(inside(folders_[folder], from).c_str(), inside(folders_[folder], to).c_str(),
                    0))
      return true;
    *why = "cannot replace " + (to.rfind(kOwnPrefix, 0) == 0 ? from : to) + ": " +
           error_text(GetLastError());
    return false;
  }

  bool remove_file(FolderId folder, const std::string& name) override {
    return remove(inside(folders_[folder], name));
  }

  bool remove_folder(FolderId parent, const std::string& name) override {
    // Succeeds only for an empty folder.
    return RemoveDirectoryW(inside(folders_[parent], name).c_str()) != 0;
  }

  // Opened for deletion without sharing: refused while another program
  // has the file open (a running program or a loaded DLL included).
  bool in_use(FolderId folder, const std::string& name) override {
    // The reparse-point flag opens a link itself rather than what it leads to; a missing file is
    // not reported as in use, since its error is neither violation.
    HANDLE h = CreateFileW(inside(folders_[folder], name).c_str(), DELETE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return false;
    }
    DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }

  bool checksum(FolderId folder, const std::string& name, uint64_t* size, uint32_t* crc) override {
    // Only read sharing is allowed, so the open fails while another program has the file open for
    // writing.
    HANDLE h = CreateFileW(inside(folders_[folder], name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return false;
    std::vector<uint8_t> buffer(1 << 16);
    // crc32 with no data gives zlib's starting value, and each 64 KiB chunk extends it.
    uLong sum = crc32(0, nullptr, 0);
    *size = 0;
    DWORD got = 0;
    bool ok;
    while ((ok = ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) &&
           got > 0) {
      sum = crc32(sum, buffer.data(), got);
      *size += got;
    }
    CloseHandle(h);
    *crc = static_cast<uint32_t>(sum);
    // False when a read fails; the size counts the bytes read up to then.
    return ok;
  }

  void remove_leftovers(FolderId folder) override {
    std::wstring pattern = inside(folders_[folder], std::string(kOwnPrefix) + "*");
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
      return;
    // Names are gathered first and deleted only after the search is closed, so the search never
    // changes under itself.
    std::vector<std::wstring> ours;
    do {
      std::wstring name = found.cFileName;
      // own_name checks again because the search also matches names whose short form fits the
      // pattern; folders are kept, and so is the journal in the destination, which recovery still
      // needs.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && own_name(name) &&
          !(folder == kDestination && same_name(name, kJournal)))
        ours.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    for (const std::wstring& name : ours)
      remove(folders_[folder] + (folders_[folder].back() == L'\\' ? L"" : L"\\") + name);
  }

  bool free_space(uint64_t* bytes, std::string* volume) override {
    // The space available to this user, which quotas can make less than the volume's free space.
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(folders_[0].c_str(), &available, nullptr, nullptr))
      return false;
    *bytes = available.QuadPart;
    wchar_t root[MAX_PATH];
    std::wstring name =
        GetVolumePathNameW(folders_[0].c_str(), root, MAX_PATH) ? root : folders_[0];
    // A drive root "C:\" becomes "C:"; a folder mounted as a volume loses only its trailing
    // backslash.
    if (name.size() > 2 && name.back() == L'\\')
      name.pop_back(); // "C:", as the Linux build names it
    *volume = utf8_from_wide(name);
    return true;
  }

  bool start_journal(const std::string& bytes, std::string* why) override {
    // Any earlier journal handle is closed; CREATE_ALWAYS then empties an existing journal and
    // makes it hidden, and sharing 0 keeps others out.
    if (journal_ != INVALID_HANDLE_VALUE)
      CloseHandle(journal_);
    journal_ = CreateFileW(journal_name().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (journal_ == INVALID_HANDLE_VALUE) {
      *why = "cannot write the journal: " + error_text(GetLastError());
      return false;
    }
    return add_to_journal(bytes, why);
  }

  bool add_to_journal(const std::string& bytes, std::string* why) override {
    DWORD put = 0;
    // A short write fails as much as a refused one.
    if (WriteFile(journal_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
        put == bytes.size())
      return true;
    *why = "cannot write the journal: " + error_text(GetLastError());
    return false;
  }

  // The files were flushed as each was finished; the journal now.
  bool flush(std::string* why) override {
    if (FlushFileBuffers(journal_))
      return true;
    *why = "cannot write the journal: " + error_text(GetLastError());
    return false;
  }

  bool read_journal(std::string* bytes) override {
    HANDLE h = CreateFileW(journal_name().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A missing journal gives false; the reparse-point flag keeps a link in its place from being
    // followed.
    if (h == INVALID_HANDLE_VALUE)
      return false;
    bytes->clear();
    char buffer[1 << 14];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes->append(buffer, got);
    CloseHandle(h);
    return true;
  }

  void remove_journal() override {
    if (journal_ != INVALID_HANDLE_VALUE)
      CloseHandle(journal_);
    journal_ = INVALID_HANDLE_VALUE;
    remove(journal_name());
  }

private:
  // finals_ and folders_ grow together so an id indexes both; the new id is the last index and the
  // call always succeeds.
  bool add(std::wstring path, FolderId* id) {
    finals_.push_back(final_path(path));
    folders_.push_back(std::move(path));
    *id = folders_.size() - 1;
    return true;
  }

  std::wstring journal_name() const {
    // The journal always lies in the destination, folder 0.
    return folders_[0] + (folders_[0].back() == L'\\' ? L"" : L"\\") + kJournal;
  }

  // Windows refuses to delete a read-only file: its mark is taken off first.
  static bool remove(const std::wstring& name) {
    if (DeleteFileW(name.c_str()))
      return true;
    // Only a read-only file gets a second try; folders and files missing or refused for other
    // reasons stay failures.
    DWORD a = GetFileAttributesW(name.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_READONLY) == 0 ||
        (a & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return false;
    SetFileAttributesW(name.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(name.c_str()) != 0;
  }

  std::vector<std::wstring> folders_;
  std::vector<std::wstring> finals_; // where each folder really is
  std::vector<std::wstring> made_;   // by open_destination, outermost first
  HANDLE journal_ = INVALID_HANDLE_VALUE;
};

// Whether an interrupted extraction left its journal in the folder.
bool has_journal(const std::wstring& destination) {
  // Any entry of that name counts, whatever its kind.
  std::wstring journal = destination + (destination.back() == L'\\' ? L"" : L"\\") + kJournal;
  return GetFileAttributesW(journal.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The block's name, quoted, for a report.
std::string quoted_name(const std::string& w1252_name) {
  std::string out = "\"";
  // Names arrive in Windows-1252; reports are in UTF-8.
  out += utf8_from_w1252(w1252_name);
  out += '"';
  return out;
}

} // namespace

std::unique_ptr<ArchiveFile> WindowsExtraction::open_archive(const std::string& name,
                                                             ExtractOutcome* out) {
  // An empty name is not resolved, so it is reported as not found without asking Windows.
  std::wstring full = name.empty() ? std::wstring() : full_name(wide_from_w1252(name));
  if (!full.empty() && is_folder(full)) {
    *out = extraction_failure(kExtractMissingArchive, "not a regular file");
    return nullptr;
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!full.empty())
    h = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Missing file and missing folder both read "not found"; other errors are named.
    DWORD error = full.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
    *out = extraction_failure(kExtractMissingArchive,
                              error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                  ? std::string("not found")
                                  : "cannot read: " + error_text(error));
    return nullptr;
  }
  // A device (NUL, CON, COM1) or a pipe is not read as an archive: only a
  // file on a disk.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    *out = extraction_failure(kExtractMissingArchive, "not a regular file");
    return nullptr;
  }
  // The handle now belongs to the archive, which closes it.
  return std::make_unique<WindowsArchive>(h);
}

std::unique_ptr<ExtractionTarget> WindowsExtraction::destination(const std::string& name,
                                                                 ExtractOutcome* out) {
  // A destination on no drive or share of the machine is not created.
  std::wstring full = name.empty() ? std::wstring() : full_name(wide_from_w1252(name));
  std::size_t root = root_length(full);
  // The root must be an existing folder: "Q:\out" with no Q: drive is refused before anything is
  // made.
  if (root == 0 || !is_folder(full.substr(0, root))) {
    *out = extraction_failure(kExtractNoDestination, quoted_name(name));
    return nullptr;
  }
  // Trailing backslashes go but the root keeps its own: "D:\out\\" becomes "D:\out", "D:\" stays
  // "D:\".
  while (full.size() > root && full.back() == L'\\')
    full.pop_back();
  return std::make_unique<WindowsTarget>(std::move(full));
}

std::optional<std::string> WindowsExtraction::read_file(const std::string& name) {
  HANDLE h = CreateFileW(full_name(wide_from_w1252(name)).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::nullopt;
  std::string bytes;
  char buffer[1 << 14];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

std::unique_ptr<ExtractionTarget> WindowsExtraction::interrupted(const std::string& name) {
  std::wstring full = full_name(wide_from_w1252(name));
  std::size_t root = root_length(full);
  while (full.size() > root && full.back() == L'\\')
    full.pop_back();
  // Only an existing folder holding a journal gives a target; its open_destination has not yet
  // run.
  if (root == 0 || !is_folder(full) || !has_journal(full))
    return nullptr;
  return std::make_unique<WindowsTarget>(std::move(full));
}

bool recover_windows_extraction(const std::wstring& destination, std::string* why) {
  // With no journal there is nothing to recover, which counts as success.
  if (!has_journal(destination))
    return true;
  WindowsTarget target(destination);
  // open_destination fills the folder's real place, which recover_extraction's calls need.
  return target.open_destination(why) && recover_extraction(target, why);
}

int32_t extract_zip(const std::string& archive, const std::string& destination, std::string* reason,
                    ExtractionProgress* progress) {
  WindowsExtraction host;
  ExtractOutcome out;
  // Each step runs only if the one before succeeded; a failing step leaves its failure in out.
  if (auto file = host.open_archive(archive, &out))
    if (auto target = host.destination(destination, &out))
      out = extract_archive(*file, *target, progress, archive);
  *reason = out.reason;
  // Progress hears only of a failure; success is left to the caller.
  if (out.code != kExtractOk && progress != nullptr)
    progress->failure(archive, out.reason);
  return out.code;
}

} // namespace qov
