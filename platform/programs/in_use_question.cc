/*
 * Builds the Portuguese texts of the in-use question from the held files' names, choosing singular
 * or plural wording and capping how many names are listed.
 */
#include "platform/programs/in_use_question.h"

#include <algorithm>

namespace qov {

InUseQuestion in_use_question(const std::vector<std::string>& names) {
  InUseQuestion q;
  bool one = names.size() == 1;
  q.title = one ? "Ficheiro em uso" : "Ficheiros em uso";
  q.lead = one ? "Este ficheiro está a ser usado por outro programa:"
               : "Estes ficheiros estão a ser usados por outro programa:";
  q.advice = "Feche esse programa e escolha Repetir. Cancelar deixa este arquivo por extrair.";
  // With 12 names, shown is 5, so lines gets five names and then "e mais 7".
  std::size_t shown = std::min(names.size(), kInUseNamesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    std::string name = names[i];
    // Archive names use '/', which is rewritten as '\\'.
    std::replace(name.begin(), name.end(), '/', '\\');
    q.lines.push_back(std::move(name));
  }
  if (shown < names.size())
    q.lines.push_back("e mais " + std::to_string(names.size() - shown));
  return q;
}

} // namespace qov
