/*
 * Carries out the installer's machine services on Win32. Windows-1252 names are widened and passed
 * to the W calls, and results are narrowed back to Windows-1252, or to UTF-8 for the host-name
 * queries. Drive and folder changes go through the C run-time, so errno carries their errors, and
 * file details come from the file's attributes. Copies and record files both use the one
 * byte_files_ member. Commands run under the shell named by COMSPEC, or else the system folder's
 * cmd.exe, and run_command waits for the shell to exit.
 */
#include "platform/windows/windows_machine.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <direct.h>
#include <string>

#include "platform/records/copy_file.h"
#include "platform/records/record_file_service.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_byte_files.h"

namespace qov {
namespace {

// INVALID_FILE_ATTRIBUTES has every bit set, the folder bit included, so it must be ruled out
// first; a missing name counts as no folder.
bool is_folder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring system_shell() {
  wchar_t folder[MAX_PATH];
  // A result of MAX_PATH or more is the size the name would need, so the bare "cmd.exe" is used
  // then as on failure.
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH)
    return L"cmd.exe";
  return std::wstring(folder, n) + L"\\cmd.exe";
}

std::optional<std::wstring> variable(const std::wstring& name) {
  // Asked with no buffer, Windows returns the length the value needs including its terminating
  // null; zero means the variable is either unset or set but empty, which GetLastError tells
  // apart.
  DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0)
    return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                    : std::optional<std::wstring>(L"");
  std::wstring value(n, L'\0');
  // The second call returns the length without the null, so resize drops it: for "C:\W" the first
  // call gives 5, the second 4.
  n = GetEnvironmentVariableW(name.c_str(), value.data(), n);
  value.resize(n);
  return value;
}

// The root a full name lies under: "X:\" or "\\SERVER\SHARE\".
std::wstring root_of(const std::wstring& full) {
  // For example "C:\a\b" gives "C:\", "\\srv\share\x" gives "\\srv\share\", "\\srv\share" gives
  // "\\srv\share\" with the backslash added, and a name with neither form gives "".
  if (full.size() >= 3 && full[1] == L':')
    return full.substr(0, 3);
  if (full.rfind(L"\\\\", 0) == 0) {
    std::size_t server = full.find(L'\\', 2);
    std::size_t share = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
    return share == std::wstring::npos ? full + L"\\" : full.substr(0, share + 1);
  }
  return {};
}

// Only ASCII A to Z are folded to lower case; every other byte, accented Windows-1252 letters
// included, compares by its char value.
bool less_without_case(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) < lower(y);
  });
}

} // namespace

std::wstring full_name(const std::wstring& name) {
  // An empty name is answered empty without asking Windows.
  if (name.empty())
    return {};
  // Same two-call pattern as variable: the first length counts the null, the second does not.
  DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0)
    return {};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

std::wstring shell_command_line(const std::wstring& comspec, const std::wstring& line) {
  return L"\"" + comspec + L"\" /S /C \"" + line + L"\"";
}

bool is_control_registration(const std::wstring& line) {
  // Any shell character rules the line out, so a quoted program name never counts as a
  // registration.
  if (line.find_first_of(L"&|<>^%\"()") != std::wstring::npos)
    return false;
  // The program is the text up to the first space; only its last path part is compared, ignoring
  // case. For example "C:\Windows\System32\REGSVR32.EXE /s x.ocx" counts, but "regsvr32 /s x.ocx"
  // does not, as it lacks ".exe".
  std::wstring program = line.substr(0, line.find(L' '));
  std::size_t slash = program.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? program : program.substr(slash + 1);
  return lstrcmpiW(name.c_str(), L"regsvr32.exe") == 0;
}

std::string WindowsMachine::current_folder() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(n, L'\0');
  n = GetCurrentDirectoryW(n, folder.data());
  folder.resize(n);
  return w1252_from_wide(folder);
}

int WindowsMachine::set_drive(char letter) {
  // _chdrive numbers drives from 1 for A, so 'c' becomes 'C' and then 3.
  int upper = std::towupper(static_cast<unsigned char>(letter));
  if (upper < 'A' || upper > 'Z')
    return EINVAL;
  // errno is cleared first so that a failure leaving errno unset is reported as EACCES, not as an
  // older error.
  errno = 0;
  return _chdrive(upper - 'A' + 1) == 0 ? 0 : (errno != 0 ? errno : EACCES);
}

int WindowsMachine::change_folder(const std::string& name) {
  errno = 0;
  // As in set_drive, a failure that sets no errno is reported as ENOENT.
  return _wchdir(wide_from_w1252(name).c_str()) == 0 ? 0 : (errno != 0 ? errno : ENOENT);
}

