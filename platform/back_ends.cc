#include "platform/back_ends.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/gui/answer_file.h"
#include "platform/gui/script_gui.h"
#include "platform/programs/extraction_core.h"
#include "platform/programs/helper_programs.h"
#include "system/external_programs.h"
#include "system/platform_services.h"
#include "system/process_exit.h"
#include "system/trace.h"
#include "ui/gui_library.h"

namespace qov {
namespace {

// What the choice makes itself, for the whole run.
struct Chosen {
  std::optional<AnswerFile> answers;
  std::unique_ptr<GuiLibrary> script_gui;
  std::unique_ptr<FolderDialog> script_dialog;
  std::unique_ptr<Reredodi> reredodi;
  std::unique_ptr<HelperPrograms> programs;
};

Chosen& chosen() {
  static Chosen c;
  return c;
}

[[noreturn]] void fail(ExitStatus status, const std::string& message) {
  std::fprintf(stderr, "qov-setup: %s\n", message.c_str());
  stop_process_with(status);
}

// The answer file named by QOV_GUI_SCRIPT, or nothing when it names none.
const char* answer_file_name() {
  const char* script = std::getenv("QOV_GUI_SCRIPT");
  return script != nullptr && *script != '\0' ? script : nullptr;
}

} // namespace

void wire_back_ends(PlatformParts& parts) {
  std::string error;
  if (!open_trace_from_environment(&error))
    fail(ExitStatus::kUsage, error);
  PlatformServices* machine = parts.machine(&error);
  if (machine == nullptr)
    fail(ExitStatus::kUsage, error);
  set_platform(machine);
  // An extraction cut short by a killed process or a power cut is finished
  // or undone before anything else runs.
  ExtractionHost& host = parts.extraction_host();
  recover_interrupted_extractions(host);

  Chosen& c = chosen();
  c.reredodi = std::make_unique<Reredodi>(host);
  FrontEnd front;
  if (const char* script = answer_file_name()) {
    c.answers = AnswerFile::load(script, &error);
    if (!c.answers)
      fail(ExitStatus::kAnswerFileFault, "answer file " + error);
    c.script_gui = std::make_unique<ScriptGui>(*c.answers);
    c.script_dialog = std::make_unique<ScriptFolderDialog>(*c.answers);
    front = {c.script_gui.get(), c.script_dialog.get(), c.reredodi.get()};
  } else if (!parts.front_end(*c.reredodi, &front, &error)) {
    fail(ExitStatus::kUsage, error);
  }

  c.programs = std::make_unique<HelperPrograms>(front.extractor, front.dialog);
  set_gui_library(front.gui);
  set_external_programs(c.programs.get());
}

} // namespace qov
