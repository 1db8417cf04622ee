/*
 * Shows a modal message or yes/no question sized to its text, and returns the answer. show_message
 * builds a MessageDialog, whose run measures the text and title in the font of the owner's DPI,
 * lays out the text, the icon's place and one or two buttons in 96-DPI units, and enters
 * Win32Dialog's modal loop. The key, command and close handlers set answer_ and call finish.
 * WM_PAINT draws the icon, which load_icon reloads whenever the DPI changes.
 */
#include "platform/windows/win32_message.h"

#include <algorithm>

#include "platform/windows/win32_dialog.h"
#include "platform/windows/win32_dpi.h"

namespace qov {
namespace {

constexpr int kYesId = 101, kNoId = 102, kOkId = 103, kTextId = 104;
constexpr int kMargin = 14, kIconSize = 32, kButtonWidth = 88, kButtonHeight = 26;

class MessageDialog : public Win32Dialog {
public:
  explicit MessageDialog(const MessageRequest& r) : request_(r) {}

  ~MessageDialog() override {
    if (icon_ != nullptr)
      DestroyIcon(icon_);
  }

  char run(HWND owner) {
    // The text's size decides the dialog's: wrapped at 360 units, measured
    // in the font of the owner's DPI, where the dialog is laid out.
    int at_dpi = dpi::of_window(owner);
    // The screen's DC is used only for measuring; the previous font is selected back before it is
    // released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, message_font(at_dpi));
    RECT text{0, 0, dpi::scale(360, at_dpi), 0};
    DrawTextW(dc, request_.text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SIZE title{};
    GetTextExtentPoint32W(dc, request_.title.c_str(), static_cast<int>(request_.title.size()),
                          &title);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // In 96-DPI units, with a pixel to spare for a font that does not scale
    // exactly.
    int text_width = std::max(dpi::unscale_up(text.right, at_dpi) + 2, 120);
    int text_lines = dpi::unscale_up(text.bottom, at_dpi) + 1;
    int title_width = dpi::unscale_up(title.cx, at_dpi);
    int buttons = request_.question ? 2 : 1;
    // Worked width for a question with a 200-unit text: max(42 + 32 + 200 = 274, 2 * 96 + 28 =
    // 220, title + 80), so 274 unless the title is wider than 194 units.
    int width = std::max({kMargin * 3 + kIconSize + text_width,
                          buttons * (kButtonWidth + 8) + 2 * kMargin, title_width + 80});
    // The icon's 32 units are the least height, and a shorter text is centred vertically beside
    // it.
    int text_height = std::max(text_lines, kIconSize);
    int height = kMargin * 3 + text_height + kButtonHeight;
    // A failed create returns '\0', the same answer as an unanswered question.
    if (!create(owner, request_.title, width, height, true))
      return '\0';
    add_control(L"STATIC", request_.text, SS_LEFT | SS_NOPREFIX, kMargin * 2 + kIconSize,
                kMargin + (text_height - text_lines) / 2, text_width, text_lines, kTextId);
    int y = height - kMargin - kButtonHeight;
    // The button row is centred: for the width of 274 above and two buttons, x = (274 - 176 - 8) /
    // 2 = 45.
    int x = (width - buttons * kButtonWidth - (buttons - 1) * 8) / 2;
    HWND first = nullptr;
    if (request_.question) {
      // Only 'n' makes "No" the default push button and the first focus; any other default_answer
      // gives them to "Yes".
      bool no_first = request_.default_answer == 'n';
      yes_ = add_control(L"BUTTON", request_.yes_caption,
                         WS_TABSTOP | (no_first ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON), x, y,
                         kButtonWidth, kButtonHeight, kYesId);
      no_ = add_control(L"BUTTON", request_.no_caption,
                        WS_TABSTOP | (no_first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                        x + kButtonWidth + 8, y, kButtonWidth, kButtonHeight, kNoId);
      first = no_first ? no_ : yes_;
    } else {
      first = add_control(L"BUTTON", L"&OK", WS_TABSTOP | BS_DEFPUSHBUTTON, x, y, kButtonWidth,
                          kButtonHeight, kOkId);
    }
    load_icon();
    MessageBeep(request_.question ? MB_ICONQUESTION : MB_ICONINFORMATION);
    run_modal(first);
    return answer_;
  }

protected:
  bool on_key(HWND target, WPARAM key) override {
    switch (key) {
    case VK_ESCAPE:
      answer_ = '\0';
      finish();
      return true;
    case VK_RETURN: { // the focused button, else the default one
      int id = GetDlgCtrlID(target);
      // Enter on a control other than the three buttons, such as the text, presses the default
      // button instead.
      if (id != kYesId && id != kNoId && id != kOkId)
        id = !request_.question ? kOkId : request_.default_answer == 'n' ? kNoId : kYesId;
      press(id);
      return true;
    }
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
    // Returning false leaves the key to the base dialog.
    default: // the access keys of the buttons ("S", "N", "O"...) are the dialog's
      return false;
    }
  }

  void on_dpi_changed() override { load_icon(); }

  // Every command goes to press, which ignores ids other than the three buttons.
  void on_command(int id, int) override { press(id); }

  void on_close() override {
    answer_ = '\0';
    finish();
  }

  LRESULT on_message(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window(), &ps);
      if (icon_ != nullptr)
        DrawIconEx(dc, scaled(kMargin), scaled(kMargin), icon_, scaled(kIconSize),
                   scaled(kIconSize), 0, nullptr, DI_NORMAL);
      EndPaint(window(), &ps);
      return 0;
    }
    // Returning the button-face brush with a transparent background makes the static text blend
    // with the dialog's face.
    if (message == WM_CTLCOLORSTATIC) { // the text on the dialog's own face
      SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return Win32Dialog::on_message(message, w, l);
  }

private:
  // The system's icon at the dialog's scale (the largest of its pictures
  // shrunk, rather than the 32-pixel one stretched).
  void load_icon() {
    if (icon_ != nullptr)
      DestroyIcon(icon_);
    int size = scaled(kIconSize);
    icon_ = static_cast<HICON>(LoadImageW(
        nullptr, request_.question ? IDI_QUESTION : IDI_INFORMATION, IMAGE_ICON, size, size, 0));
    // The copy of the shared system icon makes icon_ an icon of its own in both branches, so the
    // DestroyIcon calls apply to it either way.
    if (icon_ == nullptr)
      icon_ = CopyIcon(LoadIconW(nullptr, request_.question ? IDI_QUESTION : IDI_INFORMATION));
  }

  void press(int id) {
    if (id == kYesId || id == kNoId) {
      answer_ = id == kYesId ? 'y' : 'n';
      finish();
    } else if (id == kOkId) {
      finish();
    }
  }

  MessageRequest request_;
  HWND yes_ = nullptr, no_ = nullptr;
  HICON icon_ = nullptr;
  char answer_ = '\0';
};

} // namespace

char show_message(HWND owner, const MessageRequest& request) {
  MessageDialog dialog(request);
  return dialog.run(owner);
}

} // namespace qov