std::optional<FileInfo> WindowsMachine::file_info(const std::string& name) {
  if (name.empty())
    return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A missing name and a folder both give no details.
  if (!GetFileAttributesExW(wide_from_w1252(name).c_str(), GetFileExInfoStandard, &data) ||
      is_folder(data.dwFileAttributes))
    return std::nullopt;
  FileInfo info;
  // For example high 1 and low 16 give 4294967312 bytes.
  info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  FILETIME local;
  SYSTEMTIME t;
  // The time is the last write in local time; when either conversion fails, the date and time
  // fields keep FileInfo's own initial values.
  if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &t)) {
    info.year = t.wYear;
    info.month = t.wMonth;
    info.day = t.wDay;
    info.hour = t.wHour;
    info.minute = t.wMinute;
    info.second = t.wSecond;
    // Milliseconds become hundredths by truncation: 987 ms gives 98.
    info.hundredths = t.wMilliseconds / 10;
  }
  return info;
}

int WindowsMachine::copy_file(const std::string& from, const std::string& to) {
  return records::copy_file(byte_files_, from, to);
}

int WindowsMachine::run_command(const std::string& line) {
  // An unset COMSPEC and an empty one both fall back to the system shell.
  std::wstring comspec = variable(L"COMSPEC").value_or(L"");
  if (comspec.empty())
    comspec = system_shell();
  std::wstring command = shell_command_line(comspec, wide_from_w1252(line));

  // With standard handles of its own (started from a console or with
  // redirections) the installer lends them to the shell; otherwise the shell
  // opens its own console, as it does when started from the desktop.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Handles are inherited only when lent, matching the inherit flag given to CreateProcessW.
  bool lend = out != nullptr && out != INVALID_HANDLE_VALUE;
  if (lend) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi{};
  // The shell and what it starts (regsvr32, the product) get Windows' own
  // error mode, not the installer's quiet one. A control's registration
  // runs without a console window; the product's line keeps its console
  // (its batch file may need one).
  DWORD flags = CREATE_DEFAULT_ERROR_MODE;
  if (is_control_registration(wide_from_w1252(line)))
    flags |= CREATE_NO_WINDOW;
  // CreateProcessW may write into the command line, so it gets the mutable buffer; on failure the
  // Win32 error is returned in place of an exit code.
  if (!CreateProcessW(comspec.c_str(), command.data(), nullptr, nullptr, lend ? TRUE : FALSE, flags,
                      nullptr, nullptr, &si, &pi))
    return static_cast<int>(GetLastError());
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  // Both handles from CreateProcessW are closed, the thread's as well as the process's.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Set both in the process (inherited by the programs it starts) and in the
// C run-time's copy (read by getenv).
void WindowsMachine::set_env(const std::string& name, const std::string& value) {
  std::wstring n = wide_from_w1252(name);
  std::wstring v = wide_from_w1252(value);
  // Neither call's result is checked; set_env reports nothing.
  SetEnvironmentVariableW(n.c_str(), v.c_str());
  _wputenv_s(n.c_str(), v.c_str());
}

std::optional<std::string> WindowsMachine::get_env(const std::string& name) {
  auto value = variable(wide_from_w1252(name));
  // An unset variable gives no value, and a set but empty one gives "".
  if (!value)
    return std::nullopt;
  return w1252_from_wide(*value);
}

std::unique_ptr<RecordFile> WindowsMachine::new_record_file() {
  return std::make_unique<records::RecordFileService>(byte_files_);
}

std::optional<std::string> WindowsMachine::existing(const std::string& windows_name) {
  std::wstring full = full_name(wide_from_w1252(windows_name));
  // The name must resolve and exist as a file or folder; the answer is UTF-8, unlike the
  // Windows-1252 names elsewhere.
  if (full.empty() || GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES)
    return std::nullopt;
  return utf8_from_wide(full);
}

std::optional<std::string> WindowsMachine::for_create(const std::string& windows_name) {
  std::wstring full = full_name(wide_from_w1252(windows_name));
  std::wstring root = root_of(full);
  if (root.empty() || !is_folder(GetFileAttributesW(root.c_str())))
    return std::nullopt;
  return utf8_from_wide(full);
}

std::string WindowsMachine::drives() {
  DWORD mask = GetLogicalDrives();
  std::string letters;
  // Bit 0 of the mask is A, so a mask of 12 gives "CD".
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i))
      letters.push_back(static_cast<char>('A' + i));
  return letters;
}

std::vector<std::string> WindowsMachine::folders_in(const std::string& windows_folder) {
  std::vector<std::string> names;
  std::wstring pattern = wide_from_w1252(windows_folder);
  if (pattern.empty())
    return names;
  // A name ending in a colon gets no backslash: "C:" becomes "C:*", which lists drive C's current
  // folder, while "C:\app" becomes "C:\app\*".
  if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
    pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  // A folder that cannot be searched gives an empty list, as an empty name does.
  if (h == INVALID_HANDLE_VALUE)
    return names;
  do {
    std::wstring name = found.cFileName;
    if (is_folder(found.dwFileAttributes) && name != L"." && name != L"..")
      names.push_back(w1252_from_wide(name));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  // Only real subfolders remain ("." and ".." and files are dropped), sorted with ASCII case
  // ignored.
  std::sort(names.begin(), names.end(), less_without_case);
  return names;
}

} // namespace qov
