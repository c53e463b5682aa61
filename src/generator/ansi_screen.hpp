#pragma once
// QUOTE.ANS: the coloured quote screen, written to channel 2.
#include "generator/program.hpp"

namespace tarnivello {

void write_ansi_screen(Program& program);

}  // namespace tarnivello
