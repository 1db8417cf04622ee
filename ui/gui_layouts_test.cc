#include "ui/gui_layouts.h"

#include <string>

#include <gtest/gtest.h>

namespace qov {
namespace {

using namespace field_definition;

std::span<const uint8_t> bytes_of(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string variable_text(GuiBlockView v) {
  std::span<uint8_t> part = v.variable_part();
  std::size_t length = static_cast<std::size_t>(v.header(kVariableLengthEntry));
  return std::string(reinterpret_cast<const char*>(part.data()), std::min(length, part.size()));
}

// A list field of width 5 as the library hands it back, in a block with
// `room` variable bytes.
GuiBlock read_back_list_field(std::size_t room) {
  GuiBlock block(list_field_header(5), room);
  std::string variable = "DIR     X(5)      aaaaaLISTBOX ";
  std::copy(variable.begin(), variable.end(), block.view().variable_part().begin());
  return block;
}

TEST(GuiLayoutsTest, ReplaceFieldValueKeepsTheSubItemsAroundTheValue) {
  struct Case {
    const char* what;
    std::size_t room;
    std::string value;
    std::size_t kept_limit;
    std::string variable; // the variable part afterwards, as entry 4 declares it
    int16_t value_length;
  };
  const Case cases[] = {
      {"longer value", 100, "0123456789", 1000, "DIR     X(5)      0123456789LISTBOX ", 10},
      {"shorter value", 100, "xy", 1000, "DIR     X(5)      xyLISTBOX ", 2},
      {"empty value", 100, "", 1000, "DIR     X(5)      LISTBOX ", 0},
      {"value cut at the room, the kind kept", 40, std::string(20, 'v'), 1000,
       "DIR     X(5)      " + std::string(14, 'v') + "LISTBOX ", 14},
      // Entry 4 changes by the value's difference alone: the sub-item bytes
      // past the limit are not carried over.
      {"kept bytes limited", 100, "0123456789", 3,
       "DIR     X(5)      0123456789LIS" + std::string(5, '\0'), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuiBlock block = read_back_list_field(c.room);
    replace_field_value(block.view(), bytes_of(c.value), c.kept_limit);
    GuiBlockView v = block.view();
    EXPECT_EQ(v.header(kValueEntry), c.value_length);
    EXPECT_EQ(static_cast<std::size_t>(v.header(kVariableLengthEntry)), c.variable.size());
    EXPECT_EQ(variable_text(v), c.variable);
  }
}

TEST(GuiLayoutsTest, ReplaceFieldValueStaysInsideABlockWithBadLengths) {
  // Entries that claim more than the block holds: nothing is written past
  // the variable part, and entry 4 never exceeds it.
  GuiBlock block(list_field_header(5), 12);
  GuiBlockView v = block.view();
  v.set_header(kNameEntry, 30000);
  v.set_header(kValueEntry, -4);
  v.set_header(kFirstFollowingEntry, 30000);
  replace_field_value(v, bytes_of("0123456789"));
  EXPECT_EQ(v.header(kValueEntry), 0);
  EXPECT_LE(v.header(kVariableLengthEntry), 12);
  EXPECT_GE(v.header(kVariableLengthEntry), 0);
}

TEST(GuiLayoutsTest, ReadBackLeavesTheSubItemsToTheLibrary) {
  GuiBlock block(kPictureHeader, kVariableRoom);
  GuiBlockView v = block.view();
  v.set_number(kRowNumber, 7);
  v.set_character(kButtonCharacter, kButtonMark);
  prepare_field_read_back(v, 3);
  EXPECT_EQ(v.header(kVariableLengthEntry), kVariableRoom);
  for (std::size_t entry = kNameEntry; entry <= kLastSubItemEntry; ++entry)
    EXPECT_EQ(v.header(entry), 0) << "entry " << entry;
  EXPECT_EQ(v.header(14), kPictureHeader[13]);
  EXPECT_EQ(v.number(kFieldNumber), 3);
  EXPECT_EQ(v.number(kRowNumber), 0);
  EXPECT_EQ(v.character(kButtonCharacter), '\0');
}

} // namespace
} // namespace qov
