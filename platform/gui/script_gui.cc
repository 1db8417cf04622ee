#include "platform/gui/script_gui.h"

#include <cstring>

#include "platform/gui/gui_requests.h"
#include "system/fixed_text.h"

namespace qov {

int32_t ScriptGui::call(int16_t code, std::span<uint8_t> block) {
  if (panels_.handle(code, block))
    return 0;
  if (code == kGuiConverse)
    converse(block);
  else if (code == kGuiMessage)
    message(block);
  return 0;
}

void ScriptGui::converse(std::span<uint8_t> block) {
  ConverseRequest request = read_converse(block, panels_);
  if (request.show_only)
    return give_key(request, 0);
  std::string call = "converse (code 19) on \"" + request.panel + "\"";
  const Answer& a = answers_.take({Answer::Kind::kKey, Answer::Kind::kSelect}, call);
  if (a.kind == Answer::Kind::kKey)
    return give_key(request, a.number);
  // select N: line N of the panel's list becomes the list's value. A line
  // the list does not have is an error of the answer file.
  if (!request.has_list || request.list_value.empty())
    answers_.refuse(a, call, "the panel has no list");
  if (static_cast<std::size_t>(a.number) > request.lines.size())
    answers_.refuse(a, call, "the list holds " + std::to_string(request.lines.size()) + " lines");
  select_list_line(request, request.lines[static_cast<std::size_t>(a.number - 1)]);
  give_key(request, 0);
}

// "answer y" and "answer n" set letter 4 on any message, as the answer file
// says; "answer -" leaves the message unanswered.
void ScriptGui::message(std::span<uint8_t> block) {
  MessageBoxRequest request = read_message(block);
  const Answer& a = answers_.take({Answer::Kind::kAnswer}, "message (code 48)");
  if (a.letter == '\0')
    return end_message(request, MessageEnd::kDismissed);
  set_message_answer(request, a.letter);
}

int32_t ScriptFolderDialog::choose(FolderDialogBlock& block) {
  const Answer& a =
      answers_.take({Answer::Kind::kFolder, Answer::Kind::kCancel}, "folder dialog (RAVUVU32)");
  if (a.kind == Answer::Kind::kCancel) {
    std::memcpy(block.function, "CAN", 3);
    return 0;
  }
  set_text(block.folder, a.text);
  return 0;
}

} // namespace qov
