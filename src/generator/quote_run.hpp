#pragma once
// The run from start to end: the banner, the settings, the quote pick, both
// quote screens and "Done!".
#include "platform/host.hpp"

namespace tarnivello {

// Runs the whole program on the given host; gives the exit status.
int run_program(platform::Host& host);

// The program on this machine's terminal, file system and clock.
int quote_run();

}  // namespace tarnivello
