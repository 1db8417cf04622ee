/*
 * Reads and writes the GUI library's parameter blocks in place. Every offset comes from the header
 * at run time: entry 1 places the numeric part, entries 2 and 3 size the numeric and character
 * parts, and whatever follows is the variable part. Each accessor finds its part this way and then
 * bounds-checks against that part, so a bad length yields 0 or an empty span instead of a read
 * past the end. GuiBlock allocates a zeroed buffer sized from its header and writes the entries.
 */
#include "ui/gui_block.h"

#include <algorithm>
#include <cstring>

namespace qov {

// Low byte first, so the bytes 0x34, 0x12 read as 0x1234. Returns 0 when both bytes do not fit.
int16_t get_le16(std::span<const uint8_t> bytes, std::size_t offset) {
  if (offset + 2 > bytes.size())
    return 0;
  return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Writes nothing when the two bytes would not fit.
void put_le16(std::span<uint8_t> bytes, std::size_t offset, int16_t value) {
  if (offset + 2 > bytes.size())
    return;
  auto v = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(v & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
}

namespace {
// Negative header entries count as length 0, so a bad entry cannot make an offset wrap.
std::size_t non_negative(int16_t v) {
  return v < 0 ? 0 : static_cast<std::size_t>(v);
}
} // namespace

// Entry 1, at byte 2, is the header's size in bytes; an entry of 10 gives 5 entries.
std::size_t GuiBlockView::header_count() const {
  return non_negative(get_le16(bytes_, 2)) / 2;
}

int16_t GuiBlockView::header(std::size_t entry) const {
  if (entry < 1 || entry > header_count())
    return 0;
  return get_le16(bytes_, 2 + 2 * (entry - 1));
}

// Entry 1 may always be written, even when the count currently reads 0, so the header size can be
// set first. Other entries must lie within that count.
void GuiBlockView::set_header(std::size_t entry, int16_t value) {
  if (entry < 1 || (entry > 1 && entry > header_count()))
    return;
  put_le16(bytes_, 2 + 2 * (entry - 1), value);
}

// The parts follow one another. For the header {10, 38, 38, ...}, the numeric part starts at 12,
// the character part at 50 and the variable part at 88.
std::size_t GuiBlockView::numeric_offset() const {
  return 2 + non_negative(header(1));
}
std::size_t GuiBlockView::character_offset() const {
  return numeric_offset() + non_negative(header(2));
}
std::size_t GuiBlockView::variable_offset() const {
  return character_offset() + non_negative(header(3));
}

// Returns an empty span past the end, and cuts the size to the bytes that remain.
std::span<uint8_t> GuiBlockView::part(std::size_t offset, std::size_t size) const {
  if (offset >= bytes_.size())
    return {};
  return bytes_.subspan(offset, std::min(size, bytes_.size() - offset));
}

std::span<uint8_t> GuiBlockView::numeric_part() const {
  return part(numeric_offset(), non_negative(header(2)));
}
std::span<uint8_t> GuiBlockView::character_part() const {
  return part(character_offset(), non_negative(header(3)));
}
std::span<uint8_t> GuiBlockView::variable_part() const {
  std::size_t offset = variable_offset();
  return part(offset, bytes_.size() > offset ? bytes_.size() - offset : 0);
}

// Bounds are checked against the numeric part, so number n must lie inside it and not just inside
// the block.
int16_t GuiBlockView::number(std::size_t n) const {
  if (n < 1)
    return 0;
  return get_le16(numeric_part(), 2 * (n - 1));
}

void GuiBlockView::set_number(std::size_t n, int16_t value) {
  if (n < 1)
    return;
  put_le16(numeric_part(), 2 * (n - 1), value);
}

char GuiBlockView::character(std::size_t n) const {
  auto chars = character_part();
  if (n < 1 || n > chars.size())
    return '\0';
  return static_cast<char>(chars[n - 1]);
}

void GuiBlockView::set_character(std::size_t n, char value) {
  auto chars = character_part();
  if (n < 1 || n > chars.size())
    return;
  chars[n - 1] = static_cast<uint8_t>(value);
}

void GuiBlockView::set_characters(std::size_t first, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    set_character(first + i, text[i]);
}

// The count is cut at the end of the character part.
std::string_view GuiBlockView::characters(std::size_t first, std::size_t count) const {
  auto chars = character_part();
  if (first < 1 || first > chars.size())
    return {};
  count = std::min(count, chars.size() - (first - 1));
  return {reinterpret_cast<const char*>(chars.data()) + first - 1, count};
}

// The return code and the header stay intact, so the part offsets do not change.
void GuiBlockView::clear_parts() {
  std::size_t offset = std::min(numeric_offset(), bytes_.size());
  std::fill(bytes_.begin() + offset, bytes_.end(), 0);
}

GuiBlock::GuiBlock(std::initializer_list<int16_t> header, std::size_t variable_room)
    : GuiBlock(std::span<const int16_t>(header.begin(), header.size()), variable_room) {}

// Header {10, 38, 38, 100, 100} with 100 bytes of room: fixed_size_ = 2 + 10 + 38 + 38 = 88,
// giving a zeroed buffer of 188 bytes.
GuiBlock::GuiBlock(std::span<const int16_t> header, std::size_t variable_room) {
  std::vector<int16_t> entries(header.begin(), header.end());
  std::size_t header_bytes = 2 * entries.size();
  std::size_t numeric = entries.size() > 1 ? non_negative(entries[1]) : 0;
  std::size_t characters = entries.size() > 2 ? non_negative(entries[2]) : 0;
  fixed_size_ = 2 + header_bytes + numeric + characters;
  bytes_.assign(fixed_size_ + variable_room, 0);
  for (std::size_t i = 0; i < entries.size(); ++i)
    put_le16(bytes_, 2 + 2 * i, entries[i]);
}

// Never longer than the buffer, whatever length is asked for.
std::span<uint8_t> GuiBlock::bytes_with_variable(std::size_t variable_length) {
  return std::span<uint8_t>(bytes_).first(std::min(bytes_.size(), fixed_size_ + variable_length));
}

} // namespace qov
