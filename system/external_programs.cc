/*
 * Holds the one registered program back end and the two fixed byte blocks that callers fill before
 * calling REREDODI or RAVUVU32 and read afterwards. Each call traces the block as hex, records its
 * result as the pending exit code and returns it. With no back end set, both calls report 0
 * without running anything.
 */
#include "system/external_programs.h"

#include <cstring>
#include <string>

#include "system/process_exit.h"
#include "system/trace.h"

namespace qov {
namespace {
ExternalPrograms* g_programs = nullptr;
ExtractionBlock g_extraction{};
FolderDialogBlock g_folder_dialog{};

// Views the whole block, padding included, as raw bytes for the hex trace.
template <typename Block> std::span<const uint8_t> bytes_of(const Block& block) {
  return {reinterpret_cast<const uint8_t*>(&block), sizeof block};
}
} // namespace

void set_external_programs(ExternalPrograms* programs) {
  g_programs = programs;
}

ExtractionBlock& extraction_block() {
  return g_extraction;
}
FolderDialogBlock& folder_dialog_block() {
  return g_folder_dialog;
}

void reset_external_program_blocks() {
  std::memset(&g_extraction, 0, sizeof g_extraction);
  std::memset(&g_folder_dialog, 0, sizeof g_folder_dialog);
}

int32_t call_reredodi() {
  TraceObject object{std::string(kReredodi)};
  object.hex("in", bytes_of(g_extraction));
  std::string error;
  int32_t result = g_programs != nullptr ? g_programs->extract(g_extraction, &error) : 0;
  set_pending_exit_code(result);
  // Every result but 0 is an archive that did not arrive whole.
  if (result != 0)
    note_failed_step();
  object.num("result", result);
  if (!error.empty())
    object.str("error", error);
  trace(object);
  return result;
}

int32_t call_ravuvu32() {
  TraceObject object{std::string(kRavuvu32)};
  object.hex("in", bytes_of(g_folder_dialog));
  int32_t result = g_programs != nullptr ? g_programs->folder_dialog(g_folder_dialog) : 0;
  set_pending_exit_code(result);
  // The dialog writes its answer into the block, so the block is traced both before and after the
  // call.
  trace(object.hex("out", bytes_of(g_folder_dialog)).num("result", result));
  return result;
}

void release_program(std::string_view program) {
  if (g_programs != nullptr)
    g_programs->release(program);
  trace(TraceObject("release").str("program", program));
}

} // namespace qov
