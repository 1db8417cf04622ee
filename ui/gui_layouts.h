// The layouts of the GUI library's blocks that the installer fills: the
// header lengths of each block, and which numbers and characters the
// installer sets. Numbers and characters count from 1 within their part, and
// header entries from 1, as GuiBlockView counts them. Values whose meaning
// belongs to the library are named by where they go and passed unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ui/gui_block.h"

namespace qov {

// The sum of header entries first..last (each at least 0): where a sub-item
// of the variable part starts.
template <std::size_t N>
constexpr std::size_t sum_of_entries(const std::array<int16_t, N>& header, std::size_t first,
                                     std::size_t last) {
  std::size_t sum = 0;
  for (std::size_t entry = first; entry <= last && entry <= N; ++entry)
    sum += header[entry - 1] < 0 ? 0 : static_cast<std::size_t>(header[entry - 1]);
  return sum;
}

// A window definition (codes 0 and 34): 19 numbers, 38 characters and a
// 100-character title.
namespace window_definition {

inline constexpr std::array<int16_t, 5> kHeader = {10, 38, 38, 100, 100};
inline constexpr std::size_t kVariableSize = 100;
static_assert(kHeader[0] == 2 * kHeader.size() && kHeader[1] == 2 * 19 &&
              kHeader[3] == kVariableSize);

// Characters 1 to 8: the window's name. Characters 9 to 16: the stored
// panel the window shows.
inline constexpr std::size_t kWindowNameCharacter = 1;
inline constexpr std::size_t kPanelNameCharacter = 9;
inline constexpr std::size_t kNameSize = 8;
static_assert(kWindowNameCharacter + kNameSize == kPanelNameCharacter);

// The main window's values for the library.
inline constexpr std::size_t kMainFirstNumber = 5;
inline constexpr std::array<int16_t, 4> kMainNumbers = {84, 34, 6, 40}; // numbers 5 to 8
// Numbers 5 and 6: the window's width in columns and height in rows.
inline constexpr std::size_t kColumnsNumber = 5;
inline constexpr std::size_t kRowsNumber = 6;
static_assert(kColumnsNumber == kMainFirstNumber && kRowsNumber == kColumnsNumber + 1);
inline constexpr std::size_t kMainFlagNumber = 13;
inline constexpr int16_t kMainFlag = 1;
inline constexpr std::size_t kMainStyleCharacter = 26;
inline constexpr char kMainStyle = 'd';
static_assert(kMainFirstNumber + kMainNumbers.size() <= kMainFlagNumber &&
              kMainStyleCharacter > kPanelNameCharacter + kNameSize - 1);

} // namespace window_definition

// The panel definition of "PANEL001" (code 5): 24 numbers, 76 characters and
// 551 bytes in eight sub-items (entries 5 to 12), the fourth the key list.
namespace panel_definition {

inline constexpr std::array<int16_t, 15> kHeader = {30, 48,  76, 551, 80, 100, 50, 40,
                                                    0,  200, 1,  80,  0,  -1,  40};
inline constexpr std::size_t kVariableSize = 551;
static_assert(kHeader[0] == 2 * kHeader.size() && kHeader[1] == 2 * 24 &&
              kHeader[3] == kVariableSize && sum_of_entries(kHeader, 5, 12) == kVariableSize);

inline constexpr std::size_t kKeyListEntry = 8;
inline constexpr std::size_t kKeyListOffset = sum_of_entries(kHeader, 5, kKeyListEntry - 1);
inline constexpr std::size_t kKeyListSize = kHeader[kKeyListEntry - 1];
inline constexpr std::size_t kKeyListNumbers = kKeyListSize / 2;
static_assert(kKeyListOffset == 230 && kKeyListNumbers == 20);

// Numbers 1 and 2, the panel's size for the library; characters 1 to 8 the
// panel's name.
inline constexpr std::size_t kWidthNumber = 1;
inline constexpr std::size_t kHeightNumber = 2;
inline constexpr int16_t kWidth = 80;
inline constexpr int16_t kHeight = 30;
inline constexpr std::size_t kNameCharacter = 1;

} // namespace panel_definition

// A field definition (codes 7 and 8): 26 numbers, 74 characters, then the
// sub-items of the variable part whose lengths entries 5 to 7 and 9 to 11
// give: name, picture, value, (entry 8 lies outside the variable part), kind
// and two more. Entry 4 is the variable part's length.
namespace field_definition {

inline constexpr std::size_t kVariableLengthEntry = 4;
inline constexpr std::size_t kNameEntry = 5;
inline constexpr std::size_t kPictureEntry = 6;
inline constexpr std::size_t kValueEntry = 7;
inline constexpr std::size_t kOutsideEntry = 8;
inline constexpr std::size_t kFirstFollowingEntry = 9; // the kind
inline constexpr std::size_t kLastFollowingEntry = 11;
// Entries 5 to 13, set to 0 when a definition is read back, so that the
// library fills them in.
inline constexpr std::size_t kLastSubItemEntry = 13;

// A screen item's field: the variable part is the value alone, the item's
// 20-character picture field.
inline constexpr std::array<int16_t, 15> kPictureHeader = {30, 52, 74, 20, 0, 0,  20, 0,
                                                           0,  0,  0,  0,  0, -1, 44};
static_assert(kPictureHeader[0] == 2 * kPictureHeader.size() && kPictureHeader[1] == 2 * 26 &&
              kPictureHeader[kValueEntry - 1] == kPictureHeader[kVariableLengthEntry - 1] &&
              sum_of_entries(kPictureHeader, kNameEntry, kPictureEntry) == 0);

// The room of the installer's field definition: a read-back declares it in
// entry 4, and the update list is handed over in it.
inline constexpr int16_t kVariableRoom = 9999;

// The header a stored panel's list field starts with: the sub-items name
// (8), picture (10), value (the field's width), kind (8).
inline constexpr std::size_t kListNameSize = 8;
inline constexpr std::size_t kListPictureSize = 10;
inline constexpr std::size_t kListKindSize = 8;
constexpr std::array<int16_t, 15> list_field_header(int16_t width) {
  constexpr auto kName = static_cast<int16_t>(kListNameSize);
  constexpr auto kPicture = static_cast<int16_t>(kListPictureSize);
  constexpr auto kKind = static_cast<int16_t>(kListKindSize);
  auto variable = static_cast<int16_t>(kName + kPicture + width + kKind);
  return {30, 52, 74, variable, kName, kPicture, width, 0, kKind, 0, 0, 0, 0, -1, 44};
}
static_assert(sum_of_entries(list_field_header(57), kNameEntry, kLastSubItemEntry) ==
              static_cast<std::size_t>(list_field_header(57)[kVariableLengthEntry - 1]));

// Numbers a screen item's field sets.
inline constexpr std::size_t kFieldNumber = 1;
inline constexpr std::size_t kRowNumber = 6;
inline constexpr std::size_t kColumnNumber = 7;
inline constexpr std::size_t kButtonCodeNumber = 18;

// Characters a screen item's field sets, for the library.
struct FixedCharacter {
  std::size_t position;
  char value;
};
inline constexpr std::array<FixedCharacter, 5> kItemCharacters = {
    {{32, 'y'}, {58, 's'}, {62, 'i'}, {70, 'i'}, {74, '\x05'}}};
// "w" for a button, NUL for a plain picture.
inline constexpr std::size_t kButtonCharacter = 66;
inline constexpr char kButtonMark = 'w';
static_assert(2 * kButtonCodeNumber <= static_cast<std::size_t>(kPictureHeader[1]) &&
              kItemCharacters.back().position <= static_cast<std::size_t>(kPictureHeader[2]) &&
              kButtonCharacter <= static_cast<std::size_t>(kPictureHeader[2]));

} // namespace field_definition

// A converse block (code 19): 20 numbers, 106 characters, then the variable
// part of the panel's fields.
namespace converse {

// "PANEL001": 8 variable bytes in two sub-items, no field of its own.
inline constexpr std::array<int16_t, 10> kPanelHeader = {20, 40, 106, 6, 2, 0, 0, 0, 0, 0};
inline constexpr std::size_t kPanelVariableSize = sum_of_entries(kPanelHeader, 4, 10);
static_assert(kPanelHeader[0] == 2 * kPanelHeader.size() && kPanelHeader[1] == 2 * 20 &&
              kPanelVariableSize == 8);

// A stored panel with one list field: the field's value (`value_size`
// bytes) between two sub-items of 6 and 2 bytes and two of 4.
constexpr std::array<int16_t, 10> list_panel_header(int16_t value_size) {
  return {20, 40, 106, 6, 2, value_size, 4, 4, 0, 0};
}
constexpr std::size_t list_panel_variable_size(int16_t value_size) {
  return sum_of_entries(list_panel_header(value_size), 4, 10);
}
// The byte of the variable part (from 0) that holds "x" for the first
// converse of an opening of the panel: the first of the second sub-item.
inline constexpr std::size_t kFirstConverseOffset = sum_of_entries(list_panel_header(0), 4, 4);
// Where the list field's value starts in the variable part.
inline constexpr std::size_t kListValueOffset = sum_of_entries(list_panel_header(0), 4, 5);
static_assert(kFirstConverseOffset == 6 && kListValueOffset == 8);

inline constexpr std::size_t kKeyCodeNumber = 1;
inline constexpr std::size_t kPanelNameCharacter = 1;

} // namespace converse

// The message block (code 48): one number, four letters, then a title and a
// text in two sub-items.
namespace message_block_layout {

inline constexpr std::size_t kTitleWidth = 60;
inline constexpr std::size_t kTextWidth = 180;
inline constexpr std::array<int16_t, 6> kHeader = {12, 2, 4, 240, kTitleWidth, kTextWidth};
inline constexpr std::size_t kVariableSize = kTitleWidth + kTextWidth;
static_assert(kHeader[0] == 2 * kHeader.size() &&
              sum_of_entries(kHeader, 5, 6) == static_cast<std::size_t>(kHeader[3]));

inline constexpr std::size_t kMessageNumber = 1;
// Letters 1 to 3 are the caller's; letter 4 receives the answer.
inline constexpr std::size_t kCallerLetters = 3;
inline constexpr std::size_t kAnswerLetter = 4;
static_assert(kAnswerLetter == kCallerLetters + 1 &&
              kAnswerLetter == static_cast<std::size_t>(kHeader[2]));

} // namespace message_block_layout

// Sets up the field definition `v` to read field `number` back with code 8:
// parts NUL, the room of kVariableRoom bytes in entry 4, entries 5 to 13 left
// for the library to fill, number 1 the field's number.
void prepare_field_read_back(GuiBlockView v, int16_t number);

// Replaces the value sub-item of the field definition `v` (as read back) by
// `value`, keeping the sub-items that follow it (at most `kept_limit`
// bytes), and sets entries 7 and 4 to the new lengths. Nothing is written
// past the block's variable part: a value that does not fit is cut.
void replace_field_value(GuiBlockView v, std::span<const uint8_t> value,
                         std::size_t kept_limit = 1000);

} // namespace qov
