#pragma once
// The command line, read the GNU way: "--" ends the options, short options
// combine (-nv), a value follows its option as "--line=N", "--line N",
// "-C DIR" or "-CDIR", and a long option may be shortened to any prefix
// that names only one. Nothing is read or written before it is read
// whole; the first fault refuses it (exit status 2).
#include <optional>
#include <string>
#include <vector>

#include "generator/run_options.hpp"
#include "generator/settings_edit.hpp"
#include "platform/host/terminal.hpp"

namespace tarnivello {

enum class CommandAction { run, help, version, refuse };

// The form of an import's source: the one found (fortune's when a line
// holds "%" alone), or the one asked for.
enum class ImportForm { found, lines, fortune };

// A fortune's lines kept as rows (the default), or joined into one.
enum class ImportRows { kept, joined };

// --import FILE...: QUOTES.BBS written from the files ("-" for standard
// input), in their order, instead of a run.
struct ImportRequest {
  std::vector<std::string> sources;
  ImportForm form = ImportForm::found;
  ImportRows rows = ImportRows::kept;
  std::string encoding;  // as named; empty: UTF-8 (or UTF-16 by its mark)
  bool exact = false;  // --import-exact: a quote that needs a plain form is left out
};

struct CommandLine {
  CommandAction action = CommandAction::run;
  std::string refused;  // why, when refused: the line for standard error, without its head
  // -C DIR, in their order; each is entered from the one before.
  std::vector<std::string> directories;
  RunOptions options;
  std::optional<ImportRequest> import;
  // --set NAME=VALUE, in their order: TN.CFG written instead of a run.
  std::vector<SettingRequest> settings;
};

CommandLine read_command_line(const std::vector<std::string>& arguments);

// "HH:MM:SS.hh", two digits each; nothing for any other form or a time
// that no clock reads.
std::optional<platform::TimeOfDay> time_of_day_from(const std::string& text);
// NAME=VALUE of --set; the refusal, for a usage error, when the name is
// none that --set knows (the refusal lists them), or a colour's value is
// no colour.
struct SetArgument {
  std::optional<SettingRequest> request;
  std::string refused;
};
SetArgument set_argument_from(const std::string& text);
// A whole number from 1 written in decimal digits; nothing otherwise.
std::optional<std::uint64_t> line_number_from(const std::string& text);

std::string help_text();     // for standard output, ending in a line end
std::string version_text();  // "tarnivello <version>" and a line end
// The line for standard error, without its line end.
std::string refusal_text(const std::string& why);

// Answers a command line other than a run: the help or the version on
// standard output, or the refusal on standard error. Gives the exit status.
int answer_command_line(const CommandLine& command, platform::Terminal& terminal);

}  // namespace tarnivello
