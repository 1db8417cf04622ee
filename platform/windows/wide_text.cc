/*
 * Converts between byte strings and UTF-16 through the Win32 code-page calls, each of which is
 * first asked for the length and then fills a string of exactly that size. exact_w1252_from_wide
 * works differently: it looks each character up in a 256-entry table of what every byte becomes,
 * so only characters that some byte produces get through.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace qov {
namespace {

std::wstring to_wide(unsigned code_page, std::string_view text) {
  if (text.empty())
    return {};
  // A result of 0 from the length query leaves `out` empty.
  int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string from_wide(unsigned code_page, std::wstring_view text) {
  if (text.empty())
    return {};
  int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

} // namespace

std::wstring wide_from_w1252(std::string_view text) {
  return to_wide(1252, text);
}
std::string w1252_from_wide(std::wstring_view text) {
  return from_wide(1252, text);
}
bool exact_w1252_from_wide(std::wstring_view text, std::string* out, std::size_t* refused) {
  // Each of the 256 bytes and the character it stands for; a character is
  // accepted only when one byte gives exactly it back.
  static const std::wstring kTable = [] {
    char bytes[256];
    for (int i = 0; i < 256; ++i)
      bytes[i] = static_cast<char>(i);
    // Converted once, on first use; index i holds what byte i becomes.
    return to_wide(1252, std::string_view(bytes, 256));
  }();
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // If the table did not come out 256 long, every character is refused. Otherwise a character
    // found at index i is written back as byte i.
    std::size_t byte = kTable.size() == 256 ? kTable.find(text[i]) : std::wstring::npos;
    if (byte == std::wstring::npos) {
      *refused = i;
      return false;
    }
    out->push_back(static_cast<char>(byte));
  }
  return true;
}

std::wstring wide_from_utf8(std::string_view text) {
  return to_wide(CP_UTF8, text);
}
std::string utf8_from_wide(std::wstring_view text) {
  return from_wide(CP_UTF8, text);
}

std::string error_text(unsigned long error) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 ? std::wstring(buffer, n) : L"";
  if (buffer != nullptr)
    LocalFree(buffer);
  // The system messages end in a line break, which is removed along with trailing spaces.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  // With no message the number alone is given, as in "error 1234".
  if (text.empty())
    return "error " + std::to_string(error);
  return utf8_from_wide(text);
}

} // namespace qov
