#pragma once
// The first-run dialogue: asks for the output directory and the saying,
// writes TN.CFG with the default colours and runs the failed step again.
#include "generator/program.hpp"

namespace tarnivello {

// The two reserved lines written at the top of TN.CFG. Each reads back as
// one field: line 1 as a text, line 2 as a number.
inline constexpr char reserved_line_1[] = "Tarnivello settings";
inline constexpr char reserved_line_2[] = "1.5";

void run_setup_dialogue(Program& program);

}  // namespace tarnivello
