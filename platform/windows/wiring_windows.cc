// The Windows build's parts (back_ends.h chooses among them): the Windows
// machine, REREDODI's Win32 write layer, and the Win32 front end with its
// folder page. With the Win32 front end, archives are extracted on a worker
// thread while the window thread shows the progress and keeps its windows
// alive.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/back_ends.h"
#include "platform/programs/extraction_core.h"
#include "platform/windows/process_hardening.h"
#include "platform/windows/threaded_extractor.h"
#include "platform/windows/win32_folder_dialog.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_progress.h"
#include "platform/windows/windows_machine.h"
#include "platform/windows/zip_extractor.h"
#include "platform/wiring.h"

namespace qov {
namespace {

class WindowsParts : public PlatformParts {
public:
  PlatformServices* machine(std::string*) override { return &machine_; }

  ExtractionHost& extraction_host() override { return host_; }

  bool front_end(Reredodi& reredodi, FrontEnd* out, std::string*) override {
    gui_ = std::make_unique<Win32Gui>();
    dialog_ = std::make_unique<Win32FolderDialog>(gui_.get());
    progress_queue_ = std::make_unique<ProgressQueue>();
    progress_window_ = std::make_unique<Win32ProgressWindow>(*gui_);
    reredodi.set_progress(progress_queue_.get());
    extractor_ = std::make_unique<ThreadedExtractor>(reredodi, *progress_queue_, *progress_window_);
    *out = {gui_.get(), dialog_.get(), extractor_.get()};
    return true;
  }

private:
  WindowsMachine machine_;
  WindowsExtraction host_;
  std::unique_ptr<Win32Gui> gui_;
  std::unique_ptr<Win32FolderDialog> dialog_;
  std::unique_ptr<ProgressQueue> progress_queue_;
  std::unique_ptr<Win32ProgressWindow> progress_window_;
  // REREDODI on a worker thread under the progress window.
  std::unique_ptr<ThreadedExtractor> extractor_;
};

WindowsParts& parts() {
  static WindowsParts p;
  return p;
}

} // namespace

void wire_platform() {
  // First, before any DLL not yet loaded can load.
  harden_process();
  // Files and the standard streams in binary mode, as on POSIX: the trace
  // and the answer file are the same bytes in both builds.
  _fmode = _O_BINARY;
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  wire_back_ends(parts());
}

} // namespace qov
