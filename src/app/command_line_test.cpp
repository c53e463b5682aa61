#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/host/fakes/fake_terminal.hpp"

namespace tarnivello {
namespace {

TEST(CommandLine, EachFormAndWhatItDoes) {
  using Action = CommandAction;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string refused;
  };
  const Case cases[] = {
      {{}, Action::run, ""},
      {{"--help"}, Action::help, ""},
      {{"-h"}, Action::help, ""},
      {{"--version"}, Action::version, ""},
      {{"-V"}, Action::version, ""},
      {{"--version", "--help"}, Action::version, ""},  // the first decides
      {{"-"}, Action::refuse, "-"},
      {{"--"}, Action::refuse, "--"},
      {{""}, Action::refuse, ""},
      {{"-v"}, Action::refuse, "-v"},
      {{"--HELP"}, Action::refuse, "--HELP"},
      {{"--help=x"}, Action::refuse, "--help=x"},
      {{"TN.CFG"}, Action::refuse, "TN.CFG"},
      {{"--help", "extra"}, Action::refuse, "extra"},  // refused wherever it stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    CommandLine command = read_command_line(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.refused, c.refused);
  }
}

TEST(CommandLine, AnswersOnTheirStreamsWithTheirStatus) {
  struct Case {
    CommandLine command;
    int status;
    std::string output;
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      {{CommandAction::help, ""}, 0, help_text(), {}},
      {{CommandAction::version, ""}, 0, version_text(), {}},
      {{CommandAction::refuse, "--frob"},
       2,
       "",
       {"tarnivello: unknown argument \"--frob\"; try 'tarnivello --help' for more information"}},
      // One line whatever the argument holds.
      {{CommandAction::refuse, "a\nb\x1b"},
       2,
       "",
       {"tarnivello: unknown argument \"a\\nb\\x1b\"; try 'tarnivello --help' for more "
        "information"}},
  };
  for (const auto& c : cases) {
    platform::FakeTerminal terminal;
    EXPECT_EQ(answer_command_line(c.command, terminal), c.status);
    EXPECT_EQ(terminal.output, c.output);
    EXPECT_EQ(terminal.diagnostics, c.diagnostics);
    EXPECT_EQ(terminal.presents, 0);
  }
  EXPECT_TRUE(
      std::regex_match(version_text(), std::regex("tarnivello [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  EXPECT_TRUE(help_text().starts_with("Usage: tarnivello [--help | --version]\n"));
  EXPECT_TRUE(help_text().ends_with(".\n"));
}

}  // namespace
}  // namespace tarnivello
