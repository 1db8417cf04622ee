/*
 * Fills field-definition blocks for the GUI library. One routine prepares a block so the library
 * can write a field's definition back into it. The other splices a new value into a block the
 * library has returned, keeping the sub-items that follow the value. Both work through
 * GuiBlockView, so every write stays inside the block.
 */
#include "ui/gui_layouts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qov {
namespace {

std::size_t length(int16_t entry) {
  return entry < 0 ? 0 : static_cast<std::size_t>(entry);
}

} // namespace

// Entries 1 to 3 are left alone, so clear_parts clears the same parts as before. The field number
// is set last so that clearing does not erase it.
void prepare_field_read_back(GuiBlockView v, int16_t number) {
  using namespace field_definition;
  v.set_header(kVariableLengthEntry, kVariableRoom);
  for (std::size_t entry = kNameEntry; entry <= kLastSubItemEntry; ++entry)
    v.set_header(entry, 0);
  v.clear_parts();
  v.set_number(kFieldNumber, number);
}

// In the test's list field, name 8 plus picture 10 gives offset 18, and the old value is 5 bytes
// with 8 bytes of kind after it. A 10-byte value moves the kind to 28 and raises entry 4 from 31
// to 36.
void replace_field_value(GuiBlockView v, std::span<const uint8_t> value, std::size_t kept_limit) {
  using namespace field_definition;
  std::span<uint8_t> room = v.variable_part();
  std::size_t offset =
      std::min(length(v.header(kNameEntry)) + length(v.header(kPictureEntry)), room.size());
  std::size_t old_length = std::min(length(v.header(kValueEntry)), room.size() - offset);
  std::size_t following = 0;
  for (std::size_t entry = kFirstFollowingEntry; entry <= kLastFollowingEntry; ++entry)
    following += length(v.header(entry));
  // The kept sub-items are copied out first because the new value may overwrite them in place.
  std::size_t keep = std::min({following, kept_limit, room.size() - offset - old_length});
  auto kept_begin = room.begin() + static_cast<std::ptrdiff_t>(offset + old_length);
  std::vector<uint8_t> kept(kept_begin, kept_begin + static_cast<std::ptrdiff_t>(keep));

  // The value is cut so that it and the kept bytes fit: with 40 bytes of room, 40 − 18 − 8 = 14
  // value bytes.
  std::size_t new_length = std::min(value.size(), room.size() - offset - kept.size());
  if (new_length > 0)
    std::memcpy(room.data() + offset, value.data(), new_length);
  std::copy(kept.begin(), kept.end(),
            room.begin() + static_cast<std::ptrdiff_t>(offset + new_length));

  // Entry 4 changes only by the value's difference and is clamped to the room, so bad entries
  // cannot drive it negative or past the block.
  long variable = static_cast<long>(v.header(kVariableLengthEntry)) -
                  static_cast<long>(old_length) + static_cast<long>(new_length);
  v.set_header(kValueEntry, static_cast<int16_t>(new_length));
  v.set_header(kVariableLengthEntry,
               static_cast<int16_t>(std::clamp<long>(variable, 0, static_cast<long>(room.size()))));
}

} // namespace qov
