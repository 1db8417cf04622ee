#include "platform/windows/windows_byte_files.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/windows/wide_text.h"

namespace qov {
namespace {

using records::Access;
using records::ByteFile;
using records::ByteFolder;
using records::FileError;

FileError error_of(DWORD error) {
  switch (error) {
  case ERROR_SUCCESS:
    return FileError::kNone;
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_INVALID_DRIVE:
  case ERROR_DIRECTORY:
    return FileError::kNotFound;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_WRITE_PROTECT:
    return FileError::kDenied;
  case ERROR_CANT_ACCESS_FILE:
  case ERROR_CANT_RESOLVE_FILENAME:
    return FileError::kLink;
  default:
    return FileError::kOther;
  }
}

FileError last_error() {
  return error_of(GetLastError());
}

// The name the file system gives an open handle: "C:\QOVEXEMF" without the
// "\\?\" in front ("\\?\UNC\S\SH" gives "\\S\SH").
std::wstring final_name(HANDLE h) {
  std::wstring name(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0)
      return {};
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.assign(n + 1, L'\0');
  }
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
    return L"\\" + name.substr(7);
  if (name.rfind(L"\\\\?\\", 0) == 0)
    return name.substr(4);
  return name;
}

bool same_without_case(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  return folder.empty() || folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// An open handle is the entry it was opened by, and no link: not a reparse
// point, and its final name is the parent's followed by its own.
FileError check_not_link(HANDLE h, const std::wstring& parent_final, const std::wstring& name,
                         bool folder, std::wstring* final) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info))
    return last_error();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return FileError::kLink;
  *final = final_name(h);
  if (final->empty())
    return last_error();
  if (!same_without_case(*final, joined(parent_final, name)))
    return FileError::kLink;
  bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (is_folder != folder)
    return folder ? FileError::kNotFound : FileError::kIsFolder;
  return FileError::kNone;
}

class Handle {
public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE)
      CloseHandle(h_);
  }
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
  HANDLE h_;
};

class WindowsByteFile : public ByteFile {
public:
  explicit WindowsByteFile(Handle h) : h_(std::move(h)) {}

  FileError size(uint64_t* size) override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_.get(), &s))
      return last_error();
    *size = static_cast<uint64_t>(s.QuadPart);
    return FileError::kNone;
  }

  FileError read_at(uint64_t offset, std::span<char> into, std::size_t* got) override {
    *got = 0;
    while (*got < into.size()) {
      OVERLAPPED at = position(offset + *got);
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size() - *got, 1u << 30));
      if (!ReadFile(h_.get(), into.data() + *got, want, &n, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
          break;
        return last_error();
      }
      if (n == 0)
        break;
      *got += n;
    }
    return FileError::kNone;
  }

  FileError write_at(uint64_t offset, std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED at = position(offset + done);
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      if (!WriteFile(h_.get(), bytes.data() + done, want, &n, &at))
        return last_error();
      if (n == 0)
        return FileError::kOther;
      done += n;
    }
    return FileError::kNone;
  }

  FileError truncate(uint64_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(h_.get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(h_.get()))
      return last_error();
    return FileError::kNone;
  }

  FileError flush() override {
    return FlushFileBuffers(h_.get()) ? FileError::kNone : last_error();
  }

private:
  static OVERLAPPED position(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }

  Handle h_;
};

constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

class WindowsByteFolder : public ByteFolder {
public:
  WindowsByteFolder(std::vector<Handle> chain, std::wstring path, std::wstring final)
      : chain_(std::move(chain)), path_(std::move(path)), final_(std::move(final)) {}

  FileError open(const std::string& name, Access access, std::unique_ptr<ByteFile>* file) override {
    DWORD rights = GENERIC_READ | (access == Access::kRead ? 0 : GENERIC_WRITE);
    return open_file(wide_from_w1252(name), rights, file);
  }

