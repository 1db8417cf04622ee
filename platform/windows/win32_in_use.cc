#include "platform/windows/win32_in_use.h"

#include <algorithm>

#include "platform/programs/in_use_question.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_dialog.h"

namespace qov {
namespace {

constexpr int kRetryId = 101, kCancelId = 102, kTextId = 103;
constexpr int kMargin = 14, kIconSize = 32, kButtonWidth = 88, kButtonHeight = 26;
constexpr std::size_t kLongestName = 60;

class InUseDialog : public Win32Dialog {
public:
  InUseDialog(std::wstring title, std::wstring text)
      : title_(std::move(title)), text_(std::move(text)) {}

  bool run(HWND owner) {
    // The text's size decides the dialog's: wrapped at 360 pixels, wider
    // for a long name.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, message_font());
    RECT text{0, 0, 360, 0};
    DrawTextW(dc, text_.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    int text_width = std::max<int>(text.right, 120);
    int width =
        std::max(kMargin * 3 + kIconSize + text_width, 2 * (kButtonWidth + 8) + 2 * kMargin);
    int text_height = std::max<int>(text.bottom, kIconSize);
    int height = kMargin * 3 + text_height + kButtonHeight;
    if (!create(owner, title_, width, height, true))
      return false;
    add_control(L"STATIC", text_, SS_LEFT | SS_NOPREFIX, kMargin * 2 + kIconSize, kMargin,
                text_width, text.bottom, kTextId);
    int y = height - kMargin - kButtonHeight;
    int x = (width - 2 * kButtonWidth - 8) / 2;
    HWND retry = add_control(L"BUTTON", L"&Repetir", WS_TABSTOP | BS_DEFPUSHBUTTON, x, y,
                             kButtonWidth, kButtonHeight, kRetryId);
    add_control(L"BUTTON", L"&Cancelar", WS_TABSTOP | BS_PUSHBUTTON, x + kButtonWidth + 8, y,
                kButtonWidth, kButtonHeight, kCancelId);
    icon_ = LoadIconW(nullptr, IDI_QUESTION);
    MessageBeep(MB_ICONQUESTION);
    run_modal(retry);
    return retry_;
  }

protected:
  bool on_key(HWND target, WPARAM key) override {
    switch (key) {
    case VK_ESCAPE:
      answer(false);
      return true;
    case VK_RETURN: // the focused button, else the default one
      answer(GetDlgCtrlID(target) != kCancelId);
      return true;
    case VK_TAB:
      move_focus(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
      return true;
    case VK_LEFT:
    case VK_UP:
      move_focus(-1);
      return true;
    case VK_RIGHT:
    case VK_DOWN:
      move_focus(1);
      return true;
    case 'R': // the access keys, with Alt or without as in a dialog box
    case 'C':
      answer(key == 'R');
      return true;
    default:
      return false;
    }
  }

  void on_command(int id, int) override {
    if (id == kRetryId || id == kCancelId)
      answer(id == kRetryId);
  }

  void on_close() override { answer(false); }

  LRESULT on_message(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window(), &ps);
      if (icon_ != nullptr)
        DrawIcon(dc, kMargin, kMargin, icon_);
      EndPaint(window(), &ps);
      return 0;
    }
    if (message == WM_CTLCOLORSTATIC) { // the text on the dialog's own face
      SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return Win32Dialog::on_message(message, w, l);
  }

private:
  void answer(bool retry) {
    retry_ = retry;
    finish();
  }

  std::wstring title_, text_;
  HICON icon_ = nullptr;
  bool retry_ = false;
};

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

bool ask_retry_in_use(HWND owner, const std::vector<std::string>& names) {
  InUseDialog dialog(wide_from_utf8(in_use_question(names).title), in_use_text(names));
  return dialog.run(owner);
}

} // namespace qov
