// The run's working areas, all in one list, and the one place that puts them
// in their state at program start.
//
// The installer's procedures share fixed working areas directly instead of
// passing arguments. A process starts with every area as reset_run_state()
// leaves it; tests and fuzz targets run many installations in one process
// and call it before each. A new working area is added to this list and to
// reset_run_state(), with its own reset beside its declaration.
//
//   working area                       declared in                     reset by
//   InstallChoices install_choices     install/install_choices.h       reset_install_choices
//   posto_source_folder,               install/application_archives.h  reset_source_folders
//     app_source_folder
//   RegisterFields register_fields     install/install_register.h      reset_register_fields
//   start-up's fields                  app/startup.h                   reset_startup_fields
//   PrimitiveArea primitive_area       system/primitives.h             reset_primitive_area
//   the extraction and folder-dialog   system/external_programs.h reset_external_program_blocks
//     blocks
//   the pending exit code, failed      system/process_exit.h           set_pending_exit_code,
//     steps                                                            reset_failed_steps
//   the screen tables                  ui/screen_tables.h              reset_screen_tables
//   the screen work area               ui/screens.h                    reset_screen_work_area
//   the panel, field and converse      ui/panel_blocks.h               reset_panel_blocks
//     blocks
//   the message block                  ui/message_block.h              reset_message_block
//   the stored panel "PSETUP"          ui/update_panel_data.h          reset_psetup_stored_panel
//
// What the run is wired to (the platform, the GUI library, the helper
// programs, the trace) is not run state: wire_platform() and the tests set it.
#pragma once

namespace qov {

// Puts every working area in its state at program start.
void reset_run_state();

} // namespace qov
