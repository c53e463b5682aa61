#include "app/command_line.hpp"

#include "services/failure.hpp"
#include "services/failure_trap.hpp"

#ifndef TARNIVELLO_VERSION
#error "the build gives TARNIVELLO_VERSION, from the file VERSION"
#endif

namespace tarnivello {

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  CommandLine command;
  for (const std::string& argument : arguments) {
    CommandAction action = CommandAction::refuse;
    if (argument == "--help" || argument == "-h") action = CommandAction::help;
    if (argument == "--version" || argument == "-V") action = CommandAction::version;
    if (action == CommandAction::refuse) return CommandLine{action, argument};
    if (command.action == CommandAction::run) command.action = action;
  }
  return command;
}

std::string help_text() {
  return "Usage: tarnivello [--help | --version]\n"
         "\n"
         "Writes a quote-of-the-day screen for a bulletin board: picks one line of\n"
         "QUOTES.BBS at random and writes QUOTE.ANS and QUOTE.ASC into the output\n"
         "directory named in TN.CFG. Both are read from the current directory; when\n"
         "TN.CFG is missing, the directory and a heading line are asked for first.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Exit status: 0 done, 1 after a failure report, 2 for a usage error,\n"
         "130 after a break, 128+n after termination signal n. Every failure\n"
         "also gives one line with its cause on standard error. See tarnivello(1).\n";
}

std::string version_text() { return std::string(program_name) + " " TARNIVELLO_VERSION "\n"; }

std::string refusal_text(const std::string& argument) {
  return std::string(program_name) + ": unknown argument " + printable_text(argument) +
         "; try 'tarnivello --help' for more information";
}

int answer_command_line(const CommandLine& command, platform::Terminal& terminal) {
  switch (command.action) {
    case CommandAction::help:
    case CommandAction::version:
      terminal.write_output(command.action == CommandAction::help ? help_text() : version_text());
      if (std::string trouble = terminal.output_trouble(); !trouble.empty()) {
        terminal.diagnostic(std::string(program_name) + ": standard output: " + trouble);
        return exit_failure;
      }
      return exit_done;
    case CommandAction::refuse:
    case CommandAction::run:
      break;
  }
  terminal.diagnostic(refusal_text(command.refused));
  return exit_usage;
}

}  // namespace tarnivello
