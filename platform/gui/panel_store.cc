/*
 * Keeps the GUI library's state between calls: a stack of open windows, the current panel's name,
 * and panels by name with their key lists, field definitions and any stored definition. handle
 * sends each state-keeping code to one private method and writes that method's result into the
 * block's first two bytes; other codes come back false with the block untouched. Most calls that
 * name, open or load a panel make it current, and set_field and get_field act on whichever panel
 * is current, so a field set before any panel is named lands on the panel whose name is empty.
 */
#include "platform/gui/panel_store.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/gui_requests.h"
#include "ui/gui_block.h"
#include "ui/gui_layouts.h"
#include "ui/gui_library.h"

namespace qov {
namespace {

// Clamps a header entry used as a length or offset to zero when negative, so a negative entry
// counts as an empty sub-item.
std::size_t non_negative(int16_t v) {
  return v < 0 ? 0 : static_cast<std::size_t>(v);
}

// Reads the 8-character panel name starting at offset; positions past the block stay NUL, so a
// short block gives a name padded with NULs rather than a shorter string.
std::string name_at(std::span<const uint8_t> bytes, std::size_t offset) {
  std::string name(8, '\0');
  for (std::size_t i = 0; i < 8 && offset + i < bytes.size(); ++i)
    name[i] = static_cast<char>(bytes[offset + i]);
  return name;
}

} // namespace

// Header entries are numbered from 1; an entry the header does not have reads as 0, which makes an
// absent sub-item length an empty one.
int16_t FieldDefinition::entry(std::size_t n) const {
  return n >= 1 && n <= header.size() ? header[n - 1] : 0;
}

int16_t FieldDefinition::number(std::size_t n) const {
  return n >= 1 ? get_le16(numeric, 2 * (n - 1)) : 0;
}

// Characters are numbered from 1; any position past the character part reads as NUL.
char FieldDefinition::character(std::size_t n) const {
  return n >= 1 && n <= characters.size() ? static_cast<char>(characters[n - 1]) : '\0';
}

// The value starts after the first two sub-items and is as long as entry 7, cut at the end of the
// variable part. With entries 5, 6, 7 of 8, 10, 10 and the variable part "DIR     X(5)
// aaaaabbbbbLISTBOX ", it is bytes 18 to 27, "aaaaabbbbb".
std::span<const uint8_t> FieldDefinition::value() const {
  std::size_t offset = non_negative(entry(5)) + non_negative(entry(6));
  if (offset >= variable.size())
    return {};
  return std::span<const uint8_t>(variable).subspan(
      offset, std::min(non_negative(entry(7)), variable.size() - offset));
}

std::optional<FieldDefinition> parse_field_definition(std::span<const uint8_t> block) {
  if (block.size() < 4)
    return std::nullopt;
  // Entry 1 is the header's own length in bytes, read just after the two-byte return code.
  int16_t declared_header = get_le16(block, 2);
  // At least 8 bytes, so entries 1 to 4 that size the parts exist; even, so the header is whole
  // entries; and all of it inside the block.
  if (declared_header < 8 || declared_header % 2 != 0 ||
      2 + static_cast<std::size_t>(declared_header) > block.size())
    return std::nullopt;
  std::size_t header_bytes = static_cast<std::size_t>(declared_header);
  FieldDefinition def;
  for (std::size_t i = 0; i < header_bytes / 2; ++i)
    def.header.push_back(get_le16(block, 2 + 2 * i));
  // The three part lengths may not be negative, and the variable part may not be longer than
  // kMaxVariableLength.
  if (def.entry(2) < 0 || def.entry(3) < 0 || def.entry(4) < 0 || def.entry(4) > kMaxVariableLength)
    return std::nullopt;
  std::size_t numeric = non_negative(def.entry(2));
  std::size_t characters = non_negative(def.entry(3));
  std::size_t variable = non_negative(def.entry(4));
  std::size_t offset = 2 + header_bytes;
  // Every declared byte must be there: a definition longer than the block
  // it came in is refused, not cut.
  if (offset + numeric + characters + variable > block.size())
    return std::nullopt;
  // The sub-items (entries 5 to 7 and 9 to 11) lie inside the variable part.
  std::size_t sub_items = 0;
  for (std::size_t entry : {5, 6, 7, 9, 10, 11}) {
    if (def.entry(entry) < 0)
      return std::nullopt;
    sub_items += non_negative(def.entry(entry));
  }
  // The six sub-items together may not be longer than the variable part, so each sub-item found by
  // adding earlier lengths starts inside it.
  if (sub_items > variable)
    return std::nullopt;
  // The parts follow the header in order, numeric, characters, variable, and each is copied out,
  // so the stored definition does not depend on the caller's block afterwards.
  def.numeric.assign(block.begin() + offset, block.begin() + offset + numeric);
  offset += numeric;
  def.characters.assign(block.begin() + offset, block.begin() + offset + characters);
  offset += characters;
  def.variable.assign(block.begin() + offset, block.begin() + offset + variable);
  return def;
}

Panel* PanelStore::find(const std::string& name) {
  auto it = panels_.find(name);
  return it == panels_.end() ? nullptr : &it->second;
}

Panel* PanelStore::current() {
  return find(current_);
}

bool PanelStore::handle(int16_t code, std::span<uint8_t> block) {
  int16_t rc;
  switch (code) {
  case kGuiOpenWindow:
    rc = open_window(block);
    break;
  case kGuiCloseWindow:
    rc = close_window();
    break;
  case kGuiClearPanel:
    rc = clear_panel(block);
    break;
  case kGuiDefinePanel:
    rc = define_panel(block);
    break;
  case kGuiSetField:
    rc = set_field(block);
    break;
  case kGuiGetField:
    rc = get_field(block);
    break;
  case kGuiLoadStoredPanel:
    rc = load_stored(block);
    break;
  default:
    return false;
  }
  // Only handled codes reach this point, so only they get a return code; a refused call gets its
  // error code here and nothing else.
  put_le16(block, 0, rc);
  return true;
}

// The window's panel is pushed even when empty, as for the main window, so each close pops the
// entry its open pushed; only a named panel becomes current.
int16_t PanelStore::open_window(std::span<uint8_t> block) {
  std::string panel = read_window(block).panel;
  windows_.push_back(panel);
  if (!panel.empty())
    current_ = panel;
  return kDone;
}

int16_t PanelStore::close_window() {
  if (!windows_.empty())
    windows_.pop_back();
  // The panel shown in the window underneath becomes current again.
  if (!windows_.empty() && !windows_.back().empty())
    current_ = windows_.back();
  else
    current_ = "PANEL001";
  return kDone;
}

// Makes the panel named at bytes 2 to 9 current and empty of fields and keys, creating it if new;
// a stored definition and its layout loaded earlier are kept.
int16_t PanelStore::clear_panel(std::span<uint8_t> block) {
  std::string name = name_at(block, 2);
  Panel& p = panels_[name];
  p.name = name;
  p.fields.clear();
  p.keys.clear();
  current_ = name;
  return kDone;
}

int16_t PanelStore::define_panel(std::span<uint8_t> block) {
  GuiBlockView v(block);
  // Entry 8 gives the key list's length, so a header without it is malformed.
  if (v.header_count() < 8)
    return kMalformed;
  std::string name(v.characters(1, 8));
  Panel& p = panels_[name];
  p.name = name;
  // The key list is the fourth sub-item of the variable part.
  std::size_t offset = 0;
  for (std::size_t entry = 5; entry <= 7; ++entry)
    offset += non_negative(v.header(entry));
  std::size_t length = non_negative(v.header(8));
  auto variable = v.variable_part();
  p.keys.clear();
  // Keys are little-endian pairs from the fourth sub-item; an odd last byte and anything past the
  // variable part are left out. With entries 5 to 8 of 8, 10, 4 and 6, three keys are read from
  // variable bytes 22 to 27.
  for (std::size_t i = 0; i + 1 < length && offset + i + 1 < variable.size(); i += 2)
    p.keys.push_back(get_le16(variable, offset + i));
  current_ = name;
  return kDone;
}

int16_t PanelStore::set_field(std::span<uint8_t> block) {
  auto def = parse_field_definition(block);
  if (!def)
    return kMalformed;
  // The field goes on the current panel, made if absent, replacing any field with the same number,
  // which is number 1 of the definition's numeric part.
  Panel& p = panels_[current_];
  p.name = current_;
  int16_t number = def->number(1);
  p.fields[number] = std::move(*def);
  return kDone;
}

int16_t PanelStore::get_field(std::span<uint8_t> block) {
  GuiBlockView v(block);
  Panel* p = current();
  // The field asked for is number 1 of the caller's block, looked up on the current panel only.
  int16_t number = v.number(1);
  if (p == nullptr || !p->fields.count(number))
    return kNoSuchField;
  const FieldDefinition& def = p->fields[number];
  // The caller's block gives the room: its header size and part sizes must
  // be those of the definition, and the variable length it declares (entry
  // 4) must hold the definition's. A definition that does not fit is
  // refused with nothing written but the return code.
  std::size_t header_bytes = 2 * def.header.size();
  std::size_t room_variable = non_negative(v.header(4));
  std::size_t needed = 2 + header_bytes + def.numeric.size() + def.characters.size();
  if (header_bytes != non_negative(v.header(1)) ||
      def.numeric.size() != non_negative(v.header(2)) ||
      def.characters.size() != non_negative(v.header(3)) || def.variable.size() > room_variable ||
      needed + def.variable.size() > block.size())
    return kNoRoom;
  // Every check has passed, so the header is copied whole, entry 4 included: the caller learns the
  // definition's real variable length, and variable bytes beyond it keep what the caller had
  // there.
  std::size_t offset = 2;
  for (int16_t e : def.header) {
    put_le16(block, offset, e);
    offset += 2;
  }
  std::memcpy(block.data() + offset, def.numeric.data(), def.numeric.size());
  offset += def.numeric.size();
  std::memcpy(block.data() + offset, def.characters.data(), def.characters.size());
  offset += def.characters.size();
  std::memcpy(block.data() + offset, def.variable.data(), def.variable.size());
  return kDone;
}

// Builds the definition that code 8 gives back for a stored panel's list field; a negative width
// counts as 0.
FieldDefinition list_field_definition(const StoredPanel::ListField& field) {
  FieldDefinition def;
  int16_t width = static_cast<int16_t>(std::max(0, field.width));
  auto header = field_definition::list_field_header(width);
  def.header.assign(header.begin(), header.end());
  // Numbers 1, 6 and 7, at byte offsets 0, 10 and 12, hold the field number, row and column; every
  // other numeric and character byte is zero.
  def.numeric.assign(52, 0);
  put_le16(def.numeric, 0, static_cast<int16_t>(field.number));
  put_le16(def.numeric, 10, static_cast<int16_t>(field.row));
  put_le16(def.numeric, 12, static_cast<int16_t>(field.column));
  def.characters.assign(74, 0);
  auto padded = [](const std::string& s, std::size_t n) {
    std::string out = s.substr(0, n);
    out.resize(n, ' ');
    return out;
  };
  // The value sub-item is the width in spaces: for width 5 the variable part is 8 + 10 + 5 + 8 =
  // 31 bytes.
  std::string variable = padded(field.name, 8) + padded(field.picture, 10) +
                         std::string(static_cast<std::size_t>(width), ' ') + "LISTBOX ";
  def.variable.assign(variable.begin(), variable.end());
  return def;
}

// Loading replaces every field of the named panel with its list fields but keeps its key list, and
// makes the panel current so a following code 7 sets values on it.
int16_t PanelStore::load_stored(std::span<uint8_t> block) {
  auto layout = parse_stored_panel(block);
  if (!layout)
    return kMalformed;
  Panel& p = panels_[layout->name];
  p.name = layout->name;
  // The bytes after the return code and the 8-character name are kept as the stored definition.
  p.stored.assign(block.begin() + 10, block.end());
  p.fields.clear();
  for (const StoredPanel::ListField& f : layout->lists)
    p.fields[static_cast<int16_t>(f.number)] = list_field_definition(f);
  p.layout = std::move(layout);
  current_ = p.name;
  return kDone;
}

} // namespace qov
