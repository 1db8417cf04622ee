// Which back ends serve a run, chosen the same way in every build:
//
// 1. the trace (QOV_TRACE);
// 2. the machine (on Linux from QOV_MACHINE);
// 3. every extraction an earlier run left interrupted, finished or undone
//    before anything else runs;
// 4. the GUI library and the folder dialog: the answer file when
//    QOV_GUI_SCRIPT names one, else the build's interactive front end;
// 5. the helper programs: REREDODI (the extraction core over the machine's
//    write layer, with the front end's progress) and the folder dialog.
//
// A build gives only the objects it makes (PlatformParts); a usage error
// is said on standard error and ends the process before any window opens.
#pragma once

#include <string>

namespace qov {

class ExtractionHost;
class Extractor;
class FolderDialog;
class GuiLibrary;
class PlatformServices;
class Reredodi;

// The interactive front end of a build, owned by the build's parts.
struct FrontEnd {
  GuiLibrary* gui = nullptr;
  FolderDialog* dialog = nullptr;
  // What REREDODI runs with this front end: `reredodi` (given a progress
  // sink of the front end's) or a wrapper of it.
  Extractor* extractor = nullptr;
};

// What differs between the builds: the objects each makes. They live as
// long as the parts do (the whole run).
class PlatformParts {
public:
  virtual ~PlatformParts() = default;
  // The machine of the run; nullptr, with the reason, on a usage error.
  virtual PlatformServices* machine(std::string* error) = 0;
  // REREDODI's archives and destinations on that machine.
  virtual ExtractionHost& extraction_host() = 0;
  // The interactive front end around `reredodi`; false, with the reason,
  // when this run can have none.
  virtual bool front_end(Reredodi& reredodi, FrontEnd* out, std::string* error) = 0;
};

// Chooses and installs the run's back ends with the build's parts. Ends the
// process with ExitStatus::kUsage (no trace, no machine, no front end) or
// kAnswerFileFault (an answer file that cannot be loaded).
void wire_back_ends(PlatformParts& parts);

} // namespace qov
