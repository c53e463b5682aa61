#pragma once
// Picks one line of QUOTES.BBS at random into the run's quote.
#include "generator/program.hpp"

namespace tarnivello {

inline constexpr char quote_list_name[] = "QUOTES.BBS";
// Said when something else stands at the name.
inline constexpr char quote_list_is_a_file[] = "the list is read twice, so it must be a regular file";

void pick_quote(Program& program);

}  // namespace tarnivello
