/*
 * Builds each installer message as a Message value and shows it through one shared GUI block.
 * show_message clears the block's parts and writes the number, the caller letters, the title and
 * the padded text. It then calls code 48 and reads the answer back from letter 4 of the same
 * block. The block keeps its last contents between calls until reset_message_block rebuilds it.
 */
#include "ui/message_block.h"

#include <cstring>

#include "system/fixed_text.h"
#include "system/win1252.h"
#include "ui/gui_layouts.h"
#include "ui/gui_library.h"

namespace qov {
namespace {

using namespace message_block_layout;

Message make(int16_t number, const char (&letters)[4], const char* title, const char* text,
             Message::Padding padding) {
  Message m;
  m.number = number;
  // Only the three caller letters are copied; the literal's fourth char, its terminating NUL, is
  // not.
  std::memcpy(m.letters, letters, 3);
  m.title = w1252(title);
  m.text = w1252(text);
  m.text_padding = padding;
  return m;
}

} // namespace

Message cd_not_found_message() {
  return make(1, "s\0\0", "QOV-Software      Erro de Instalação",
              "Não foi encontrado \"CD de Instalação\"", Message::Padding::kSpaces);
}

Message version_too_old_message() {
  return make(1, "\0\0\0", "Versão Desactualizada!",
              "Este CD só permite instalar Versões 4.89x ou posteriores.", Message::Padding::kNuls);
}

Message cancel_question() {
  return make(1, "qny", "Cancelamento da Instalação", "Pretende cancelar a Instalação?",
              Message::Padding::kSpaces);
}

Message no_folder_question() {
  return make(1, "qyy", "Não indicou directório de Instalação",
              "Pretende repetir directório de Instalação", Message::Padding::kSpaces);
}

Message completion_message(const std::string& text) {
  Message m = make(2, "io\0", "Fim da Instalação", "", Message::Padding::kNuls);
  // The caller's text is stored as given, without the w1252 conversion make applies.
  m.text = text;
  return m;
}

GuiBlock& message_block() {
  static GuiBlock block(kHeader, kVariableSize);
  return block;
}

void reset_message_block() {
  message_block() = GuiBlock(kHeader, kVariableSize);
}

char show_message(const Message& message) {
  GuiBlockView v = message_block().view();
  v.clear_parts();
  v.set_number(kMessageNumber, message.number);
  for (std::size_t i = 0; i < kCallerLetters; ++i)
    v.set_character(i + 1, message.letters[i]);
  Field variable = as_field(v.variable_part());
  set_text(variable.first(kTitleWidth), message.title);
  Field text = variable.subspan(kTitleWidth, kTextWidth);
  if (message.text_padding == Message::Padding::kSpaces) {
    set_text(text, message.text);
  } else {
    // NUL padding: the field is first all NULs, then the text is copied in. A text longer than the
    // field is cut to its width without error.
    set_nuls(text);
    std::memcpy(text.data(), message.text.data(), std::min(text.size(), message.text.size()));
  }
  gui_call(kGuiMessage, message_block().bytes());
  // Read through the same view after the call, so it sees what the GUI wrote into the block.
  return v.character(kAnswerLetter);
}

} // namespace qov
