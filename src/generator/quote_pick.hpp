#pragma once
// Picks one line of QUOTES.BBS at random into the run's quote.
namespace tarnivello {

inline constexpr char quote_list_name[] = "QUOTES.BBS";

class Program;

void pick_quote(Program& program);

}  // namespace tarnivello
