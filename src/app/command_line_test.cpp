/*
 * Checks how argument lists are read and answered, through the functions of the header alone. Two
 * tests run tables of argument lists through read_command_line, flatten the result with summary
 * and compare it with one expected line. The third passes some results on to answer_command_line
 * with a FakeTerminal, and looks at the exit status and at what reached which stream. The rows
 * share no state, so they can be added or moved freely within their table.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/host/fakes/fake_terminal.hpp"

namespace tarnivello {
namespace {

// What a command line comes to, in a few words: the action, then the
// options that differ from a run without them.
std::string summary(const CommandLine& c) {
  // Help, version and refusal return at once, so options read beside them do not show: "-n --help"
  // is just "help". For a refusal the whole reason is kept, which pins the wording of the
  // messages.
  switch (c.action) {
    case CommandAction::help: return "help";
    case CommandAction::version: return "version";
    case CommandAction::refuse: return "refuse: " + c.refused;
    case CommandAction::run: break;
  }
  const RunOptions& o = c.options;
  std::string text = "run";
  // Indexed by the number of the mode, so the texts must stand in the order of RunMode's values. A
  // mode added there needs its text at the same place here, or the lookup names the wrong one or
  // runs past the end.
  const char* modes[] = {"", " check", " show", " show=plain"};
  text += modes[static_cast<int>(o.mode)];
  if (o.no_setup) text += " no-setup";
  if (o.verbose) text += " verbose";
  if (o.strict) text += " strict";
  // 0 can mean that no line was given, because line_number_from refuses zero.
  if (o.line != 0) text += " line=" + std::to_string(o.line);
  if (o.at) {
    char at[32];
    // The two-digit fields keep the text to 15 characters, as in " at=13:45:30.27", well inside
    // the buffer. The zeros put in by %02d make midnight read 00:00:00.00, the way it was typed.
    std::snprintf(at, sizeof at, " at=%02d:%02d:%02d.%02d", o.at->hours, o.at->minutes,
                  o.at->seconds, o.at->hundredths);
    text += at;
  }
  // Directories are written one by one in their order, so a lost, doubled or swapped -C changes
  // the line.
  for (const std::string& d : c.directories) text += " C=" + d;
  if (c.import) {
    // Indexed by ImportForm, in the order found, lines, fortune. The empty first text leaves out
    // the form when none was asked for.
    const char* forms[] = {"", " form=lines", " form=fortune"};
    for (const std::string& source : c.import->sources) text += " import=" + source;
    text += forms[static_cast<int>(c.import->form)];
    if (c.import->exact) text += " exact";
    // The default is left out, so "--import-rows=kept" reads the same as no --import-rows at all.
    if (c.import->rows == ImportRows::joined) text += " rows=join";
    if (!c.import->encoding.empty()) text += " encoding=" + c.import->encoding;
  }
  for (const SettingRequest& r : c.settings) {
    // The number is the setting's line, not a count: "set3=" is the directory and "set5=" the
    // first colour. Repeated settings appear in the order given, even for the same name.
    text += " set" + std::to_string(r.line) + "=" + r.value;
  }
  return text;
}

// The expected text follows the order in which summary writes, not that of the arguments:
// "--import-ex --import f --import-f=lines" comes out as "run import=f form=lines exact".
TEST(CommandLine, EachFormAndWhatItComesTo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // Many rows sit at an edge. "--line=1234567890123456789" has 19 digits, one more than
  // line_number_from takes. "--at=24:00:00.00", "12:60:00.00" and "12:00:60.00" are each one above
  // the highest value of a field. "--s" and "--imp=f" also fix the order of the candidates, which
  // is that of the options table. The row written as two literals is the single argument "---":
  // its name is "-", which begins no option.
  const Case cases[] = {
      {{}, "run"},
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"--he"}, "help"},  // an abbreviation
      {{"--version"}, "version"},
      {{"-V"}, "version"},
      {{"--version", "--help"}, "version"},  // the first decides
      {{"-n", "--help"}, "help"},
      // Short options combine; a value follows in the same argument or the next.
      {{"-nv"}, "run no-setup verbose"},
      {{"-vn", "-C", "a"}, "run no-setup verbose C=a"},
      {{"-Ca", "-C", "b", "--directory=c", "--directory", "d"}, "run C=a C=b C=c C=d"},
      {{"-nCdir"}, "run no-setup C=dir"},
      {{"-C", "-n"}, "run C=-n"},  // a value may begin with a dash
      {{"--no-setup", "--verbose"}, "run no-setup verbose"},
      {{"--no", "--verb"}, "run no-setup verbose"},
      {{"--check"}, "run check"},
      {{"--ch", "-n"}, "run check no-setup"},
      {{"--show"}, "run show"},
      {{"--show=plain"}, "run show=plain"},
      {{"--sh=plain"}, "run show=plain"},
      {{"--show", "plain"}, "refuse: unknown argument \"plain\""},  // the value only after =
      {{"--line=3"}, "run line=3"},
      {{"--line", "007"}, "run line=7"},
      {{"--li=12", "--show"}, "run show line=12"},
      {{"--at=13:45:30.27"}, "run at=13:45:30.27"},
      {{"--at", "00:00:00.00", "-v"}, "run verbose at=00:00:00.00"},
      {{"--at=23:59:59.99"}, "run at=23:59:59.99"},  // the highest of each field
      {{"--line=1", "--line=2"}, "run line=2"},  // the last one counts
      {{"--strict", "-n"}, "run no-setup strict"},
      {{"--str", "--show=plain", "--line=2"}, "run show=plain strict line=2"},
      {{"--strict", "--at=00:00:00.00"}, "run strict at=00:00:00.00"},
      {{"--", }, "run"},
      {{"-n", "--", "-v"}, "refuse: unknown argument \"-v\""},  // -- ends the options
      // Refused: each names the option or the value.
      {{"-"}, "refuse: unknown argument \"-\""},
      {{""}, "refuse: unknown argument \"\""},
      {{"TN.CFG"}, "refuse: unknown argument \"TN.CFG\""},
      {{"--help", "extra"}, "refuse: unknown argument \"extra\""},
      {{"--frob"}, "refuse: unknown option \"--frob\""},
      {{"--HELP"}, "refuse: unknown option \"--HELP\""},
      {{"-x"}, "refuse: unknown option \"-x\""},
      {{"-nx"}, "refuse: unknown option \"-x\""},
      {{"--ver"}, "refuse: option \"--ver\" is ambiguous (--verbose, --version)"},
      {{"--s"}, "refuse: option \"--s\" is ambiguous (--show, --strict, --set)"},
      {{"--strict=yes"}, "refuse: option \"--strict\" takes no value"},
      {{"--"
        "-"},
       "refuse: unknown option \"---\""},
      {{"--help=x"}, "refuse: option \"--help\" takes no value"},
      {{"--check=yes"}, "refuse: option \"--check\" takes no value"},
      {{"-C"}, "refuse: option \"-C\" needs a value"},
      {{"--directory"}, "refuse: option \"--directory\" needs a value"},
      {{"--line"}, "refuse: option \"--line\" needs a value"},
      {{"-C", ""}, "refuse: -C: the directory is empty"},
      {{"--show=ansi"},
       "refuse: --show: \"ansi\" is not \"plain\" (or nothing, for the ANSI screen)"},
      {{"--line=0"}, "refuse: --line: \"0\" is not a line number (1 or more)"},
      {{"--line=-1"}, "refuse: --line: \"-1\" is not a line number (1 or more)"},
      {{"--line=+1"}, "refuse: --line: \"+1\" is not a line number (1 or more)"},
      {{"--line=1x"}, "refuse: --line: \"1x\" is not a line number (1 or more)"},
      {{"--line="}, "refuse: --line: \"\" is not a line number (1 or more)"},
      {{"--line=1234567890123456789"},
       "refuse: --line: \"1234567890123456789\" is not a line number (1 or more)"},
      {{"--at=24:00:00.00"}, "refuse: --at: \"24:00:00.00\" is not a time of day HH:MM:SS.hh"},
      {{"--at=12:60:00.00"}, "refuse: --at: \"12:60:00.00\" is not a time of day HH:MM:SS.hh"},
      {{"--at=12:00:60.00"}, "refuse: --at: \"12:00:60.00\" is not a time of day HH:MM:SS.hh"},
      {{"--at=1:00:00.00"}, "refuse: --at: \"1:00:00.00\" is not a time of day HH:MM:SS.hh"},
      {{"--at=12:00:00"}, "refuse: --at: \"12:00:00\" is not a time of day HH:MM:SS.hh"},
      {{"--at=12:00:00.5x"}, "refuse: --at: \"12:00:00.5x\" is not a time of day HH:MM:SS.hh"},
      {{"--at=12:00:00.100"},
       "refuse: --at: \"12:00:00.100\" is not a time of day HH:MM:SS.hh"},
      // Combinations that say two things at once.
      {{"--line=2", "--at=12:00:00.00"},
       "refuse: --line and --at pick the quote each their own way; give one"},
      {{"--check", "--show"}, "refuse: --check and --show cannot be given together"},
      {{"--show=plain", "--check"}, "refuse: --check and --show cannot be given together"},
      {{"--check", "--line=1"}, "refuse: --check reads the whole list; it takes no --line"},
      {{"--check", "--at=12:00:00.00"},
       "refuse: --check reads the whole list; it takes no --at"},
      {{"--check", "--strict"}, "refuse: --check writes nothing; it takes no --strict"},
      {{"--strict", "--ch"}, "refuse: --check writes nothing; it takes no --strict"},
      {{"a\nb"}, "refuse: unknown argument \"a\\nb\""},
      // --import and its form.
      {{"--import", "quotes.txt"}, "run import=quotes.txt"},
      {{"--import=-"}, "run import=-"},
      {{"--import", "-"}, "run import=-"},
      // Several sources, in their order, however given.
      {{"--import=a", "--import=b"}, "run import=a import=b"},
      {{"--import", "a", "b", "-", "--import", "c"}, "run import=a import=b import=- import=c"},
      {{"--import", "a", "-v", "b"}, "run verbose import=a import=b"},
      {{"--import", "a", "--", "-b"}, "run import=a import=-b"},
      {{"a", "--import", "b"}, "refuse: unknown argument \"a\""},
      {{"--import=f", "--import-rows=join"}, "run import=f rows=join"},
      {{"--import=f", "--import-rows=kept"}, "run import=f"},
      {{"--import=f", "--import-rows=joined"},
       "refuse: --import-rows: \"joined\" is not \"kept\" or \"join\""},
      {{"--import-rows=join"}, "refuse: --import-rows goes with --import"},
      {{"--import=f", "--import-encoding", "latin1"}, "run import=f encoding=latin1"},
      {{"--import=f", "--import-encoding="}, "refuse: --import-encoding: the encoding is empty"},
      {{"--import-encoding=latin1"}, "refuse: --import-encoding goes with --import"},
      {{"--import=f", "--import-form=fortune"}, "run import=f form=fortune"},
      {{"--import-f", "lines", "--import", "f"}, "run import=f form=lines"},
      {{"-nv", "-C", "d", "--import=f"}, "run no-setup verbose C=d import=f"},
      {{"--imp=f"},
       "refuse: option \"--imp\" is ambiguous (--import, --import-form, --import-rows, "
       "--import-encoding, --import-exact)"},
      {{"--import=f", "--import-exact"}, "run import=f exact"},
      {{"--import-ex", "--import", "f", "--import-f=lines"}, "run import=f form=lines exact"},
      {{"--import-exact"}, "refuse: --import-exact goes with --import"},
      {{"--import=f", "--import-exact=yes"}, "refuse: option \"--import-exact\" takes no value"},
      {{"--import"}, "refuse: option \"--import\" needs a value"},
      {{"--import="}, "refuse: --import: the file name is empty"},
      {{"--import=f", "--import-form=fortunes"},
       "refuse: --import-form: \"fortunes\" is not \"fortune\" or \"lines\""},
      {{"--import-form=fortune"}, "refuse: --import-form goes with --import"},
      {{"--import=f", "--check"}, "refuse: --import only writes QUOTES.BBS; it takes no --check"},
      {{"--show", "--import=f"}, "refuse: --import only writes QUOTES.BBS; it takes no --show"},
      {{"--import=f", "--show=plain"},
       "refuse: --import only writes QUOTES.BBS; it takes no --show"},
      {{"--import=f", "--line=1"}, "refuse: --import only writes QUOTES.BBS; it takes no --line"},
      {{"--import=f", "--at=12:00:00.00"},
       "refuse: --import only writes QUOTES.BBS; it takes no --at"},
      {{"--import=f", "--strict"},
       "refuse: --import only writes QUOTES.BBS; it takes no --strict"},
      {{"--str", "--import", "f"},
       "refuse: --import only writes QUOTES.BBS; it takes no --strict"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The brackets keep the arguments apart and make an empty one visible: {"-C", ""} is shown as
    // "[-C][]".
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    // Adds the arguments to a failure message from this row, which would otherwise give just the
    // two texts. The trace ends with the loop body, so it does not carry over to the next row.
    SCOPED_TRACE(shown);
    // EXPECT and not ASSERT, so a row that fails does not keep the later ones from being checked.
    EXPECT_EQ(summary(read_command_line(c.arguments)), c.expected);
  }
}

// --set has its own test because its refusals end in long lists, which are put together from names
// and colours below.
TEST(CommandLine, SetTakesNamedValues) {
  // The end of the refusals for a missing "=" and for an unknown name. It is written out here and
  // not taken from setting_names_text, so a renamed setting has to be changed here too.
  const std::string names =
      "; the names are directory, saying, frame-colour, title-colour, author-colour, "
      "rule-colour, saying-colour, quote-colour, unused-colour, press-colour, key-colour (or "
      "colour-1 to colour-9)";
  // The list goes from blue, colour 1, to white, colour 15. Colour 0 has no name in it, and
  // "title-colour=black" is expected to be refused.
  const std::string colours =
      " is not a colour: 0 to 15, or one of blue, green, cyan, red, magenta, brown, light grey, "
      "dark grey, light blue, light green, light cyan, light red, light magenta, yellow, white";
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{"--set", "directory=/sbbs/text"}, "run set3=/sbbs/text"},
      {{"--set=saying=Hello, caller"}, "run set4=Hello, caller"},
      // The value runs to the end, "=" and all; it may be empty.
      {{"--set", "saying=a=b"}, "run set4=a=b"},
      {{"--set", "saying="}, "run set4="},
      // Colours by number or name, kept as their number.
      {{"--se", "frame-colour=light magenta", "--set", "key-colour=Light-Cyan"},
       "run set5=13 set13=11"},
      {{"--set", "colour-9=0", "--set", "colour-1=07"}, "run set13=0 set5=7"},
      {{"-C", "board", "--set", "unused-colour=white", "-v"}, "run verbose C=board set11=15"},
      {{"--set", "saying=One", "--set", "saying=Two"}, "run set4=One set4=Two"},
      {{"--set", "saying"}, "refuse: --set: \"saying\" is not NAME=VALUE" + names},
      {{"--set", "=x"}, "refuse: --set: unknown name \"\"" + names},
      {{"--set", "colour=1"}, "refuse: --set: unknown name \"colour\"" + names},
      {{"--set", "Saying=x"}, "refuse: --set: unknown name \"Saying\"" + names},
      {{"--set"}, "refuse: option \"--set\" needs a value"},
      {{"--set", "colour-2=16"}, "refuse: --set colour-2: \"16\"" + colours},
      {{"--set", "title-colour=black"}, "refuse: --set title-colour: \"black\"" + colours},
      {{"--set", "title-colour="}, "refuse: --set title-colour: \"\"" + colours},
      // It writes TN.CFG and runs nothing else.
      {{"--set", "saying=x", "--check"}, "refuse: --set only writes TN.CFG; it takes no --check"},
      {{"--show", "--set", "saying=x"}, "refuse: --set only writes TN.CFG; it takes no --show"},
      {{"--set", "saying=x", "--import=f"},
       "refuse: --set only writes TN.CFG; it takes no --import"},
      {{"--set", "saying=x", "--line=2"}, "refuse: --set only writes TN.CFG; it takes no --line"},
      {{"--set", "saying=x", "--at=12:00:00.00"},
       "refuse: --set only writes TN.CFG; it takes no --at"},
      {{"--strict", "--set", "saying=x"},
       "refuse: --set only writes TN.CFG; it takes no --strict"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    // Compares the complete text, so for "saying=One" and then "saying=Two" both requests must be
    // there, in that order; merging them would fail.
    EXPECT_EQ(summary(read_command_line(c.arguments)), c.expected);
  }
}

// Takes a command line all the way, from the arguments to the streams. Help and version belong on
// standard output with nothing on standard error, a refusal the other way round.
TEST(CommandLine, AnswersOnTheirStreamsWithTheirStatus) {
  struct Case {
    std::vector<std::string> arguments;
    // Written as plain numbers in the rows, not as exit_done and exit_usage: the help text
    // promises 0 and 2 to callers, so a changed constant should fail here.
    int status;
    std::string output;
    // Compared as a whole list, so an extra line on standard error fails as well, and the help and
    // version rows need it empty.
    std::vector<std::string> diagnostics;
  };
  // The first two rows take their output from help_text and version_text, so they check that the
  // text arrives unchanged and not how it is worded. In the last row the line end and the escape
  // character must come back spelled out, as \n and \x1b, within a single diagnostic.
  const Case cases[] = {
      {{"--help"}, 0, help_text(), {}},
      {{"-V"}, 0, version_text(), {}},
      {{"--frob"},
       2,
       "",
       {"tarnivello: unknown option \"--frob\"; try 'tarnivello --help' for more information"}},
      // One line whatever the argument holds.
      {{"a\nb\x1b"},
       2,
       "",
       {"tarnivello: unknown argument \"a\\nb\\x1b\"; try 'tarnivello --help' for more "
        "information"}},
  };
  for (const auto& c : cases) {
    // A new terminal for each row; with a shared one the output and diagnostics of earlier rows
    // would still be in it.
    platform::FakeTerminal terminal;
    EXPECT_EQ(answer_command_line(read_command_line(c.arguments), terminal), c.status);
    EXPECT_EQ(terminal.output, c.output);
    EXPECT_EQ(terminal.diagnostics, c.diagnostics);
    EXPECT_EQ(terminal.presents, 0);
  }
  // regex_match has to cover the whole text, so a version with anything after its third number
  // fails, and so does a missing line end or a second one.
  EXPECT_TRUE(
      std::regex_match(version_text(), std::regex("tarnivello [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  EXPECT_TRUE(help_text().starts_with("Usage: tarnivello [OPTION]...\n"));
  // Looks for the options as they are spelled in the help, with their value forms. The list is
  // kept by hand, so an option added to the help is looked for only once it is added here. Finding
  // a part is enough: "--import=FILE" also fits "--import=FILE...".
  for (const char* option : {"--directory=DIR", "--no-setup", "--check", "--show[=plain]",
                             "--line=N", "--at=HH:MM:SS.hh", "--strict", "--import=FILE",
                             "--import-form=fortune|lines",
                             "--import-rows=kept|join", "--import-encoding=NAME", "--verbose", "--help", "--version"}) {
    // The option is added to the message because the comparison alone would show two positions and
    // not which text is missing.
    EXPECT_NE(help_text().find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace tarnivello
