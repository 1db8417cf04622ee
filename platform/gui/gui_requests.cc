/*
 * Decodes the GUI library's window, converse and message blocks into request structs and writes
 * the back end's answers into the same blocks. Readers go through GuiBlockView at the offsets of
 * the layout namespaces; a converse also looks its panel up in the PanelStore to get the stored
 * list's lines and OK key. Requests keep spans into the caller's block, so give_key,
 * select_list_line and set_message_answer write straight into it, and the block must outlive the
 * request.
 */
#include "platform/gui/gui_requests.h"

#include <algorithm>
#include <cstring>

#include "ui/gui_block.h"
#include "ui/gui_library.h"

namespace qov {
namespace {

// The library's meaning of the message's letters 1 and 2.
constexpr std::size_t kKindLetter = 1;
constexpr char kQuestionMark = 'q';
constexpr std::size_t kFirstAnswerLetter = 2;

// Only trailing spaces and NULs go; leading ones stay, and an all-blank field gives "".
std::string trimmed(std::span<const uint8_t> bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
    --end;
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// Bytes `offset` to `offset + size` of `bytes`, cut to those that exist.
std::span<uint8_t> cut(std::span<uint8_t> bytes, std::size_t offset, std::size_t size) {
  // An offset past the end gives nothing, and the size is clipped: 100 bytes with offset 80 and
  // size 40 give bytes 80 to 99.
  if (offset >= bytes.size())
    return {};
  return bytes.subspan(offset, std::min(size, bytes.size() - offset));
}

// The stored panel's first list field, when the panel has one.
const StoredPanel::ListField* first_list(const Panel& panel) {
  // A panel loaded without a layout has no list.
  if (!panel.layout || panel.layout->lists.empty())
    return nullptr;
  return &panel.layout->lists.front();
}

} // namespace

WindowRequest read_window(std::span<uint8_t> block) {
  using namespace window_definition;
  GuiBlockView v(block);
  WindowRequest w;
  std::string_view panel = v.characters(kPanelNameCharacter, kNameSize);
  // Only an all-NUL name means the main window; a name of spaces is kept as given.
  if (panel.find_first_not_of('\0') != std::string_view::npos)
    w.panel = std::string(panel);
  w.title = trimmed(cut(v.variable_part(), 0, kVariableSize));
  // Negative sizes become 0, which means "not given".
  w.columns = std::max<int>(0, v.number(kColumnsNumber));
  w.rows = std::max<int>(0, v.number(kRowsNumber));
  return w;
}

std::vector<std::string> stored_list_lines(const Panel& panel) {
  std::vector<std::string> lines;
  const StoredPanel::ListField* list = first_list(panel);
  if (list == nullptr || list->width <= 0)
    return lines;
  auto field = panel.fields.find(static_cast<int16_t>(list->number));
  if (field == panel.fields.end())
    return lines;
  std::span<const uint8_t> value = field->second.value();
  std::size_t width = static_cast<std::size_t>(list->width);
  // Only whole lines: a 25-byte value at width 10 gives two lines and drops the last 5 bytes.
  for (std::size_t at = 0; at + width <= value.size(); at += width)
    lines.emplace_back(value.begin() + static_cast<std::ptrdiff_t>(at),
                       value.begin() + static_cast<std::ptrdiff_t>(at + width));
  return lines;
}

std::optional<int16_t> stored_ok_key(const StoredPanel& layout) {
  // The first button named ICON-OK wins if several share the name.
  for (const StoredPanel::Button& b : layout.buttons)
    if (b.name == kOkButtonName)
      return static_cast<int16_t>(b.key);
  return std::nullopt;
}

ConverseRequest read_converse(std::span<uint8_t> block, PanelStore& panels) {
  using namespace converse;
  GuiBlockView v(block);
  ConverseRequest c;
  c.block = block;
  c.panel = std::string(v.characters(kPanelNameCharacter, 8));
  // Show-only when that character is 'n'; any other value means the converse waits.
  c.show_only = v.character(kConverseShowOnlyCharacter) == 'n';
  const Panel* panel = panels.find(c.panel);
  const StoredPanel::ListField* list = panel != nullptr ? first_list(*panel) : nullptr;
  // Without a stored panel or list field, has_list stays false and lines, list_value and ok_key
  // stay empty.
  if (list == nullptr)
    return c;
  c.has_list = true;
  c.lines = stored_list_lines(*panel);
  c.ok_key = stored_ok_key(*panel->layout);
  // A negative width counts as 0.
  std::size_t width = static_cast<std::size_t>(std::max(0, list->width));
  std::span<uint8_t> variable = v.variable_part();
  // list_value stays empty unless the whole width fits after the offset, which select_list_line
  // then reports as false.
  if (variable.size() >= kListValueOffset + width)
    c.list_value = variable.subspan(kListValueOffset, width);
  return c;
}

void give_key(const ConverseRequest& request, int16_t key) {
  GuiBlockView(request.block).set_number(converse::kKeyCodeNumber, key);
}

bool select_list_line(const ConverseRequest& request, std::string_view line) {
  if (request.list_value.empty())
    return false;
  // Copies at most the value's width; bytes past a shorter line keep what the block held.
  std::memcpy(request.list_value.data(), line.data(),
              std::min(request.list_value.size(), line.size()));
  return true;
}

std::optional<std::size_t> selected_list_line(const ConverseRequest& request) {
  std::string_view value(reinterpret_cast<const char*>(request.list_value.data()),
                         request.list_value.size());
  // Compares the full-width value with each line and gives the index of the first equal one.
  auto found = std::find(request.lines.begin(), request.lines.end(), value);
  if (found == request.lines.end())
    return std::nullopt;
  return static_cast<std::size_t>(found - request.lines.begin());
}

MessageBoxRequest read_message(std::span<uint8_t> block) {
  using namespace message_block_layout;
  GuiBlockView v(block);
  MessageBoxRequest m;
  m.block = block;
  std::span<uint8_t> variable = v.variable_part();
  m.title = trimmed(cut(variable, 0, kTitleWidth));
  m.text = trimmed(cut(variable, kTitleWidth, kTextWidth));
  m.question = v.character(kKindLetter) == kQuestionMark;
  // Any letter other than 'n' makes 'y' the answer offered first.
  m.default_answer = v.character(kFirstAnswerLetter) == 'n' ? 'n' : 'y';
  return m;
}

std::optional<char> message_answer(bool question, MessageEnd end) {
  if (!question)
    return std::nullopt;
  // kGone answers 'y' so the installer ends its questioning; the return after the switch covers
  // values not listed.
  switch (end) {
  case MessageEnd::kYes:
  case MessageEnd::kGone:
    return 'y';
  case MessageEnd::kNo:
    return 'n';
  case MessageEnd::kDismissed:
    return std::nullopt;
  }
  return std::nullopt;
}

void end_message(const MessageBoxRequest& request, MessageEnd end) {
  // A plain message, or a dismissed question, leaves letter 4 untouched.
  if (std::optional<char> letter = message_answer(request.question, end))
    set_message_answer(request, *letter);
}

void set_message_answer(const MessageBoxRequest& request, char letter) {
  GuiBlockView(request.block).set_character(message_block_layout::kAnswerLetter, letter);
}

} // namespace qov
