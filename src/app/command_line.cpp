/*
 * Turns the argument strings into one CommandLine value, and answers a command line that is not a
 * run. read_command_line hands a fresh CommandLine to a Reader, whose loop sorts the arguments
 * into long options, short options and further import sources. Both option readers end in apply,
 * which checks the value, stores it and marks the option in given_. After the loop
 * combination_refused judges the options together, and only then sets the mode and the import, so
 * these two do not depend on the order of the arguments. A refusal travels back as an optional
 * string, and the first one stops the reading.
 */
#include "app/command_line.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "generator/colour_codes.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"

#ifndef TARNIVELLO_VERSION
#error "the build gives TARNIVELLO_VERSION, from the file VERSION"
#endif

namespace tarnivello {

namespace {

// The values index Reader's given_, and count gives that array its size, so count has to stay
// last. The rest may stand in any order: the options table is searched by name or letter, not by
// position.
enum class OptionId {
  directory, no_setup, check, show, line, at, strict, import, import_form, import_rows,
  import_encoding, import_exact, set, verbose, help, version,
  count
};
enum class Takes { nothing, value, value_after_equals };

struct Option {
  const char* name;  // the long name, without "--"
  char letter;       // the short name, or 0
  Takes takes;
  OptionId id;
};

// The order of the rows shows in one place, the list in an ambiguity message: "--s" gives --show,
// --strict, --set. read_short treats whatever is not Takes::nothing as needing a value, so a
// value_after_equals option has no letter here.
constexpr Option options[] = {
    {"directory", 'C', Takes::value, OptionId::directory},
    {"no-setup", 'n', Takes::nothing, OptionId::no_setup},
    {"check", 0, Takes::nothing, OptionId::check},
    {"show", 0, Takes::value_after_equals, OptionId::show},
    {"line", 0, Takes::value, OptionId::line},
    {"at", 0, Takes::value, OptionId::at},
    {"strict", 0, Takes::nothing, OptionId::strict},
    {"import", 0, Takes::value, OptionId::import},
    {"import-form", 0, Takes::value, OptionId::import_form},
    {"import-rows", 0, Takes::value, OptionId::import_rows},
    {"import-encoding", 0, Takes::value, OptionId::import_encoding},
    {"import-exact", 0, Takes::nothing, OptionId::import_exact},
    {"set", 0, Takes::value, OptionId::set},
    {"verbose", 'v', Takes::nothing, OptionId::verbose},
    {"help", 'h', Takes::nothing, OptionId::help},
    {"version", 'V', Takes::nothing, OptionId::version},
};

// Options that cannot be given together, and why: the first pair given
// decides.
struct Conflict {
  OptionId first;
  OptionId second;
  const char* why;
};

// combination_refused goes from the top, so with several clashes the higher row gives the reason:
// --check with both --line and --at is answered by the --line and --at row. Which of the two ids
// comes first in a row makes no difference, as both are tested.
constexpr Conflict conflicts[] = {
    {OptionId::line, OptionId::at, "--line and --at pick the quote each their own way; give one"},
    {OptionId::check, OptionId::show, "--check and --show cannot be given together"},
    {OptionId::check, OptionId::line, "--check reads the whole list; it takes no --line"},
    {OptionId::check, OptionId::at, "--check reads the whole list; it takes no --at"},
    {OptionId::check, OptionId::strict, "--check writes nothing; it takes no --strict"},
    {OptionId::import, OptionId::check, "--import only writes QUOTES.BBS; it takes no --check"},
    {OptionId::import, OptionId::show, "--import only writes QUOTES.BBS; it takes no --show"},
    {OptionId::import, OptionId::line, "--import only writes QUOTES.BBS; it takes no --line"},
    {OptionId::import, OptionId::at, "--import only writes QUOTES.BBS; it takes no --at"},
    {OptionId::import, OptionId::strict, "--import only writes QUOTES.BBS; it takes no --strict"},
    {OptionId::set, OptionId::check, "--set only writes TN.CFG; it takes no --check"},
    {OptionId::set, OptionId::show, "--set only writes TN.CFG; it takes no --show"},
    {OptionId::set, OptionId::import, "--set only writes TN.CFG; it takes no --import"},
    {OptionId::set, OptionId::line, "--set only writes TN.CFG; it takes no --line"},
    {OptionId::set, OptionId::at, "--set only writes TN.CFG; it takes no --at"},
    {OptionId::set, OptionId::strict, "--set only writes TN.CFG; it takes no --strict"},
};

// Reads the arguments into `command`; gives the refusal, or nothing.
class Reader {
 public:
  // Keeps a reference, so the CommandLine must outlive the Reader. The members gather state and
  // are not reset; use a new Reader for each command line.
  explicit Reader(CommandLine& command) : command_(command) {}

