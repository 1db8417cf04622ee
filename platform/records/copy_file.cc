#include "platform/records/copy_file.h"

namespace qov::records {
namespace {

// A step that failed without saying how still never reads as a success.
int status_of(int native) {
  return native != 0 ? native : -1;
}

} // namespace

int copy_file(CopyFiles& files, const std::string& from, const std::string& to) {
  int native = 0;
  std::unique_ptr<CopySource> source;
  if (files.open_source(from, &source, &native) != FileError::kNone)
    return status_of(native);
  std::unique_ptr<CopyFolder> folder;
  std::string name;
  if (files.open_target_folder(to, &folder, &name, &native) != FileError::kNone)
    return status_of(native);
  // Nothing there, or a file to replace; any other failure to look is left
  // to the write and the rename to report.
  FileError there = folder->look_at(name, &native);
  if (there == FileError::kLink || there == FileError::kIsFolder)
    return status_of(native);
  std::string made;
  if (folder->write_copy(*source, name, &made, &native) != FileError::kNone)
    return status_of(native);
  if (folder->replace(made, name, &native) != FileError::kNone) {
    int status = status_of(native);
    folder->remove(made);
    return status;
  }
  return 0;
}

} // namespace qov::records
