#pragma once
// QUOTE.ASC: the plain quote screen, written to channel 3.
#include "generator/program.hpp"

namespace tarnivello {

void write_plain_screen(Program& program);

}  // namespace tarnivello