  // The index i goes by reference to read_long and read_short, which move it on when they take the
  // next argument as a value.
  std::optional<std::string> read(const std::vector<std::string>& arguments) {
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::string& argument = arguments[i];
      std::optional<std::string> refused;
      // The size test comes before the look at argument[0] and makes argument[1] below a valid
      // index. It also sends "" and a lone "-" here; after --import, "-" is then a source like the
      // others.
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        // After --import, more of its sources.
        if (given(OptionId::import) && !argument.empty()) {
          // This path does not go through apply, so the test for an empty name is made here as
          // well. given() is true only once --import has been read, which is why "a --import b" is
          // refused for "a".
          import_.sources.push_back(argument);
        } else {
          refused = "unknown argument " + printable_text(argument);
        }
      } else if (argument == "--") {
        // A second "--" no longer reaches this branch: "--import a -- --" has the sources "a" and
        // "--".
        options_ended = true;
      } else if (argument[1] == '-') {
        refused = read_long(arguments, i);
      } else {
        refused = read_short(arguments, i);
      }
      if (refused) return refused;
    }
    // Has to wait for the last argument, since a later option can clash with an earlier one or
    // supply the --import that it needs.
    return combination_refused();
  }

 private:
  // Finds the option by its full name or by a prefix that fits one name alone. The name ends at
  // the first "=", so "--set=saying=a=b" gives the name "set" and the value "saying=a=b".
  std::optional<std::string> read_long(const std::vector<std::string>& arguments,
                                       std::size_t& i) {
    std::string_view argument = arguments[i];
    std::string_view body = argument.substr(2);
    std::size_t equals = body.find('=');
    // Without "=", equals is npos and substr takes the whole body.
    std::string_view name = body.substr(0, equals);
    const Option* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const Option& option : options) {
      std::string_view long_name = option.name;
      // A full match wins over prefixes and ends the search. Without this, "--import" would be
      // ambiguous, being also the start of "--import-form" and its neighbours.
      if (long_name == name) {
        found = &option;
        matches = 1;
        break;
      }
      // Every name starts with the empty string, so without the first test "--=x" would be called
      // ambiguous among all the options instead of unknown.
      if (!name.empty() && long_name.starts_with(name)) {
        found = &option;
        ++matches;
        candidates += std::string(candidates.empty() ? "" : ", ") + "--" + option.name;
      }
    }
    std::string shown = "--" + std::string(name);
    if (matches == 0) return "unknown option " + printable_text(shown);
    if (matches > 1) return "option " + printable_text(shown) + " is ambiguous (" + candidates + ")";
    // From here messages carry the full name, even if it was shortened: "--str=yes" is refused as
    // "--strict".
    shown = std::string("--") + found->name;
    if (equals != std::string_view::npos) {
      // "--line=" gives an empty string, which is not the same as no value; apply decides whether
      // empty will do.
      std::string value(body.substr(equals + 1));
      if (found->takes == Takes::nothing) return "option " + printable_text(shown) + " takes no value";
      return apply(*found, shown, value);
    }
    if (found->takes == Takes::value) {
      if (i + 1 >= arguments.size()) return "option " + printable_text(shown) + " needs a value";
      // The next argument is taken whatever it looks like, a leading dash or "--" included.
      return apply(*found, shown, arguments[++i]);
    }
    // Reached by options without a value, and by --show without "=", which apply reads as the ANSI
    // screen.
    return apply(*found, shown, std::nullopt);
  }

  // Goes through the letters of one argument. In "-nCdir" the n is applied and the loop goes on; C
  // needs a value, takes "dir" and ends the argument.
  std::optional<std::string> read_short(const std::vector<std::string>& arguments,
                                        std::size_t& i) {
    const std::string& argument = arguments[i];
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const Option* found = nullptr;
      for (const Option& option : options) {
        // The test against 0 keeps a zero byte in the argument from matching the options that have
        // no letter.
        if (option.letter != 0 && option.letter == argument[at]) found = &option;
      }
      std::string shown = std::string("-") + argument[at];
      if (!found) return "unknown option " + printable_text(shown);
      if (found->takes == Takes::nothing) {
        if (auto refused = apply(*found, shown, std::nullopt)) return refused;
        continue;
      }
      // The rest of the argument is the value, else the next argument.
      if (at + 1 < argument.size()) return apply(*found, shown, argument.substr(at + 1));
      if (i + 1 >= arguments.size()) return "option " + printable_text(shown) + " needs a value";
      return apply(*found, shown, arguments[++i]);
    }
    return std::nullopt;
  }

  // Stores one option. The caller must pass a value for each Takes::value option, because those
  // cases read *value without a test; --show is the one here that may come with or without, so it
  // tests value first.
  std::optional<std::string> apply(const Option& option, const std::string& shown,
                                   const std::optional<std::string>& value) {
    RunOptions& o = command_.options;
    auto bad = [&](const std::string& wanted) {
      return shown + ": " + printable_text(*value) + " is not " + wanted;
    };
    // combination_refused and the source check in read rely on this mark. For --check it is the
    // sole trace of the option until the mode is set.
    given_[static_cast<std::size_t>(option.id)] = true;
    switch (option.id) {
      case OptionId::directory:
        if (value->empty()) return shown + ": the directory is empty";
        command_.directories.push_back(*value);
        break;
      case OptionId::no_setup:
        o.no_setup = true;
        break;
      case OptionId::check:
        break;  // given_ holds it
      case OptionId::show:
        if (value && *value != "plain") return bad("\"plain\" (or nothing, for the ANSI screen)");
        // Kept aside instead of written to o.mode, which combination_refused sets at the end. A
        // repeated --show replaces the earlier one.
        show_ = value ? RunMode::show_plain : RunMode::show_ansi;
        break;
      case OptionId::line: {
        auto number = line_number_from(*value);
        if (!number) return bad("a line number (1 or more)");
        o.line = *number;
        break;
      }
      case OptionId::at: {
        auto time = time_of_day_from(*value);
        if (!time) return bad("a time of day HH:MM:SS.hh");
        o.at = time;
        break;
      }
      case OptionId::strict:
        o.strict = true;
        break;
      case OptionId::import:
      case OptionId::import_form:
      case OptionId::import_rows:
      case OptionId::import_encoding:
      case OptionId::import_exact:
      case OptionId::set:
        return apply_to_import_or_set(option, shown, value);
      case OptionId::verbose:
        o.verbose = true;
        break;
      // No row of the options table has this id; the case is here to complete the switch.
      case OptionId::count:
        break;
      case OptionId::help:
      case OptionId::version:
        // The first of them decides.
        if (command_.action == CommandAction::run) {
          command_.action =
              option.id == OptionId::help ? CommandAction::help : CommandAction::version;
        }
        break;
    }
    return std::nullopt;
  }

  // --import and the options that go with it, and --set.
  std::optional<std::string> apply_to_import_or_set(const Option& option, const std::string& shown,
                                                    const std::optional<std::string>& value) {
    // Reads *value, so it may be called only for options that take one; --import-exact has none
    // and does not call it.
    auto bad = [&](const std::string& wanted) {
      return shown + ": " + printable_text(*value) + " is not " + wanted;
    };
    switch (option.id) {
      case OptionId::import:
        if (value->empty()) return shown + ": the file name is empty";
        import_.sources.push_back(*value);
        break;
      case OptionId::import_form:
        // Values have to be written in full, unlike the option names: "--import-form=fort" is
        // refused.
        if (*value == "fortune") {
          import_.form = ImportForm::fortune;
        } else if (*value == "lines") {
          import_.form = ImportForm::lines;
        } else {
          return bad("\"fortune\" or \"lines\"");
        }
        break;
      case OptionId::import_rows:
        if (*value == "kept") {
          import_.rows = ImportRows::kept;
        } else if (*value == "join") {
          import_.rows = ImportRows::joined;
        } else {
          return bad("\"kept\" or \"join\"");
        }
        break;
      case OptionId::import_encoding:
        if (value->empty()) return shown + ": the encoding is empty";
        import_.encoding = *value;
        break;
      case OptionId::import_exact:
        import_.exact = true;
        break;
      case OptionId::set: {
        SetArgument argument = set_argument_from(*value);
        // The refusal text brings its own beginning, ": " or a space and the setting's name, so
        // that it reads "--set: ..." or "--set colour-2: ...".
        if (!argument.request) return shown + argument.refused;
        command_.settings.push_back(std::move(*argument.request));
        break;
      }
      default:
        break;  // the others are apply's
    }
    return std::nullopt;
  }

  // Refuses first and stores last: the mode and the import are written only when all the
  // combinations have passed.
  std::optional<std::string> combination_refused() {
    for (const Conflict& conflict : conflicts) {
      if (given(conflict.first) && given(conflict.second)) return conflict.why;
    }
    // std::pair deduces const char* from the literals, so the three pairs have one type although
    // the texts differ in length; the braced list needs that.
    for (auto [id, why] : {std::pair{OptionId::import_form, "--import-form goes with --import"},
                           std::pair{OptionId::import_rows, "--import-rows goes with --import"},
                           std::pair{OptionId::import_encoding,
                                     "--import-encoding goes with --import"}}) {
      if (given(id) && !given(OptionId::import)) return why;
    }
    if (given(OptionId::import_exact) && !given(OptionId::import)) {
      return "--import-exact goes with --import";
    }
    RunOptions& o = command_.options;
    if (given(OptionId::check)) {
      // --check and --show together were refused above, so the two branches cannot compete. With
      // neither, the mode keeps the default of RunOptions.
      o.mode = RunMode::check;
    } else if (show_) {
      o.mode = *show_;
    }
    // The optional is filled only for a given --import, so its having a value is what tells an
    // import from a run.
    if (given(OptionId::import)) command_.import = import_;
    return std::nullopt;
  }

  bool given(OptionId id) const { return given_[static_cast<std::size_t>(id)]; }

  CommandLine& command_;
  std::array<bool, static_cast<std::size_t>(OptionId::count)> given_{};
  std::optional<RunMode> show_;
  // Filled as the options come, even before --import itself: "--import-form=lines --import f"
  // works.
  ImportRequest import_;
};

