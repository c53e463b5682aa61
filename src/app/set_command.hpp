#pragma once
// --set at the top: each text typed in UTF-8 made into code page 437 by
// the import's own conversion, so that a value and an imported quote
// spell a character alike; then TN.CFG edited (settings_edit.hpp).
#include <span>
#include <string_view>

#include "generator/settings_edit.hpp"
#include "platform/host/host.hpp"
#include "services/text.hpp"

namespace tarnivello {

// The text in code page 437, as --import writes a one-line quote: blanks
// at its ends dropped, a tab a blank, punctuation the code page lacks the
// plain way. Raises 5 with the import's reason (and the character's place)
// where a character has no form there. Control bytes stay as they are,
// for the edit to refuse with its own reason.
Text code_page_text(std::string_view utf8);

// Gives the exit status.
int run_set(platform::Host& host, std::span<const SettingRequest> requests, bool verbose);

}  // namespace tarnivello
