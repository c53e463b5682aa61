#pragma once
// The run from start to end: the banner, the settings, the quote pick, both
// quote screens and "Done!"; or, as the options ask, the check of the
// files, or one screen shown on standard output.
#include "generator/run_options.hpp"
#include "platform/host/host.hpp"

namespace tarnivello {

class Program;

// Runs the whole program on the given host; gives the exit status.
int run_program(platform::Host& host, const RunOptions& options = {});
// The run with the program state given (and its options set), for a
// caller that looks at the run's values once it has ended.
int run_program(Program& program);

}  // namespace tarnivello