// The caller must make sure that text reaches past at + 1. Signs and spaces fail the digit test.
// value is written before the range test: "60" with highest 59 leaves 60 in it and gives false, so
// use it only after true.
bool two_digits(std::string_view text, std::size_t at, int highest, int& value) {
  if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
  value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return value <= highest;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  CommandLine command;
  // A refusal is returned in a new CommandLine, so nothing that was read before the fault gets out
  // with it.
  if (auto refused = Reader(command).read(arguments)) {
    return CommandLine{CommandAction::refuse, *refused, {}, {}, {}, {}};
  }
  return command;
}

std::optional<platform::TimeOfDay> time_of_day_from(const std::string& text) {
  // The length is tested first; it makes the fixed positions here and in two_digits valid. The
  // fields start at 0, 3, 6 and 9: "13:45:30.27" gives 13, 45, 30 and 27.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
  platform::TimeOfDay time;
  if (!two_digits(text, 0, 23, time.hours) || !two_digits(text, 3, 59, time.minutes) ||
      !two_digits(text, 6, 59, time.seconds) || !two_digits(text, 9, 99, time.hundredths)) {
    return std::nullopt;
  }
  return time;
}

// Gives either a request or a refusal text. The split is at the first "=", so the value may hold
// more of them, or be empty for a setting that is not a colour.
SetArgument set_argument_from(const std::string& text) {
  const std::size_t equals = text.find('=');
  const std::string names = "; the names are " + setting_names_text();
  if (equals == std::string::npos) {
    return {std::nullopt, ": " + printable_text(text) + " is not NAME=VALUE" + names};
  }
  const std::string name = text.substr(0, equals);
  std::string value = text.substr(equals + 1);
  std::optional<std::size_t> line = setting_line(name);
  if (!line) return {std::nullopt, ": unknown name " + printable_text(name) + names};
  // Lines from first_colour_line on hold colours. Their value is replaced by the number in
  // decimal, so "light magenta" is passed on as "13" and "07" as "7"; other values go on as given.
  if (*line >= first_colour_line) {
    std::optional<int> colour = colour_from(value);
    if (!colour) {
      std::string colours;
      // Starts at 1, so the message lists no name for colour 0, which it covers with "0 to 15".
      for (std::size_t code = 1; code < colour_names.size(); ++code) {
        colours += std::string(code == 1 ? "" : ", ") + colour_names[code];
      }
      return {std::nullopt, " " + name + ": " + printable_text(value) +
                                " is not a colour: 0 to 15, or one of " + colours};
    }
    value = std::to_string(*colour);
  }
  return {SettingRequest{*line, std::move(value)}, ""};
}

