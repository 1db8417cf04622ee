// The GUI blocks shared by the screens, the register and the update panel.
#pragma once

#include <span>

#include "system/fixed_text.h"
#include "ui/gui_block.h"
#include "ui/gui_layouts.h"

namespace qov {

// The panel definition of "PANEL001" (its layout: panel_definition in
// gui_layouts.h).
GuiBlock& panel_definition_block();
// The key list: 20 numbers inside the panel definition.
std::span<uint8_t> key_list();

// The field definition: the header of a screen item's field
// (field_definition::kPictureHeader) and room for kVariableRoom variable
// bytes (the update list is handed over in it). Pass it with
// field_definition_bytes().
GuiBlock& field_definition_block();
// The block cut to the variable length that its header entry 4 declares.
std::span<uint8_t> field_definition_bytes();

// The converse block of "PANEL001" (converse::kPanelHeader).
GuiBlock& converse_block();

// The converse block of "PSETUP" (converse::list_panel_header with the
// 57-character value of "DIR").
GuiBlock& psetup_converse_block();
// The byte of its variable part (from 0) that holds "x" for the first
// converse of an opening of the panel.
inline constexpr std::size_t kPsetupFirstConverseOffset = converse::kFirstConverseOffset;
// The value of "DIR" in that block: the selected line, 57 characters.
Field psetup_dir_value();

// Puts every block in its state at program start.
void reset_panel_blocks();

} // namespace qov