  FileError create(const std::string& name, std::unique_ptr<ByteFile>* file, bool* made) override {
    std::wstring wide = wide_from_w1252(name);
    *made = false;
    FileError e = open_file(wide, GENERIC_READ | GENERIC_WRITE, file);
    if (e == FileError::kNone)
      return (*file)->truncate(0);
    if (e != FileError::kNotFound)
      return e;
    Handle h(CreateFileW(joined(path_, wide).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
    if (!h.valid()) {
      DWORD error = GetLastError();
      // Something stands there that could not be opened as a file: a link
      // to nowhere.
      return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? FileError::kLink
                                                                         : error_of(error);
    }
    *made = true;
    *file = std::make_unique<WindowsByteFile>(std::move(h));
    return FileError::kNone;
  }

  FileError create_temporary(const std::string& beside, std::unique_ptr<ByteFile>* file,
                             std::string* name) override {
    // Another name when a killed run left its file behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
      *name = beside + ".qov-records" + (attempt == 0 ? "" : std::to_string(attempt));
      Handle h(CreateFileW(joined(path_, wide_from_w1252(*name)).c_str(),
                           GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (h.valid()) {
        *file = std::make_unique<WindowsByteFile>(std::move(h));
        return FileError::kNone;
      }
      DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return error_of(error);
    }
    return FileError::kOther;
  }

  FileError replace(const std::string& from, const std::string& to) override {
    return MoveFileExW(joined(path_, wide_from_w1252(from)).c_str(),
                       joined(path_, wide_from_w1252(to)).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? FileError::kNone
               : last_error();
  }

  FileError remove(const std::string& name) override {
    return DeleteFileW(joined(path_, wide_from_w1252(name)).c_str()) ? FileError::kNone
                                                                     : last_error();
  }

  // NTFS keeps folder entries in its journal; where the file system will not
  // flush a folder handle (FAT, some network drives refuse it), a rename made
  // with MOVEFILE_WRITE_THROUGH and the file's own flush are what Windows
  // offers, and the refusal is not taken for a failure.
  FileError flush() override {
    Handle h(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, kShareNoDelete, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
    if (h.valid() && FlushFileBuffers(h.get()))
      return FileError::kNone;
    DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
                   error == ERROR_NOT_SUPPORTED
               ? FileError::kNone
               : error_of(error);
  }

private:
  FileError open_file(const std::wstring& name, DWORD rights, std::unique_ptr<ByteFile>* file) {
    // Backup semantics, so that a folder of that name opens and is told
    // apart from a link instead of failing as access denied.
    Handle h(CreateFileW(
        joined(path_, name).c_str(), rights, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
        nullptr));
    if (!h.valid())
      return last_error();
    std::wstring final;
    if (FileError e = check_not_link(h.get(), final_, name, false, &final); e != FileError::kNone)
      return e;
    *file = std::make_unique<WindowsByteFile>(std::move(h));
    return FileError::kNone;
  }

  std::vector<Handle> chain_; // the folders from the root down, held open
  std::wstring path_;         // this folder's full name as the installer gave it
  std::wstring final_;        // and as the file system names it
};

// The root a full name lies under: "X:\" or "\\SERVER\SHARE\"; empty when
// there is none.
std::wstring root_of(const std::wstring& full) {
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
    return full.substr(0, 3);
  if (full.rfind(L"\\\\", 0) == 0 && full.rfind(L"\\\\?\\", 0) != 0 &&
      full.rfind(L"\\\\.\\", 0) != 0) {
    std::size_t server = full.find(L'\\', 2);
    std::size_t share = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
    if (share != std::wstring::npos)
      return full.substr(0, share + 1);
  }
  return {};
}

std::vector<std::wstring> names_below(const std::wstring& rest) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos)
      end = rest.size();
    if (end > start)
      names.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// A failed step's error and its Win32 error.
FileError failed(DWORD error, int* native) {
  *native = static_cast<int>(error);
  return error_of(error);
}

// ERROR_STOPPED_ON_SYMLINK, which MinGW's headers lack: a junction, a
// symbolic link or another reparse point.
constexpr DWORD kErrorStoppedOnLink = 681;

DWORD without_read_only(DWORD attributes) {
  DWORD rest = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return rest == 0 ? FILE_ATTRIBUTE_NORMAL : rest;
}

// Removes a file of ours, read-only or not.
void remove_file(const std::wstring& name) {
  SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(name.c_str());
}

// A source found readable; CopyFileExW reads it again by its name.
class WindowsCopySource : public records::CopySource {
public:
  explicit WindowsCopySource(std::wstring name) : name(std::move(name)) {}
  const std::wstring name;
};

// The folder of a copy is the part of the target's name up to its last
// separator, as given: Windows resolves it at each step as it resolves any
// name, and the folder's name followed by a file's is exactly the name the
// installer gave.
class WindowsCopyFolder : public records::CopyFolder {
public:
  explicit WindowsCopyFolder(std::wstring prefix) : prefix_(std::move(prefix)) {}

  // GetFileAttributesW does not follow a reparse point at the name. A
  // folder is refused as Windows refuses a file written over one.
  FileError look_at(const std::string& name, int* native) override {
    DWORD attributes = GetFileAttributesW(full(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return failed(GetLastError(), native);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return failed(kErrorStoppedOnLink, native);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return failed(ERROR_ACCESS_DENIED, native);
    return FileError::kNone;
  }

  // CopyFileExW carries the source's read-only mark (a CD's files have it);
  // the copy must be writable.
  FileError write_copy(const records::CopySource& source, const std::string& beside,
                       std::string* made, int* native) override {
    const auto& from = static_cast<const WindowsCopySource&>(source);
    static unsigned serial = 0;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
      *made = beside + ".qov-copy-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++serial);
      error = CopyFileExW(from.name.c_str(), full(*made).c_str(), nullptr, nullptr, nullptr,
                          COPY_FILE_FAIL_IF_EXISTS)
                  ? ERROR_SUCCESS
                  : GetLastError();
    }
    if (error != ERROR_SUCCESS) {
      if (error != ERROR_FILE_EXISTS)
        remove_file(full(*made)); // a copy that failed half-way
      return failed(error, native);
    }
    DWORD attributes = GetFileAttributesW(full(*made).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         !SetFileAttributesW(full(*made).c_str(), without_read_only(attributes)))) {
      error = GetLastError();
      remove_file(full(*made));
      return failed(error, native);
    }
    return FileError::kNone;
  }

  // Windows refuses to rename onto a read-only file: the mark is taken off
  // the target first, and put back when the rename fails.
  FileError replace(const std::string& from, const std::string& to, int* native) override {
    std::wstring target = full(to);
    DWORD old = GetFileAttributesW(target.c_str());
    bool read_only = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
                     (old & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (read_only && !SetFileAttributesW(target.c_str(), without_read_only(old)))
      return failed(GetLastError(), native);
    if (!MoveFileExW(full(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DWORD error = GetLastError();
      if (read_only)
        SetFileAttributesW(target.c_str(), old);
      return failed(error, native);
    }
    return FileError::kNone;
  }

  void remove(const std::string& name) override { remove_file(full(name)); }

private:
  std::wstring full(const std::string& name) const { return prefix_ + wide_from_w1252(name); }

  std::wstring prefix_;
};

} // namespace

// Opened as CopyFileExW opens it, to read, so that a source missing, a
// folder (ERROR_ACCESS_DENIED) or unreadable is refused before the target is
// looked at.
FileError WindowsByteFiles::open_source(const std::string& windows_name,
                                        std::unique_ptr<records::CopySource>* source, int* native) {
  std::wstring name = wide_from_w1252(windows_name);
  if (name.empty())
    return failed(ERROR_INVALID_NAME, native);
  Handle h(CreateFileW(name.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid())
    return failed(GetLastError(), native);
  *source = std::make_unique<WindowsCopySource>(std::move(name));
  return FileError::kNone;
}

FileError WindowsByteFiles::open_target_folder(const std::string& windows_name,
                                               std::unique_ptr<records::CopyFolder>* folder,
                                               std::string* name, int* native) {
  std::wstring wide = wide_from_w1252(windows_name);
  if (wide.empty())
    return failed(ERROR_INVALID_NAME, native);
  std::size_t last = wide.find_last_of(L"\\/");
  std::size_t cut = last == std::wstring::npos ? 0 : last + 1;
  *folder = std::make_unique<WindowsCopyFolder>(wide.substr(0, cut));
  *name = w1252_from_wide(wide.substr(cut));
  return FileError::kNone;
}

FileError WindowsByteFiles::open_folder_of(const std::string& windows_name,
                                           std::unique_ptr<ByteFolder>* folder, std::string* name) {
  std::wstring wide = wide_from_w1252(windows_name);
  if (wide.empty())
    return FileError::kNotFound;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = n == 0 ? 0 : GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size())
    return FileError::kNotFound;
  full.resize(n);
  std::wstring root = root_of(full);
  // A name that ends in a separator names a folder, never a file.
  if (root.empty() || full.back() == L'\\')
    return FileError::kNotFound;
  std::vector<std::wstring> names = names_below(full.substr(root.size()));
  if (names.empty())
    return FileError::kNotFound;

  std::vector<Handle> chain;
  chain.emplace_back(CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES,
                                 kShareNoDelete | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!chain.back().valid())
    return last_error();
  std::wstring final = final_name(chain.back().get());
  if (final.empty())
    return last_error();
  std::wstring path = root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    path = joined(path, names[i]);
    Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareNoDelete, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid())
      return last_error();
    std::wstring parent = final;
    if (FileError e = check_not_link(h.get(), parent, names[i], true, &final);
        e != FileError::kNone)
      return e;
    chain.push_back(std::move(h));
  }
  *folder = std::make_unique<WindowsByteFolder>(std::move(chain), path, final);
  *name = w1252_from_wide(names.back());
  return FileError::kNone;
}

} // namespace qov
