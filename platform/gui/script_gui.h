// The answer-file back ends of the GUI library and of RAVUVU32: they run
// without a screen, taking what a person would do from the answer file.
#pragma once

#include "platform/gui/answer_file.h"
#include "platform/gui/panel_store.h"
#include "platform/programs/helper_programs.h"
#include "ui/gui_library.h"

namespace qov {

class ScriptGui : public GuiLibrary {
public:
  explicit ScriptGui(AnswerFile& answers) : answers_(answers) {}
  int32_t call(int16_t code, std::span<uint8_t> block) override;

  PanelStore& panels() { return panels_; }

private:
  void converse(std::span<uint8_t> block);
  void message(std::span<uint8_t> block);

  AnswerFile& answers_;
  PanelStore panels_;
};

// The folder dialog answered from the answer file: "folder TEXT" or "cancel".
class ScriptFolderDialog : public FolderDialog {
public:
  explicit ScriptFolderDialog(AnswerFile& answers) : answers_(answers) {}
  int32_t choose(FolderDialogBlock& block) override;

private:
  AnswerFile& answers_;
};

} // namespace qov
