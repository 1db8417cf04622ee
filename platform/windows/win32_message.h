// Messages and questions of the Win32 front end: our own dialog, so that the
// buttons are Portuguese whatever the language of Windows.
//
// A question offers "Sim" (answer 'y') and "Não" (answer 'n'), or captions
// of its own for the two answers; a message "OK". Esc or closing the dialog leaves a question
// unanswered ('\0'). The focus starts on the default button.
#pragma once

#include <windows.h>

#include <string>

namespace qov {

struct MessageRequest {
  std::wstring title, text;
  bool question = false;
  char default_answer = 'y'; // 'y' or 'n': the button Enter presses first
  // A question's two buttons, with their access keys.
  std::wstring yes_caption = L"&Sim", no_caption = L"&N\u00e3o";
};

// Shows the dialog centred on `owner` (the screen when null) and returns
// when it is closed: 'y', 'n', or '\0' when a question was not answered (or
// for a message).
char show_message(HWND owner, const MessageRequest& request);

} // namespace qov
