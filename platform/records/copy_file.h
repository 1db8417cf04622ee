// A file copied over the one before it, the same way on every platform.
//
// The source is looked at first, then the target: a missing or unreadable
// source, a folder or a link at the target's name, a folder that is not there
// are each refused before anything is written. The bytes go to a new file
// beside the target, which is renamed over it, so a copy that fails half-way
// leaves the old target as it was; a read-only target is replaced like any
// other. A link at the target's name is refused, never followed nor
// replaced: the installer writes into folders a user may have made, and a
// link there would send an administrator's write elsewhere. The folder
// itself may be reached through a link (CopyFiles in byte_files.h).
#pragma once

#include <string>

#include "platform/records/byte_files.h"

namespace qov::records {

// 0, or the file system's own number for the step that failed (the status
// a trace records for the copy).
int copy_file(CopyFiles& files, const std::string& from, const std::string& to);

} // namespace qov::records
