// Our stand-ins for the maker's helper programs, REREDODI and RAVUVU32,
// behind the external-programs boundary.
#pragma once

#include <string>

#include "system/external_programs.h"

namespace qov {

// What REREDODI does with an extraction block.
class Extractor {
public:
  virtual ~Extractor() = default;
  virtual int32_t extract(ExtractionBlock& block, std::string* error) = 0;
};

// What RAVUVU32 does with a folder-dialog block.
class FolderDialog {
public:
  virtual ~FolderDialog() = default;
  virtual int32_t choose(FolderDialogBlock& block) = 0;
};

// The two programs: each call goes to the extractor or the dialog of the run.
class HelperPrograms : public ExternalPrograms {
public:
  HelperPrograms(Extractor* extractor, FolderDialog* dialog)
      : extractor_(extractor), dialog_(dialog) {}
  int32_t extract(ExtractionBlock& block, std::string* error) override;
  int32_t folder_dialog(FolderDialogBlock& block) override;
  void release(std::string_view program) override;

private:
  Extractor* extractor_;
  FolderDialog* dialog_;
};

} // namespace qov
