#include "platform/windows/zip_extractor.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_machine.h"
#include "system/win1252.h"

namespace qov {
namespace {

constexpr const char* kInTheWay = "a file or link of that name is in the way";

class WindowsArchive : public ArchiveFile {
public:
  explicit WindowsArchive(HANDLE h) : h_(h) {
    LARGE_INTEGER size;
    size_ = GetFileSizeEx(h, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
  }
  ~WindowsArchive() override { CloseHandle(h_); }
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, std::span<uint8_t> data) override {
    while (!data.empty()) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 24));
      DWORD got = 0;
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

// Creates the folder and the folders above it that are missing.
bool make_folders(const std::wstring& full) {
  std::size_t root = root_length(full);
  if (root == 0)
    return false;
  for (std::size_t at = root; at <= full.size(); ++at) {
    if (at < full.size() && full[at] != L'\\')
      continue;
    std::wstring prefix = full.substr(0, at);
    if (prefix.size() < root || is_folder(prefix))
      continue;
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && !is_folder(prefix))
      return false;
  }
  return true;
}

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
  if (!DosDateTimeToFileTime(t.dos_date, t.dos_time, &local) ||
      !LocalFileTimeToFileTime(&local, &utc))
    utc = {};
  return utc;
}

std::atomic<unsigned> temp_serial{0};

// Where the name really leads, links resolved: "" when it cannot be
// opened.
std::wstring final_path(const std::wstring& name) {
  HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return {};
  std::wstring out(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), 0);
  CloseHandle(h);
  out.resize(n < out.size() ? n : 0);
  return out;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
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
  if (leads.empty() || folder_final.empty())
    return true;
  std::wstring last = name.substr(name.find_last_of(L'\\') + 1);
  std::wstring expected = folder_final + (folder_final.back() == L'\\' ? L"" : L"\\") + last;
  return !same_name(leads, expected);
}

class WindowsPlacement : public FilePlacement {
public:
  WindowsPlacement(std::wstring folder, std::wstring target, std::string name)
      : folder_(std::move(folder)), target_(std::move(target)), name_(std::move(name)) {}
  ~WindowsPlacement() override {
    if (h_ != INVALID_HANDLE_VALUE)
      CloseHandle(h_);
    if (!temp_.empty())
      DeleteFileW(temp_.c_str());
  }

  bool open(std::string* why) override {
    std::wstring temp = folder_ + (folder_.back() == L'\\' ? L"" : L"\\") + L".reredodi-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(temp_serial.fetch_add(1) + 1) + L".part";
    h_ = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
    if (h_ == INVALID_HANDLE_VALUE) {
      *why = "cannot create a file beside " + name_ + ": " + error_text(GetLastError());
      return false;
    }
    temp_ = std::move(temp);
    return true;
  }

  bool write(std::span<const uint8_t> bytes, std::string* why) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 24));
      if (!WriteFile(h_, bytes.data(), want, &put, nullptr) || put == 0) {
        *why = "cannot write " + name_ + ": " + error_text(GetLastError());
        return false;
      }
      bytes = bytes.subspan(put);
    }
    return true;
  }

  bool commit(const EntryTime& time, std::string* why) override {
    FILETIME changed = file_time(time);
    if (changed.dwLowDateTime != 0 || changed.dwHighDateTime != 0)
      SetFileTime(h_, nullptr, nullptr, &changed);
    bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    if (!closed) {
      *why = "cannot write " + name_ + ": " + error_text(GetLastError());
      return false;
    }
    if (!replace(why))
      return false;
    temp_.clear();
    return true;
  }

