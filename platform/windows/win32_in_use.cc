#include "platform/windows/win32_in_use.h"

#include "platform/programs/in_use_question.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_message.h"

namespace qov {
namespace {

constexpr std::size_t kLongestName = 60;

} // namespace

std::wstring in_use_text(const std::vector<std::string>& names) {
  InUseQuestion q = in_use_question(names);
  std::wstring text = wide_from_utf8(q.lead) + L"\n";
  for (const std::string& line : q.lines) {
    std::wstring shown = wide_from_utf8(line);
    if (shown.size() > kLongestName)
      shown = L"\u2026" + shown.substr(shown.size() - (kLongestName - 1));
    text += L"    " + shown + L"\n";
  }
  return text + L"\n" + wide_from_utf8(q.advice);
}

// A question of the message dialog with its own two answers, so that it is
// laid out, scaled and keyed as every other question.
bool ask_retry_in_use(HWND owner, const std::vector<std::string>& names) {
  MessageRequest request;
  request.title = wide_from_utf8(in_use_question(names).title);
  request.text = in_use_text(names);
  request.question = true;
  request.default_answer = 'y';
  request.yes_caption = L"&Repetir";
  request.no_caption = L"&Cancelar";
  return show_message(owner, request) == 'y';
}

} // namespace qov
