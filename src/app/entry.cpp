#include "app/entry.hpp"

#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "generator/quote_run.hpp"
#include "platform/posix/posix_clock.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/posix_terminal.hpp"
#include "platform/posix/process_settings.hpp"

namespace tarnivello {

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
  platform::PosixFileSystem files;
  platform::PosixClock clock;
  platform::Host host{files, terminal, clock};
  return run_program(host);
}

}  // namespace tarnivello