std::optional<std::uint64_t> line_number_from(const std::string& text) {
  // Up to 18 digits, leading zeros aside: no number of that size overflows.
  std::size_t first = text.find_first_not_of('0');
  // first is npos for "0" and "000", which is how zero is refused; that test must come before the
  // subtraction. "007" has one digit left after its zeros and gives 7. Other characters count as
  // digits here and are refused in the loop.
  if (text.empty() || first == std::string::npos || text.size() - first > 18) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

// Written by hand and not built from the options table: a new row there needs its own words here.
std::string help_text() {
  return "Usage: tarnivello [OPTION]...\n"
         "\n"
         "Writes a bulletin board's quote of the day: one line of QUOTES.BBS at random,\n"
         "as QUOTE.ANS and QUOTE.ASC in the output directory named in TN.CFG. Both are\n"
         "read from the current directory; a missing TN.CFG is asked for first.\n"
         "\n"
         "  -C, --directory=DIR  run as if started in DIR; a second -C starts from it\n"
         "  -n, --no-setup       never ask the setup questions: a failure ends the run\n"
         "      --check          judge TN.CFG and QUOTES.BBS and show how TN.CFG reads;\n"
         "                       writes nothing; status 0 when nothing is found, else 1\n"
         "      --show[=plain]   the ANSI (or plain) screen on standard output, no files\n"
         "      --line=N         the quote is line N of QUOTES.BBS, not a random pick\n"
         "      --at=HH:MM:SS.hh the random pick uses this time of day, not the clock\n"
         "      --strict         a run that would warn fails and keeps both screens\n"
         "      --import=FILE... QUOTES.BBS from FILEs (- stdin), --import-encoding=NAME,\n"
         "        --import-form=fortune|lines, --import-rows=kept|join, --import-exact\n"
         "      --set=NAME=VALUE write UTF-8 VALUE into TN.CFG as NAME, the rest kept:\n"
         "                       NAME is directory, saying or a colour (see tarnivello(1))\n"
         "  -v, --verbose        one line more on standard error: what was done, where\n"
         "  -h, --help           show this help and exit;  -V, --version  the version\n"
         "\n"
         "Exit status: 0 done, 1 after a failure report, 2 for a usage error, 130 after\n"
         "a break, 128+n after signal n. Each failure tells its cause on standard error.\n";
}

// TARNIVELLO_VERSION has to be a string literal, since it is joined to the literals beside it when
// compiled.
std::string version_text() { return std::string(program_name) + " " TARNIVELLO_VERSION "\n"; }

// Puts why in unchanged. It stays one line because the readers above pass argument text through
// printable_text first.
std::string refusal_text(const std::string& why) {
  return std::string(program_name) + ": " + why +
         "; try 'tarnivello --help' for more information";
}

// Not for a run: that would leave the switch like a refusal and give exit_usage with an empty
// reason.
int answer_command_line(const CommandLine& command, platform::Terminal& terminal) {
  switch (command.action) {
    case CommandAction::help:
    case CommandAction::version:
      terminal.write_output(command.action == CommandAction::help ? help_text() : version_text());
      // Asked after the write, so a help text that could not be written ends with exit_failure and
      // a line on standard error instead of passing as done.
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
