// The GUI library's requests that a back end answers by drawing or by asking
// a person: a window to open (code 0), a converse (code 19) and a message
// (code 48). Each block is decoded here once, by the layouts of
// ui/gui_layouts.h and what the panel store holds, and the answers are
// written back here, so that the answer file, the terminal and Win32 share
// one reading of every block and only ask and draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/panel_store.h"
#include "platform/gui/stored_panel.h"
#include "ui/gui_layouts.h"

namespace qov {

// A window definition (code 0).
struct WindowRequest {
  std::string panel; // the stored panel it shows (8 characters); empty: the main window
  std::string title; // Windows-1252, trailing spaces and NULs removed
  // The size the definition gives, in columns and rows; 0 when not given.
  int columns = 0, rows = 0;
};

// The main window's size when its definition gives none: the installer's.
inline constexpr int kMainWindowColumns =
    window_definition::kMainNumbers[window_definition::kColumnsNumber -
                                    window_definition::kMainFirstNumber];
inline constexpr int kMainWindowRows =
    window_definition::kMainNumbers[window_definition::kRowsNumber -
                                    window_definition::kMainFirstNumber];

WindowRequest read_window(std::span<uint8_t> block);

// A converse (code 19). The list belongs to a stored panel with a list
// field: its lines are the field's value cut every `width` characters (the
// width the loaded panel gives), the block carries the selected line after
// the panel's two leading sub-items, and Enter on the list presses the
// panel's button "ICON-OK".
struct ConverseRequest {
  std::string panel;      // 8 characters
  bool show_only = false; // show the panel and return at once with key 0
  bool has_list = false;
  std::vector<std::string> lines; // Windows-1252, `width` characters each
  // The selected line in the block, `width` bytes; empty when the block has
  // no room for it.
  std::span<uint8_t> list_value;
  std::optional<int16_t> ok_key; // the key of "ICON-OK", when the panel has one
  std::span<uint8_t> block;
};

// The name of the button Enter on a stored panel's list presses.
inline constexpr std::string_view kOkButtonName = "ICON-OK";

ConverseRequest read_converse(std::span<uint8_t> block, PanelStore& panels);
// The lines of the panel's first list field, as read_converse gives them;
// none when the panel has no stored list.
std::vector<std::string> stored_list_lines(const Panel& panel);
// The key of the panel's "ICON-OK" button.
std::optional<int16_t> stored_ok_key(const StoredPanel& layout);

// Ends the converse with `key` in number 1.
void give_key(const ConverseRequest& request, int16_t key);
// Writes `line` (cut to the value's width) as the list's value; false when
// the block has no room for a value.
bool select_list_line(const ConverseRequest& request, std::string_view line);
// The first line of the list equal to the value the block carries.
std::optional<std::size_t> selected_list_line(const ConverseRequest& request);

// A message or question (code 48). Letters 1 to 3 mean, to the library:
// "q" in letter 1 makes a question, and "n" in letter 2 makes "n" the
// answer offered first.
struct MessageBoxRequest {
  std::string title, text; // Windows-1252, trailing spaces and NULs removed
  bool question = false;
  char default_answer = 'y'; // 'y' or 'n'
  std::span<uint8_t> block;
};

MessageBoxRequest read_message(std::span<uint8_t> block);

// How a message box ended.
enum class MessageEnd {
  kYes,       // "Sim", or the "OK" of a plain message
  kNo,        // "Não"
  kDismissed, // Esc, or the box itself closed: no answer
  kGone,      // the front end closing or gone: nobody is left to answer
};

// The one rule for what a message answers in letter 4: a question gets "y"
// or "n" as chosen, nothing when dismissed, and "y" when nobody is left to
// answer, the answer that ends the installer's questioning so that it winds
// down on its own. A plain message gets nothing.
std::optional<char> message_answer(bool question, MessageEnd end);
void end_message(const MessageBoxRequest& request, MessageEnd end);
// Sets letter 4 as given, for the answer file, whose "answer y" and "answer
// n" set it on any message.
void set_message_answer(const MessageBoxRequest& request, char letter);

} // namespace qov
