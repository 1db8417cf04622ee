// Archives written by the archivers people use (Info-ZIP zip, 7-Zip,
// Python's zipfile, bsdtar), at each level and form, from one tree: the
// extraction must give exactly the tree that unzip gives, byte for byte.
// The tree has files that end around each multiple of the inflate buffer
// (256 KiB), an empty file, an empty folder and nested folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/programs/reredodi_test_machine.h"
#include "platform/programs/zip_extractor.h"

namespace qov {
namespace {

using testing::noise;
using testing::read_all;
using testing::TempFolder;
using testing::write_all;
namespace fs = std::filesystem;

// Text that compresses well, so that deflate ends its streams with long
// matches.
std::string low_entropy(size_t size, int seed) {
  std::string s;
  while (s.size() < size)
    s += "registo " + std::to_string(seed++ % 5) + " valor 0000\r\n";
  s.resize(size);
  return s;
}

void make_tree(const fs::path& root) {
  constexpr size_t kBuffer = 256u << 10;
  write_all(root / "vazio.txt", "");
  fs::create_directories(root / "pasta vazia");
  write_all(root / "leia.txt", "Leia-me\r\n");
  write_all(root / "aleatorio.bin", noise(100000, 3));
  int seed = 0;
  for (size_t size : {kBuffer - 1, kBuffer, kBuffer + 1, 2 * kBuffer + 1, 3 * kBuffer + 258})
    write_all(root / "dados" / "2024" / ("f" + std::to_string(size) + ".dat"),
              low_entropy(size, seed++));
  write_all(root / "dados" / "janeiro" / "caixa.dat", low_entropy(kBuffer + 7, 9));
}

// Every file (with its bytes) and folder below the root.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string path = fs::relative(e.path(), root).generic_string();
    if (e.is_directory())
      out[path + "/"] = "";
    else
      out[path] = read_all(e.path());
  }
  return out;
}

int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes the tree with Python's zipfile: every file through ZipFile.open
// (with the archive's method and level), so that force_zip64 can be asked
// for.
constexpr const char* kPythonWriter = R"(import os, sys, zipfile
out, method, level, zip64 = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
compression = zipfile.ZIP_STORED if method == "stored" else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(out, "w", compression, compresslevel=level) as z:
    for folder, dirs, files in sorted(os.walk(".")):
        dirs.sort()
        for d in dirs:
            z.write(os.path.join(folder, d)[2:])
        for f in sorted(files):
            name = os.path.join(folder, f)[2:]
            with open(name, "rb") as source, z.open(name, "w", force_zip64=zip64) as entry:
                entry.write(source.read())
)";

struct Writer {
  std::string label;
  std::string command; // run in the tree; writes the archive named $A
};

std::vector<Writer> writers() {
  // A self-extractor's program: any bytes before the archive.
  const std::string stub = "head -c 70000 /bin/sh > $A";
  std::vector<Writer> out = {
      {"zip -0", "zip -qr -0 $A ."},
      {"zip -1", "zip -qr -1 $A ."},
      {"zip", "zip -qr $A ."},
      {"zip -9", "zip -qr -9 $A ."},
      {"zip -fz (ZIP64)", "zip -qr -fz $A ."},
      {"zip -A (self-extractor, offsets adjusted)",
       "zip -qr $A.part.zip . && " + stub + " && cat $A.part.zip >> $A && zip -qA $A"},
      {"cat program archive (offsets not adjusted)",
       "zip -qr -9 $A.part.zip . && " + stub + " && cat $A.part.zip >> $A"},
      {"7z -mx0", "7z a -tzip -mx0 $A . >/dev/null"},
      {"7z -mx1", "7z a -tzip -mx1 $A . >/dev/null"},
      {"7z -mx9", "7z a -tzip -mx9 $A . >/dev/null"},
      {"bsdtar .", "bsdtar --format zip -cf $A ."},
      {"bsdtar names", "bsdtar --format zip -cf $A leia.txt vazio.txt dados 'pasta vazia' "
                       "aleatorio.bin"},
      {"bsdtar to a pipe", "bsdtar --format zip -cf - . | cat > $A"},
  };
  for (int zip64 = 0; zip64 <= 1; ++zip64) {
    std::string z = zip64 != 0 ? " ZIP64" : "";
    out.push_back({"python stored" + z, "python3 $P $A stored 0 " + std::to_string(zip64)});
    for (int level = 0; level <= 9; ++level)
      out.push_back(
          {"python deflated " + std::to_string(level) + z,
           "python3 $P $A deflated " + std::to_string(level) + " " + std::to_string(zip64)});
  }
  return out;
}

TEST(RealWriters, EveryArchiverAndLevelExtractsAsUnzipDoes) {
  TempFolder work;
  const fs::path source = work.path() / "tree";
  make_tree(source);
  const auto expected = tree(source);
  write_all(work.path() / "writer.py", kPythonWriter);
  int number = 0;
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.label);
    const fs::path archive = work.path() / ("a" + std::to_string(++number) + ".zip");
    const fs::path ours = work.path() / ("ours" + std::to_string(number));
    const fs::path theirs = work.path() / ("unzip" + std::to_string(number));
    std::string env = "A='" + archive.string() + "' P='" + (work.path() / "writer.py").string() +
                      "'; cd '" + source.string() + "' && ";
    ASSERT_EQ(run(env + w.command), 0) << w.command;
    // unzip warns (status 1) about a self-extractor's program.
    int unzip =
        run("unzip -qq '" + archive.string() + "' -d '" + theirs.string() + "' 2>/dev/null");
    ASSERT_LE(unzip, 1) << "unzip";
    ExtractOutcome out = extract_zip(archive.string(), ours.string());
    ASSERT_EQ(out.code, kExtractOk) << out.reason;
    auto unzipped = tree(theirs);
    EXPECT_TRUE(tree(ours) == unzipped) << "differs from unzip's";
    EXPECT_TRUE(unzipped == expected) << "unzip's differs from the tree";
    fs::remove_all(ours);
    fs::remove_all(theirs);
  }
}

} // namespace
} // namespace qov
