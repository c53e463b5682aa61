#include "app/entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.hpp"
#include "app/import_command.hpp"
#include "app/set_command.hpp"
#include "generator/program_run.hpp"
#include "platform/posix/directory_owner.hpp"
#include "platform/posix/given_paths.hpp"
#include "platform/posix/posix_clock.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/posix_terminal.hpp"
#include "platform/posix/process_settings.hpp"
#include "platform/posix/start_up_pages.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"

namespace tarnivello {

namespace {

// Where a run refused for its working directory is reported from: the
// first read of the run, which it never gets to.
constexpr Location refusal_location{0x1A20, 0x0068};

// -C DIR, each from the one before, as `git -C` takes them: a Linux path as
// given. Every directory is entered before anything in it is looked at, so
// a check of whom the directory belongs to, made for the current
// directory, covers these too; the links on the way, and on the path the
// shell gave the working directory, are judged once that is known. Gives
// false, with the line for standard error written, when one cannot be
// entered.
bool enter_directories(const std::vector<std::string>& directories,
                       platform::Terminal& terminal, std::vector<platform::LinkFacts>& links) {
  platform::EnteredDirectories entered =
      platform::enter_given_directories(directories, std::getenv("PWD"));
  links = std::move(entered.links);
  if (entered.entered) return true;
  terminal.diagnostic(std::string(program_name) + ": cannot change to directory " +
                      printable_text(entered.failed) + ": " + std::strerror(entered.error_number));
  return false;
}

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

#ifdef TARNIVELLO_GIVE_BACK_START_UP_PAGES
  // The loader's and the C library's start-up code is done with: its pages
  // go now, so that a run's peak memory is what the run itself touches.
  platform::give_back_start_up_pages();
#endif
  platform::ProcessSettings process;  // first in, last out
  platform::PosixTerminal terminal;
  std::vector<platform::LinkFacts> links;
  if (!enter_directories(command.directories, terminal, links)) return exit_failure;
  // Who the run acts as is settled before anything is read, in the
  // directory -C entered last. A refusal ends the run at once with its
  // report: no setup questions, which would only write TN.CFG into the
  // same directory. --show, --check, an import and --set give no report:
  // their standard output is a screen, the check's or the import's
  // summary, or nothing.
  platform::OwnerDecision owner = platform::act_as_working_directory_owner();
  if (!owner.refused) {
    if (auto refused = platform::judge_given_links(links, owner.checked->user())) {
      owner = platform::OwnerDecision{};
      owner.refused = true;
      owner.path = refused->path;
      owner.reason = refused->reason;
    }
  }
  if (owner.refused) {
    Failure refusal(FailureNumber::permission_denied, Cause{owner.path, owner.reason});
    terminal.diagnostic(FailureTrap::diagnostic_text(refusal, refusal_location));
    if (command.options.mode == RunMode::run && !command.import && command.settings.empty()) {
      terminal.write_output(FailureTrap::report_text(refusal.number(), refusal_location));
    }
    terminal.restore();
    process.hold_signals_to_the_end();
    return exit_failure;
  }
  platform::PosixFileSystem files;
  files.hold_working_directory(std::move(owner.directory), owner.directory_path, owner.status,
                               std::move(*owner.checked));
  files.set_acting_as(owner.acting_as);
  platform::PosixClock clock;
  platform::Host host{files, terminal, clock};
  int status = command.import ? run_import(host, *command.import, command.options.verbose)
               : !command.settings.empty()
                   ? run_set(host, command.settings, command.options.verbose)
                   : run_program(host, command.options);
  // The run's end is settled: a signal from here on changes nothing.
  process.hold_signals_to_the_end();
  return status;
}

}  // namespace tarnivello
