#pragma once
// Typing and editing one line at the cursor, with the PC editing keys.
#include "services/line_text.hpp"
#include "services/text.hpp"

namespace tarnivello {

class Console;
class FailureTrap;

// Returns the typed line without its line end; at most longest_entry bytes.
// A break (Ctrl-C, Ctrl-Break) ends the run through the trap; redirected
// input that ends before a CR fails with 62.
Text input_line(Console& console, FailureTrap& trap);

}  // namespace tarnivello
