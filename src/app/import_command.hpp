#pragma once
// --import at the top: the source read whole and converted by the real
// host, once the run knows whom it acts as, then written as QUOTES.BBS.
#include "app/command_line.hpp"
#include "platform/host/host.hpp"

namespace tarnivello {

// Gives the exit status: 0 with QUOTES.BBS written; 1 when the source
// cannot be read or gives no quote, or the list cannot be written; 128+n
// after termination signal n. The old list stays on every road but the
// first.
int run_import(platform::Host& host, const ImportRequest& request, bool verbose);

}  // namespace tarnivello
