// Writes an unsafe archive of one kind for the Wine suite's extraction
// scenarios (tests/windows/winesuite/extraction.py):
//   make_scenario_archive KIND PATH
// Each holds a good run-time file first, then the unsafe entry, whose name
// holds "evil" so that the suite can look for it anywhere.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/zip_maker.h"

int main(int argc, char** argv) {
  using qov::testing::ZipItem;
  const std::map<std::string, ZipItem> kinds = {
      {"dot-dot", {"../evil.txt", "x"}},
      {"backslash-dot-dot", {"QOVEXEMF\\..\\..\\evil.txt", "x"}},
      {"rooted", {"\\evil.txt", "x"}},
      {"unc", {"\\\\server\\share\\evil.txt", "x"}},
      {"drive", {"C:evil.txt", "x"}},
      {"stream", {"QOVEXEMF/SP2IMA32.DLL:evil", "x"}},
      {"device-name", {"QOVEXEMF/aux.evil", "x"}},
      {"trailing-dot", {"evil.txt.", "x"}},
      {"forbidden-character", {"evil?.txt", "x"}},
      {"nul", {std::string("evil\0../../x", 12), "x"}},
      {"symlink", {"evil-link", "/etc", false, 0x031e, 0120777u << 16}},
      {"device", {"evil-dev", "", false, 0x031e, 0020644u << 16}},
      {"fifo", {"evil-fifo", "", false, 0x031e, 0010644u << 16}},
      {"reparse-point", {"evil-junction", "", false, 0x0014, 0x410}},
      {"same-name-other-case", {"qovexemf/sp2ima32.dll", "evil twin"}},
  };
  auto kind = argc == 3 ? kinds.find(argv[1]) : kinds.end();
  if (kind == kinds.end()) {
    std::fprintf(stderr, "usage: make_scenario_archive KIND PATH\n");
    return 2;
  }
  std::string zip = qov::testing::make_zip({{"QOVEXEMF/SP2IMA32.DLL", "run-time"}, kind->second});
  std::ofstream(argv[2], std::ios::binary)
      .write(zip.data(), static_cast<std::streamsize>(zip.size()));
  return 0;
}
