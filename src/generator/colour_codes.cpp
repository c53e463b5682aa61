#include "generator/colour_codes.hpp"

namespace tarnivello {

namespace {

// Index 0 is code 1. Each sequence first resets all attributes; the bright
// colours 8 to 15 add bold.
constexpr const char* colour_table[15] = {
    "\x1b[0;34m",   "\x1b[0;32m",   "\x1b[0;36m",   "\x1b[0;31m",   "\x1b[0;35m",
    "\x1b[0;33m",   "\x1b[0m",      "\x1b[0;1;30m", "\x1b[0;1;34m", "\x1b[0;1;32m",
    "\x1b[0;1;36m", "\x1b[0;1;31m", "\x1b[0;1;35m", "\x1b[0;1;33m", "\x1b[0;1m",
};

}  // namespace

void look_up_colour(Program& p, float value) {
  // Fifteen exact comparisons, each its own step; a value that matches none
  // leaves the escape of the last successful lookup.
  for (int code = 1; code <= 15; ++code) {
    bool match = false;
    p.step(colour_segment, static_cast<std::uint16_t>(0x0010 + 8 * code),
           [&] { match = value == static_cast<float>(code); });
    if (match) {
      p.step(colour_segment, static_cast<std::uint16_t>(0x0014 + 8 * code),
             [&] { p.state.colour_escape = colour_table[code - 1]; });
    }
  }
}

}  // namespace tarnivello