private:
  // Moves the file over its target. Windows refuses to replace a read-only
  // file, so its read-only mark is taken off first (and put back when the
  // move fails all the same).
  bool replace(std::string* why) {
    if (MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
      return true;
    DWORD error = GetLastError();
    DWORD a = GetFileAttributesW(target_.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0 &&
        (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        SetFileAttributesW(target_.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
      if (MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
      error = GetLastError();
      SetFileAttributesW(target_.c_str(), a);
    }
    *why = "cannot replace " + name_ + ": " + error_text(error);
    return false;
  }

  std::wstring folder_, target_;
  std::string name_;
  std::wstring temp_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

class WindowsTarget : public ExtractionTarget {
public:
  explicit WindowsTarget(std::wstring destination) { folders_.push_back(std::move(destination)); }

  bool open_destination(std::string* why) override {
    // The destination itself may be a link: what lies below it is compared
    // with where it really leads.
    if (make_folders(folders_[0]) && is_folder(folders_[0])) {
      finals_.push_back(final_path(folders_[0]));
      return true;
    }
    *why = "cannot create the destination folder " + utf8_from_wide(folders_[0]) + ": " +
           error_text(GetLastError());
    return false;
  }

  // The file system matches names without regard to case itself, so an
  // existing folder of another case is found and keeps its name.
  bool make_folder(FolderId parent, const std::string& name, FolderId* made,
                   std::string* why) override {
    std::wstring path = inside(folders_[parent], name);
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(path.c_str(), nullptr)) {
        *why = "cannot create folder " + name + ": " + error_text(GetLastError());
        return false;
      }
      a = GetFileAttributesW(path.c_str());
    }
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        is_link(path, a, finals_[parent])) {
      *why = "cannot create folder " + name + ": " + kInTheWay;
      return false;
    }
    finals_.push_back(final_path(path));
    folders_.push_back(std::move(path));
    *made = folders_.size() - 1;
    return true;
  }

  std::unique_ptr<FilePlacement> place_file(FolderId folder, const std::string& name,
                                            std::string* why) override {
    std::wstring target = inside(folders_[folder], name);
    DWORD a = GetFileAttributesW(target.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      *why = "file " + name + " would replace a folder";
      return nullptr;
    }
    if (a != INVALID_FILE_ATTRIBUTES && is_link(target, a, finals_[folder])) {
      *why = "cannot write " + name + ": " + kInTheWay;
      return nullptr;
    }
    return std::make_unique<WindowsPlacement>(folders_[folder], std::move(target), name);
  }

private:
  std::vector<std::wstring> folders_;
  std::vector<std::wstring> finals_; // where each folder really is
};

// The block's name, quoted, for a report.
std::string quoted_name(const std::string& w1252_name) {
  std::string out = "\"";
  out += utf8_from_w1252(w1252_name);
  out += '"';
  return out;
}

} // namespace

std::unique_ptr<ArchiveFile> WindowsExtraction::open_archive(const std::string& name,
                                                             ExtractOutcome* out) {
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
  return std::make_unique<WindowsArchive>(h);
}

std::unique_ptr<ExtractionTarget> WindowsExtraction::destination(const std::string& name,
                                                                 ExtractOutcome* out) {
  // A destination on no drive or share of the machine is not created.
  std::wstring full = name.empty() ? std::wstring() : full_name(wide_from_w1252(name));
  std::size_t root = root_length(full);
  if (root == 0 || !is_folder(full.substr(0, root))) {
    *out = extraction_failure(kExtractNoDestination, quoted_name(name));
    return nullptr;
  }
  while (full.size() > root && full.back() == L'\\')
    full.pop_back();
  return std::make_unique<WindowsTarget>(std::move(full));
}

int32_t extract_zip(const std::string& archive, const std::string& destination, std::string* reason,
                    ExtractionProgress* progress) {
  WindowsExtraction host;
  ExtractOutcome out;
  if (auto file = host.open_archive(archive, &out))
    if (auto target = host.destination(destination, &out))
      out = extract_archive(*file, *target, progress, archive);
  *reason = out.reason;
  if (out.code != kExtractOk && progress != nullptr)
    progress->failure(archive, out.reason);
  return out.code;
}

} // namespace qov
