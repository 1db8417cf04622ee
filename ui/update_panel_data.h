// The stored panel "PSETUP": the update panel's definition, held by the
// program and loaded into the GUI library with code 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qov {

inline constexpr std::size_t kPsetupDefinitionLength = 1368;

// The key codes of the panel's buttons.
enum PsetupKey : int16_t {
  kPsetupCancel = 3,          // "Cancelar"
  kPsetupOk = 15,             // "OK"
  kPsetupOtherVersions = 316, // "Outras Versões"
};

// The block for code 128: return code, "PSETUP  ", then the 1,368-byte
// definition. The same bytes on every call but the return code, which the
// library fills.
std::span<uint8_t> psetup_stored_panel();
// The block as built at program start.
void reset_psetup_stored_panel();

} // namespace qov
