#pragma once
// The run from start to end: the banner, the settings, the quote pick, both
// quote screens and "Done!".
#include "platform/host/host.hpp"

namespace tarnivello {

class Program;

// Runs the whole program on the given host; gives the exit status.
int run_program(platform::Host& host);
// The same with the program state given, for a caller that looks at the
// run's values once it has ended.
int run_program(Program& program);

}  // namespace tarnivello
