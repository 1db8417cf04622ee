// The question every front end asks when files an archive would replace are
// held by another program (ExtractionProgress::retry_in_use): the same words
// in the terminal and in the Win32 dialog.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qov {

struct InUseQuestion {
  std::string title;              // "Ficheiros em uso"
  std::string lead;               // what is wrong
  std::vector<std::string> lines; // the names shown, then "e mais N" for the rest
  std::string advice;             // what to do: close the program, "Repetir"
};

// At most this many names are listed; the rest are counted.
constexpr std::size_t kInUseNamesShown = 5;

// The question for `names` (UTF-8, the archive's names): folders are
// separated by "\" as Windows shows them. The texts are UTF-8.
InUseQuestion in_use_question(const std::vector<std::string>& names);

} // namespace qov
