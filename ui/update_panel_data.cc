/*
 * Builds the stored panel "PSETUP" in one static block and hands that block out for code 128. A
 * small writer appends 16-bit numbers and space-padded texts to the definition, and fills in each
 * item's data size once the item ends. build writes the header, the caption, four headings, the
 * list field "DIR" and three buttons, in that order, then the end item.
 */
#include "ui/update_panel_data.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "install/install_record.h"
#include "system/win1252.h"
#include "ui/gui_block.h"
#include "ui/stored_panel_format.h"

namespace qov {
namespace {

using namespace stored_panel;

class PanelWriter {
public:
  explicit PanelWriter(std::span<uint8_t> definition) : out_(definition) {}

  void number(int16_t v) {
    put_le16(out_, at_, v);
    at_ += 2;
  }
  // Writes exactly `width` bytes, cutting a longer text and padding a shorter one with spaces, so
  // "DIR" at width 8 gets 5 trailing spaces.
  void text(std::string_view s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
      out_[at_ + i] = static_cast<uint8_t>(i < s.size() ? s[i] : ' ');
    at_ += width;
  }
  // Starts an item; finish() fills in its data size.
  void item(ItemType type) {
    number(type);
    size_at_ = at_;
    number(0);
  }
  // The size counts only the bytes after the size field: an item started at offset 6 has its size
  // at 8 and its data from 10, so a 20-byte text leaves at_ at 30, and 30 - 8 - 2 = 20.
  void finish() { put_le16(out_, size_at_, static_cast<int16_t>(at_ - size_at_ - 2)); }

  std::size_t at() const { return at_; }
  void seek(std::size_t at) { at_ = at; }

private:
  std::span<uint8_t> out_;
  std::size_t at_ = 0;
  std::size_t size_at_ = 0;
};

void build(std::span<uint8_t> block) {
  std::memcpy(block.data() + kNameOffset, "PSETUP  ", 8);
  PanelWriter w(block.subspan(kDefinitionOffset, kPsetupDefinitionLength));
  w.number(static_cast<int16_t>(kPsetupDefinitionLength));
  w.number(72); // width
  w.number(20); // height
  w.seek(kFirstItemOffset);

  std::string caption = w1252(" Indique Directório para Actualização:");
  w.item(kCaption);
  w.text(caption, caption.size());
  w.finish();

  struct Heading {
    int16_t column;
    const char* text;
  };
  // Headings stand over the columns of the list lines (columns count from
  // 1): "Pos" has its middle letter over the Zavod mark. "Linguagem" is two
  // characters wider than its column, so "Versão" starts one space after it,
  // over the version's last digits.
  constexpr auto column = [](std::size_t offset) { return static_cast<int16_t>(offset + 1); };
  // column() adds 1 because offsets in a line count from 0 while panel columns count from 1:
  // offset 41 becomes column 42.
  for (Heading h : {Heading{column(update_line::kFolder.offset), "Directório"},
                    Heading{column(update_line::kZavod.offset - 1), "Pos"},
                    Heading{column(update_line::kFamily.offset), "Linguagem"},
                    Heading{column(update_line::kVersionText.offset + 3), "Versão"}}) {
    std::string t = w1252(h.text);
    w.item(kHeading);
    w.number(h.column);
    w.text(t, t.size());
    w.finish();
  }

  w.item(kListField);
  w.number(1);                                        // field number
  w.number(4);                                        // row
  w.number(2);                                        // column
  w.number(static_cast<int16_t>(update_line::kSize)); // width
  w.number(10);                                       // visible lines
  w.text("DIR", 8);
  // Like every fixed text here, the picture is cut or padded to exactly five characters.
  w.text("X(" + std::to_string(update_line::kSize) + ")", 5);
  w.finish();

  struct Button {
    int16_t key, row, column;
    const char* name;
    const char* bitmap;
    const char* caption;
  };
  for (Button b : {Button{kPsetupOtherVersions, 16, 2, "ICON-F1", "PEQVER2.bmp", "Outras Versões"},
                   Button{kPsetupOk, 16, 30, "ICON-OK", "PEQOK.BMP", "OK"},
                   Button{kPsetupCancel, 16, 50, "ICON-CAN", "PEQCAN.BMP", "Cancelar"}}) {
    std::string caption_text = w1252(b.caption);
    w.item(kButton);
    w.number(b.key);
    w.number(b.row);
    w.number(b.column);
    w.text(b.name, 10);
    w.text(b.bitmap, 12);
    w.text(caption_text, caption_text.size());
    w.finish();
  }
  // Only the end item's type is written, and the zero-filled block already holds the NULs the
  // format wants up to the total length.
  w.number(kEnd);
}

using PsetupBlock = std::array<uint8_t, kDefinitionOffset + kPsetupDefinitionLength>;

PsetupBlock built_psetup_block() {
  PsetupBlock b{};
  build(b);
  return b;
}

PsetupBlock& psetup_block() {
  // Built on first use and kept for the whole run, so a return code the library writes into it
  // stays there until reset.
  static PsetupBlock block = built_psetup_block();
  return block;
}

} // namespace

std::span<uint8_t> psetup_stored_panel() {
  return psetup_block();
}

// Copying a freshly built block over the static one also clears any return code the library wrote.
void reset_psetup_stored_panel() {
  psetup_block() = built_psetup_block();
}

} // namespace qov
