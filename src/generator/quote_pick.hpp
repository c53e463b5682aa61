#pragma once
// Picks one line of QUOTES.BBS at random into the run's quote.
#include "generator/program.hpp"

namespace tarnivello {

inline constexpr char quote_list_name[] = "QUOTES.BBS";

void pick_quote(Program& program);

}  // namespace tarnivello
