#pragma once
// PC colour codes 1 to 15 and the ANSI sequences that select them.
#include "generator/program.hpp"

namespace tarnivello {

// Replaces the program's colour escape when the value is one of the codes
// 1 to 15 exactly; otherwise leaves it as it is.
void look_up_colour(Program& program, float value);

}  // namespace tarnivello
