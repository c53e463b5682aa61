#pragma once
// What the command line asks of a run beyond a run without options. Plain
// values only: the top layer reads the command line, the run acts on this.
#include <cstdint>
#include <optional>

#include "platform/host/clock.hpp"

namespace tarnivello {

enum class RunMode {
  run,         // the screens written into the output directory
  check,       // TN.CFG and QUOTES.BBS read and judged; nothing written
  show_ansi,   // the ANSI screen to standard output instead of the files
  show_plain,  // the plain screen likewise
};

struct RunOptions {
  RunMode mode = RunMode::run;
  bool no_setup = false;   // a failure never starts the setup questions
  std::uint64_t line = 0;  // the quote is this line of the list (from 1); 0: a random pick
  std::optional<platform::TimeOfDay> at;  // the time of day the pick uses, in place of the clock
  bool verbose = false;    // one line on standard error after "Done!"
  bool strict = false;     // a run that would warn fails instead, the screens kept as they were

  bool showing() const { return mode == RunMode::show_ansi || mode == RunMode::show_plain; }
};

}  // namespace tarnivello
