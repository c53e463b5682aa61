#pragma once
// The run from start to end: the banner, the settings, the quote pick, both
// quote screens and "Done!".
#include "platform/host.hpp"

namespace tarnivello {

class Program;

// Runs the whole program on the given host; gives the exit status.
int run_program(platform::Host& host);
// The same with the program state given, for a caller that looks at the
// run's values once it has ended.
int run_program(Program& program);

// The program on this machine's terminal, file system and clock, given the
// command line (argv[0] is the program's name); gives the exit status.
int quote_run(int argc, const char* const argv[]);

}  // namespace tarnivello
