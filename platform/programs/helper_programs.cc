#include "platform/programs/helper_programs.h"

namespace qov {

int32_t HelperPrograms::extract(ExtractionBlock& block, std::string* error) {
  return extractor_->extract(block, error);
}

int32_t HelperPrograms::folder_dialog(FolderDialogBlock& block) {
  return dialog_->choose(block);
}

// Our programs hold nothing between calls, so there is nothing to unload.
void HelperPrograms::release(std::string_view) {}

} // namespace qov
