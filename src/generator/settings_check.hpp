#pragma once
// --check: TN.CFG read as a run reads it and shown value by value, and
// QUOTES.BBS read byte by byte; whatever either holds that a run would not
// show as the operator meant is listed as FILE:LINE: warning: ... (as
// compilers list, so editors can jump there). Nothing is written, no lock
// is taken and the console is not drawn.
#include <string>

#include "platform/host/file_system.hpp"
#include "platform/host/host.hpp"

namespace tarnivello {

struct CheckReport {
  std::string text;  // for standard output: how TN.CFG reads, the findings, a summary
  int findings = 0;
};

CheckReport check_report(platform::FileSystem& files);

// Writes the report to standard output; gives 0 when nothing was found,
// else 1.
int check_files(platform::Host& host);

}  // namespace tarnivello
