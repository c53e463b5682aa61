#pragma once
// The command line. A run takes no arguments; --help and --version (-h
// and -V for short) answer and end at once, and any other argument is
// refused before anything is read or written.
#include <string>
#include <vector>

#include "platform/host/terminal.hpp"

namespace tarnivello {

enum class CommandAction { run, help, version, refuse };

struct CommandLine {
  CommandAction action = CommandAction::run;
  std::string refused;  // the first argument refused
};

// Every argument must be one of the four; the first of them decides.
CommandLine read_command_line(const std::vector<std::string>& arguments);

std::string help_text();     // for standard output, ending in a line end
std::string version_text();  // "tarnivello <version>" and a line end
// The line for standard error, without its line end.
std::string refusal_text(const std::string& argument);

// Answers a command line other than a run: the help or the version on
// standard output, or the refusal on standard error. Gives the exit status.
int answer_command_line(const CommandLine& command, platform::Terminal& terminal);

}  // namespace tarnivello
