#include "install/completion.h"

#include <cstring>
#include <string>
#include <string_view>

#include "install/application_archives.h"
#include "install/choice_tables.h"
#include "install/install_choices.h"
#include "system/fixed_text.h"
#include "system/primitives.h"
#include "system/process_exit.h"
#include "system/win1252.h"
#include "ui/message_block.h"
#include "ui/windows.h"

namespace qov {
namespace {

// folder, stem, version, the country digit when asked for, ".doc". Angola's
// documents carry the country in the version digits; the replacement is made
// in the file name only, so that a folder holding "4601" keeps its name.
void join_document(Field field, ConstField folder, std::string_view stem, bool with_digit) {
  const InstallChoices& c = install_choices;
  NameJoiner name(field);
  std::size_t folder_length = name.folder(folder).length();
  name.literal(stem).choice(c.version_code);
  if (with_digit)
    name.choice(c.country_digit);
  name.literal(".doc");
  c.apply_angola_digits(field.subspan(folder_length));
}

void copy_document(ConstField source_folder, std::string_view stem, bool with_digit) {
  join_document(primitive_area.copy_source, source_folder, stem, with_digit);
  join_document(primitive_area.copy_target, install_choices.target_folder, stem, with_digit);
  copy_file();
}

void copy_documents() {
  if (install_choices.is_zavod())
    copy_document(posto_source_folder, "\\pos0", true);
  else
    copy_document(app_source_folder, "\\qov", false);
  copy_document(app_source_folder, "\\emp0", true);
}

// The first character of the target folder before its first ":", or a space.
char target_drive_letter() {
  std::string_view folder = view(install_choices.target_folder);
  std::string_view drive = folder.substr(0, folder.find(':'));
  return drive.empty() ? ' ' : drive[0];
}

// Runs the product's batch file in the target folder, with "cobdir" set for it.
void launch_product(char drive) {
  primitive_area.drive_letter[0] = drive;
  set_drive();
  set_spaces(primitive_area.name_text);
  std::memcpy(primitive_area.name_text, install_choices.target_folder,
              sizeof install_choices.target_folder);
  change_folder();
  std::string command = "set cobdir=qovxxx & %comspec% /C call ";
  command += install_choices.target_module().batch_file;
  set_text(primitive_area.name_text, command);
  run_command();
}

// Tells the user what to run in the target folder.
void show_closing_message() {
  std::string text = "Deve executar \"";
  text += install_choices.target_module().closing_name;
  text += "\" na Pasta \"";
  text += folder_piece(install_choices.target_folder);
  text += w1252("\" para configurar Instalação.");
  show_message(completion_message(text));
}

} // namespace

void complete_installation() {
  copy_documents();
  close_gui();
  char drive = target_drive_letter();
  if (drive >= 'A' && drive <= 'Z')
    launch_product(drive);
  else
    show_closing_message();
  stop_process();
}

} // namespace qov
