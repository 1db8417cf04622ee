/*
 * Builds window definition blocks and sends them to the GUI library in a fixed order of codes.
 * Every definition starts as a blank block, which the main window fills with numbers, a name, a
 * style and its title.
 */
#include "ui/windows.h"

#include "system/fixed_text.h"
#include "ui/gui_layouts.h"
#include "ui/gui_library.h"

namespace qov {

GuiBlock blank_window_definition() {
  return GuiBlock(window_definition::kHeader, window_definition::kVariableSize);
}

GuiBlock main_window_definition() {
  GuiBlock block = blank_window_definition();
  using namespace window_definition;
  GuiBlockView v = block.view();
  for (std::size_t i = 0; i < kMainNumbers.size(); ++i)
    v.set_number(kMainFirstNumber + i, kMainNumbers[i]);
  v.set_number(kMainFlagNumber, kMainFlag);
  v.set_characters(kWindowNameCharacter, "SETUP   ");
  v.set_character(kMainStyleCharacter, kMainStyle);
  set_text(as_field(v.variable_part()), "QOV-Software (Setup)");
  return block;
}

void open_main_window() {
  GuiBlock window = main_window_definition();
  EmptyBlock empty;
  gui_call(kGuiOpenWindow, window.bytes());
  gui_call(kGuiAfterOpen, empty.bytes);
  // Sends the same definition a second time, after the window is open.
  gui_call(kGuiWindowInfo, window.bytes());
}

void close_gui() {
  EmptyBlock empty;
  gui_call(kGuiCloseWindow, empty.bytes);
  // Each call gets its own empty block.
  EmptyBlock last;
  gui_call(kGuiShutdown, last.bytes);
}

} // namespace qov
