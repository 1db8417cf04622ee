// Registers edited or grown by hand: several megabytes of records, and the
// same as lines ending in LF alone. The installer offers the update, the
// folder dialog proposes the installation with the highest version, and the
// installation adds its record without losing any.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fault_machine.h"

namespace qov::testing {
namespace {

std::string hex_of(const std::string& text) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

TEST(FaultRegister, MegabytesOfRecordsAndLinesEndingInLf) {
  constexpr int kRecords = 40000; // 3.2 MB
  for (bool lf_lines : {false, true}) {
    SCOPED_TRACE(lf_lines ? "LF lines" : "record form");
    Scenario scenario;
    CdCopyMachine m;
    std::vector<std::string> records;
    for (int i = 0; i < kRecords; ++i)
      records.push_back(
          install_record(i == 10 ? "06.090" : "05.200",
                         i == 10 ? "C:\\QOV\\MELHOR" : "D:\\APP\\" + std::to_string(i)));
    std::string bytes;
    for (const std::string& r : records)
      bytes += lf_lines ? r.substr(0, 78) + "\n" : r;
    ASSERT_GT(bytes.size(), 3u << 20);
    m.write_file("c/qovexemf/qovinst.dir", bytes);

    RunResult r = m.run(apl_answers("C:\\QOV\\EMPRESA", true));
    EXPECT_EQ(r.status, 0) << r.err;
    // The update panel was shown, and after "Cancelar" the folder dialog
    // proposes the recorded installation with the highest version.
    auto dialog = calls_named(r.trace, "RAVUVU32");
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_NE(dialog[0]["in"].find(hex_of("C:\\QOV\\MELHOR   ")), std::string::npos);

    std::string after = m.read_file("c/qovexemf/qovinst.dir");
    EXPECT_TRUE(in_record_form(after));
    std::vector<std::string> expected = records;
    expected.push_back(install_record("06.000", "C:\\QOV\\EMPRESA"));
    std::vector<std::string> got = register_records(after);
    EXPECT_TRUE(got == expected) << got.size() << " records";
    long long lost = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
      lost += i >= got.size() || got[i] != records[i];
    add_to_figure("records checked", kRecords);
    add_to_figure("records lost", lost);
  }
}

// An unprivileged user plants symbolic links where the elevated installer
// keeps its registers: the "mf" register a link to a system file, the "rm"
// register's folder a link to another folder. The installation goes on, but
// nothing is read or written through them (status 39): the files they point
// to stay as they were, and no recorded installation is offered from them.
TEST(FaultRegister, LinksPlantedInTheRegistersFoldersAreNeverFollowed) {
  namespace fs = std::filesystem;
  Scenario scenario;
  CdCopyMachine m;
  const std::string outra = install_record("06.000", "C:\\QOV\\OUTRA");
  const std::string empresa = install_record("05.200", "C:\\QOV\\EMPRESA");
  m.write_file("elsewhere/system.dll", outra);
  m.write_file("elsewhere/folder/qovinst.dir", empresa);
  m.make_folder("c/qovexemf");
  fs::create_symlink(m.host("elsewhere/system.dll"), m.host("c/qovexemf/qovinst.dir"));
  fs::create_directory_symlink(m.host("elsewhere/folder"), m.host("c/qovexerm"));

  RunResult r = m.run(apl_answers("C:\\QOV\\EMPRESA"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(m.read_file("elsewhere/system.dll"), outra);
  EXPECT_EQ(m.read_file("elsewhere/folder/qovinst.dir"), empresa);
  EXPECT_EQ(std::distance(fs::directory_iterator(m.host("elsewhere/folder")), {}), 1);
  std::vector<std::string> updates;
  for (const TraceEntry& e : calls_named(r.trace, "record_file")) {
    EXPECT_NE(e["op"], "open-output") << e["file"];
    if (e["op"] == "open-update")
      updates.push_back(e["file"] + " " + e["status"]);
  }
  EXPECT_EQ(updates,
            (std::vector<std::string>{"c:/qovexemf/qovinst.dir 39", "c:/qovexerm/qovinst.dir 39"}));
  EXPECT_TRUE(fs::is_symlink(m.host("c/qovexemf/qovinst.dir")));
}

} // namespace
} // namespace qov::testing
