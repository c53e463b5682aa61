#pragma once
// PC colour codes 1 to 15 and the ANSI sequences that select them.
#include <array>

#include "generator/program.hpp"

namespace tarnivello {

// The PC's names of the colours 0 to 15, as messages give them.
inline constexpr std::array<const char*, 16> colour_names = {
    "black",     "blue",        "green",      "cyan",      "red",         "magenta",
    "brown",     "light grey",  "dark grey",  "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",   "white"};

// Replaces the program's colour escape when the value is one of the codes
// 1 to 15 exactly; otherwise leaves it as it is.
void look_up_colour(Program& program, float value);

}  // namespace tarnivello
