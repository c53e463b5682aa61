#include "app/entry.hpp"

#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "generator/quote_run.hpp"
#include "platform/posix/directory_owner.hpp"
#include "platform/posix/posix_clock.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/posix_terminal.hpp"
#include "platform/posix/process_settings.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"

namespace tarnivello {

namespace {

// Where a run refused for its working directory is reported from: the
// first read of the run, which it never gets to.
constexpr Location refusal_location{0x1A20, 0x0068};

}  // namespace

int quote_run(int argc, const char* const argv[]) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  CommandLine command = read_command_line(arguments);
  if (command.action != CommandAction::run) {
    // Answered before anything is opened, read or written.
    platform::PosixTerminal terminal;
    return answer_command_line(command, terminal);
  }

  platform::ProcessSettings process;  // first in, last out
  platform::PosixTerminal terminal;
  // Who the run acts as is settled before anything is read. A refusal
  // ends the run at once with its report: no setup questions, which
  // would only write TN.CFG into the same directory.
  if (platform::OwnerDecision owner = platform::act_as_working_directory_owner(); owner.refused) {
    Failure refusal(FailureNumber::permission_denied, Cause{owner.path, owner.reason});
    terminal.diagnostic(FailureTrap::diagnostic_text(refusal, refusal_location));
    terminal.write_output(FailureTrap::report_text(refusal.number(), refusal_location));
    terminal.restore();
    process.hold_signals_to_the_end();
    return exit_failure;
  }
  platform::PosixFileSystem files;
  platform::PosixClock clock;
  platform::Host host{files, terminal, clock};
  int status = run_program(host);
  // The run's end is settled: a signal from here on changes nothing.
  process.hold_signals_to_the_end();
  return status;
}

}  // namespace tarnivello
