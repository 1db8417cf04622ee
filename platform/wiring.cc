// The Linux build's parts (back_ends.h chooses among them): the POSIX
// machine from QOV_MACHINE, REREDODI's POSIX write layer, and the terminal
// front end when standard input and output are a terminal.
#include "platform/wiring.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/back_ends.h"
#include "platform/posix/posix_machine.h"
#include "platform/programs/extraction_core.h"
#include "platform/programs/zip_extractor.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal_folder_dialog.h"
#include "platform/terminal/terminal_gui.h"
#include "platform/terminal/terminal_progress.h"

namespace qov {
namespace {

class PosixParts : public PlatformParts {
public:
  PlatformServices* machine(std::string* error) override {
    machine_ = PosixMachine::from_environment(error);
    if (machine_)
      host_.emplace(*machine_);
    return machine_.get();
  }

  ExtractionHost& extraction_host() override { return *host_; }

  bool front_end(Reredodi& reredodi, FrontEnd* out, std::string* error) override {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      *error = "no GUI library back end: set QOV_GUI_SCRIPT to an answer file, "
               "or run in a terminal";
      return false;
    }
    // Pictures and the folder dialog reach the machine through its names.
    PosixMachine* machine = machine_.get();
    gui_ = std::make_unique<TerminalGui>(
        terminal::Screen::instance(),
        [machine](const std::string& folder) { return machine->existing(folder); });
    dialog_ = std::make_unique<TerminalFolderDialog>(*gui_, machine);
    progress_ = std::make_unique<TerminalProgress>(*gui_);
    reredodi.set_progress(progress_.get());
    *out = {gui_.get(), dialog_.get(), &reredodi};
    return true;
  }

private:
  std::unique_ptr<PosixMachine> machine_;
  std::optional<HostExtraction> host_;
  std::unique_ptr<TerminalGui> gui_;
  std::unique_ptr<TerminalFolderDialog> dialog_;
  std::unique_ptr<TerminalProgress> progress_;
};

PosixParts& parts() {
  static PosixParts p;
  return p;
}

} // namespace

void wire_platform() {
  wire_back_ends(parts());
}

} // namespace qov
