/*
 * Helpers for the fuzz targets: temporary folders made with mkdtemp and removed at process exit, a
 * failure report that aborts, whole-file host reads and writes, and a picture of a folder tree in
 * which files are told apart by size and FNV-1a hash.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace qov::fuzz {
namespace fs = std::filesystem;

namespace {

std::vector<std::string>& roots() {
  static std::vector<std::string> r;
  return r;
}

void remove_roots() {
  std::error_code ec;
  for (const std::string& root : roots()) {
    // Give write permission back first, so that no test folder stays.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Errors go to ec and are ignored, so the exit handler never throws.
    fs::remove_all(root, ec);
  }
}

// 64-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the FNV
// prime.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string& input_name() {
  static std::string name;
  return name;
}

} // namespace

void set_input_name(const std::string& name) {
  input_name() = name;
}

void fail(std::string_view target, const std::string& what) {
  std::fprintf(stderr, "\n==== fuzz_%.*s%s%s: %s\n", static_cast<int>(target.size()), target.data(),
               input_name().empty() ? "" : " on ", input_name().c_str(), what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string temp_root(std::string_view target, bool in_memory) {
  // /dev/shm is used only when in_memory is asked and the folder can be written and searched;
  // otherwise the system temporary folder is used.
  fs::path base = in_memory && access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm")
                                                                    : fs::temp_directory_path();
  std::string templ = (base / ("qov-fuzz-" + std::string(target) + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, which is why the string's own buffer is
  // passed.
  if (mkdtemp(templ.data()) == nullptr)
    fail(target, "cannot make a temporary folder");
  // The cleanup is registered only once, when the first folder is made.
  if (roots().empty())
    std::atexit(remove_roots);
  roots().push_back(templ);
  return templ;
}

bool read_host_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::stringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

void write_host_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Tree tree_of(const std::string& folder, const std::string& skip) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Relative to the listed folder: ROOT/c/dest/QOV/old.txt listed from ROOT gives
    // c/dest/QOV/old.txt, which a skip of c/dest drops, as it drops every path that starts with
    // that text.
    std::string relative = fs::relative(it->path(), folder, ec).string();
    if (!skip.empty() && relative.compare(0, skip.size(), skip) == 0)
      continue;
    // symlink_status pictures a link by its target text instead of by what it points to.
    fs::file_status st = it->symlink_status(ec);
    std::string picture;
    if (fs::is_symlink(st)) {
      picture = "link " + fs::read_symlink(it->path(), ec).string();
    } else if (fs::is_directory(st)) {
      picture = "folder";
    } else {
      std::string bytes;
      // A file that cannot be read pictures as size 0 with the hash of no bytes.
      read_host_file(it->path().string(), &bytes);
      picture = "file " + std::to_string(bytes.size()) + " " + std::to_string(fnv1a(bytes));
    }
    tree[relative] = picture;
  }
  return tree;
}

std::string shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so byte 0x5c shows as \x5c and cannot be read as the start
    // of an escape.
    if (u >= 32 && u < 127 && c != '\\') {
      out += c;
    } else {
      char hex[5];
      // The four characters of \xNN and the terminator fill hex[5] exactly.
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  return out;
}

} // namespace qov::fuzz
