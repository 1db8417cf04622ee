/*
 * Keeps a whole test machine in memory. Every name goes through key(), so lookups ignore case and
 * slash style. Files map each key to its contents, and folders is a set of keys. add_file and
 * add_folder register every ancestor folder, which copy_file and opening a record file for output
 * require before they create a file. FakeRecordFile works directly on the machine's files map, so
 * its writes show at once in content() and has_file(). It keeps its own position and last-read
 * offset between open and close.
 */
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qov::testing {
namespace {

// Returns everything before the last backslash, or an empty string when there is none: "c:\qov\a"
// gives "c:\qov", and "c:" gives "", which ends add_folder's climb.
std::string parent_of(const std::string& key) {
  std::size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

class FakeRecordFile : public RecordFile {
public:
  explicit FakeRecordFile(FakePlatform& machine) : machine_(machine) {}

  // Input and update need an existing file. Extend first returns extend_failure when a test set
  // one, then also needs the file. Output needs the parent folder. A second open without close is
  // refused.
  RecordStatus open(const std::string& name, OpenMode mode) override {
    if (open_)
      return RecordStatus::kAlreadyOpen;
    key_ = FakePlatform::key(name);
    bool exists = machine_.files.count(key_) > 0;
    switch (mode) {
    case OpenMode::kInput:
    case OpenMode::kUpdate:
      if (!exists)
        return RecordStatus::kNoFile;
      break;
    case OpenMode::kExtend:
      if (machine_.extend_failure)
        return *machine_.extend_failure;
      if (!exists)
        return RecordStatus::kNoFile;
      break;
    case OpenMode::kOutput:
      if (!machine_.folders.count(parent_of(key_)))
        return RecordStatus::kIoError;
      // operator[] inserts the entry when missing, so output mode both creates and truncates the
      // file.
      machine_.files[key_].clear();
      break;
    }
    mode_ = mode;
    open_ = true;
    position_ = 0;
    last_read_ = std::string::npos;
    return RecordStatus::kDone;
  }

  // Only whole records are read: a file holding two and a half records gives two reads and then
  // end of file. The offset read is kept for rewrite.
  RecordStatus read_next(std::span<char, kRecordSize> record) override {
    if (!open_)
      return RecordStatus::kNotForReading;
    const std::string& data = machine_.files[key_];
    if (position_ + kRecordSize > data.size())
      return RecordStatus::kEndOfFile;
    std::memcpy(record.data(), data.data() + position_, kRecordSize);
    last_read_ = position_;
    position_ += kRecordSize;
    return RecordStatus::kDone;
  }

  // Appends at the end of the stored contents whatever position_ is.
  RecordStatus write(std::span<const char, kRecordSize> record) override {
    if (!open_ || (mode_ != OpenMode::kOutput && mode_ != OpenMode::kExtend))
      return RecordStatus::kNotForWriting;
    machine_.files[key_].append(record.data(), kRecordSize);
    return RecordStatus::kDone;
  }

  // Replaces the record most recently read, and only once: clearing last_read_ means a second
  // rewrite needs another read first.
  RecordStatus rewrite(std::span<const char, kRecordSize> record) override {
    if (!open_ || mode_ != OpenMode::kUpdate)
      return RecordStatus::kNotForRewriting;
    if (last_read_ == std::string::npos)
      return RecordStatus::kNoRecordRead;
    machine_.files[key_].replace(last_read_, kRecordSize, record.data(), kRecordSize);
    last_read_ = std::string::npos;
    return RecordStatus::kDone;
  }

  RecordStatus close() override {
    if (!open_)
      return RecordStatus::kNotOpen;
    open_ = false;
    return RecordStatus::kDone;
  }

private:
  FakePlatform& machine_;
  std::string key_;
  OpenMode mode_ = OpenMode::kInput;
  bool open_ = false;
  std::size_t position_ = 0;
  std::size_t last_read_ = std::string::npos;
};

} // namespace

// Turns each '/' into '\' and lower-cases every byte (the unsigned char cast keeps tolower defined
// for high bytes), so "C:/Qov/A.TXT" and "c:\qov\a.txt" share one key.
std::string FakePlatform::key(const std::string& name) {
  std::string k = name;
  for (char& c : k) {
    if (c == '/')
      c = '\\';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return k;
}

std::string FakePlatform::folder_key(const std::string& name) {
  std::string k = key(name);
  // Trailing backslashes are dropped, but never below three characters, so "c:\" keeps its slash
  // while "c:\qov\" becomes "c:\qov".
  while (k.size() > 3 && k.back() == '\\')
    k.pop_back();
  return k;
}

void FakePlatform::add_folder(const std::string& name) {
  std::string k = folder_key(name);
  // For "C:\A\B" this inserts "c:\a\b", "c:\a" and "c:", then stops at the empty parent; "c:\"
  // itself is only added when named.
  while (!k.empty()) {
    folders.insert(k);
    std::string parent = parent_of(k);
    if (parent == k)
      break;
    k = parent;
  }
}

void FakePlatform::add_file(const std::string& name, const std::string& content) {
  std::string k = key(name);
  files[k] = content;
  // The file's folder and its ancestors are registered, so a later output open or copy into that
  // folder finds its parent.
  add_folder(parent_of(k));
}

bool FakePlatform::has_file(const std::string& name) const {
  return files.count(key(name)) > 0;
}

std::string FakePlatform::content(const std::string& name) const {
  auto it = files.find(key(name));
  return it == files.end() ? std::string() : it->second;
}

void FakePlatform::remove_file(const std::string& name) {
  files.erase(key(name));
}

int FakePlatform::set_drive(char letter) {
  current = std::string(1, letter) + ":\\";
  return 0;
}

int FakePlatform::change_folder(const std::string& name) {
  // The folder must be known under its folder key; current keeps the name as given, not its key.
  if (!folders.count(folder_key(name)))
    return 3;
  current = name;
  return 0;
}

// The size is the stored content's length; the date fields are the same for every file.
std::optional<FileInfo> FakePlatform::file_info(const std::string& name) {
  auto it = files.find(key(name));
  if (it == files.end())
    return std::nullopt;
  FileInfo info;
  info.size = it->second.size();
  info.year = 2026;
  info.month = 12;
  info.day = 11;
  return info;
}

// Returns 2 when the source is missing and 3 when the target's folder is not registered; otherwise
// any file at the target is overwritten.
int FakePlatform::copy_file(const std::string& from, const std::string& to) {
  auto it = files.find(key(from));
  if (it == files.end())
    return 2;
  if (!folders.count(parent_of(key(to))))
    return 3;
  files[key(to)] = it->second;
  return 0;
}

int FakePlatform::run_command(const std::string& line) {
  commands.push_back(line);
  return 0;
}

void FakePlatform::set_env(const std::string& name, const std::string& value) {
  std::string k = name;
  // Names are upper-cased here and in get_env, so lookups ignore case.
  std::transform(k.begin(), k.end(), k.begin(), ::toupper);
  env[k] = value;
}

std::optional<std::string> FakePlatform::get_env(const std::string& name) {
  std::string k = name;
  std::transform(k.begin(), k.end(), k.begin(), ::toupper);
  auto it = env.find(k);
  if (it == env.end())
    return std::nullopt;
  return it->second;
}

std::unique_ptr<RecordFile> FakePlatform::new_record_file() {
  // The record file holds a reference to this machine and must not outlive it.
  return std::make_unique<FakeRecordFile>(*this);
}

} // namespace qov::testing
