/*
 * Pins how values given by name end up in the bytes of TN.CFG and what refuses them. The
 * SettingsEdit tests pass a file's text and SettingValue entries straight to edited_settings and
 * compare whole results, with a refusal turned into a string so that both outcomes share one
 * comparison. The SetSettings tests run set_settings on a host made of fakes, from UTF-8 requests
 * through conversion, directory check and replacement, then look at the stored file, the
 * diagnostics and the exit status. Both groups start from the shared starter text, so a changed
 * starter line also changes what many cases expect.
 */
#include "generator/settings_edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/settings.hpp"
#include "generator/settings_check.hpp"
#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "platform/host/fixed_clock.hpp"
#include "services/failure.hpp"

namespace tarnivello {
namespace {

// Thirteen lines with CR LF ends, then notes whose bytes a run never
// reads: an LF alone, a CR alone, a byte above 127, and byte 26 with
// bytes after it.
std::string settings_of(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}
const std::vector<std::string> starter_lines = {
    "Tarnivello settings", "1.5", "C:\\OUT", "Here is your quote of the day :",
    "1", "10", "12", "15", "2", "13", "15", "12", "11"};
const std::string notes = "\r\nNotes: line 4 is the saying\nLF alone\rCR alone\r\n\x82t\xE9\x1a"
                          "after the end\r\n";
// Built from the two constants above it, which must stay defined before it: namespace-scope
// objects in one source file are initialised in the order of their definitions.
const std::string starter = settings_of(starter_lines) + notes;

// The starter with some of its lines in place of the old ones.
std::string starter_with(std::vector<std::pair<std::size_t, std::string>> lines,
                         const std::string& after = notes) {
  std::vector<std::string> all = starter_lines;
  // Line numbers count from 1, as in SettingValue, so {4, "Hi"} replaces index 3. The text goes in
  // as it is; a case that expects quotes has to spell them out.
  for (const auto& [line, text] : lines) all[line - 1] = text;
  return settings_of(all) + after;
}

// The edit's result, or "refused: <reason>".
std::string edited(const std::optional<std::string>& old, std::vector<SettingValue> values) {
  try {
    return edited_settings(old, values);
  } catch (const Failure& failure) {
    // Takes the bare reason from the cause, without the failure number or place, which the
    // SetSettings tests check in the full diagnostic.
    return "refused: " + failure.cause().reason;
  }
}

// A numbered name maps by its last digit: colour-9 gives 5 + 8 = 13, the same line as key-colour.
// colour-0 falls outside the digit range and colour-10 is one character too long. The empty name
// must find nothing although the reserved lines have empty names in the table, and other names
// must match exactly, letter case and blanks included.
TEST(SettingsEdit, NamesAndTheirLines) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"directory", 3},      {"saying", 4},         {"frame-colour", 5},  {"title-colour", 6},
      {"author-colour", 7},  {"rule-colour", 8},    {"saying-colour", 9}, {"quote-colour", 10},
      {"unused-colour", 11}, {"press-colour", 12},  {"key-colour", 13},   {"colour-1", 5},
      {"colour-9", 13},      {"colour-0", {}},      {"colour-10", {}},    {"colour-", {}},
      {"Saying", {}},        {"saying ", {}},       {"", {}},             {"reserved", {}},
      {"colour", {}},        {"frame-color", {}},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(setting_line(name), line);
  }
  EXPECT_EQ(setting_names_text(),
            "directory, saying, frame-colour, title-colour, author-colour, rule-colour, "
            "saying-colour, quote-colour, unused-colour, press-colour, key-colour (or colour-1 "
            "to colour-9)");
}

// Text of one or two digits is decided as a number alone: 07 gives 7, and 16 is refused at once.
// Anything else, 100 included, is looked up as a name, where each hyphen becomes one blank; that
// is why two blanks in a row match nothing. Black is absent by name, since the lookup starts at
// code 1.
TEST(SettingsEdit, ColoursByNumberAndByName) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"0", 0},           {"9", 9},
      {"15", 15},         {"07", 7},
      {"16", {}},         {"100", {}},
      {"-1", {}},         {"1.5", {}},
      {"", {}},           {" 1", {}},
      {"blue", 1},        {"white", 15},
      {"light magenta", 13}, {"light-magenta", 13},
      {"Light-Magenta", 13}, {"LIGHT GREY", 7},
      {"dark-grey", 8},   {"light  magenta", {}},
      {"lightmagenta", {}}, {"black", {}},
      {"gray", {}},
  };
  for (const auto& [text, colour] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(colour_from(text), colour);
  }
}

TEST(SettingsEdit, EachLineIsWrittenAndEveryOtherByteKept) {
  struct Case {
    std::vector<SettingValue> values;
    std::string expected;
  };
  const Case cases[] = {
      {{{3, "/sbbs/text"}}, starter_with({{3, "/sbbs/text"}})},
      {{{4, "Hello caller"}}, starter_with({{4, "Hello caller"}})},
      {{{5, "9"}, {13, "0"}}, starter_with({{5, "9"}, {13, "0"}})},
      // A colour by name, or with a leading zero, is written as its number.
      {{{6, "light magenta"}, {7, "07"}}, starter_with({{6, "13"}, {7, "7"}})},
      {{{9, "14"}, {10, "7"}, {11, "1"}}, starter_with({{9, "14"}, {10, "7"}, {11, "1"}})},
      // The saying in code page 437 as given: an accent is one byte.
      {{{4, "Caf\x82 f\x81r G\x84ste"}}, starter_with({{4, "Caf\x82 f\x81r G\x84ste"}})},
      // A comma: between double quotes, as the first run writes it.
      {{{4, "Hello, caller"}}, starter_with({{4, "\"Hello, caller\""}})},
      {{{3, "/sbbs/a,b"}}, starter_with({{3, "\"/sbbs/a,b\""}})},
      // A double quote inside, without a comma, reads back as it is.
      {{{4, "The \"best\" quotes"}}, starter_with({{4, "The \"best\" quotes"}})},
      // The later of two values for one line.
      {{{4, "First"}, {4, "Second"}}, starter_with({{4, "Second"}})},
      // An empty saying: an empty line.
      {{{4, ""}}, starter_with({{4, ""}})},
  };
  for (const Case& c : cases) {
    // The thirteen starter lines take 101 bytes, so 120 show every line of a typical case without
    // printing all the notes.
    SCOPED_TRACE(c.expected.substr(0, 120));
    EXPECT_EQ(edited(starter, c.values), c.expected);
  }
}

TEST(SettingsEdit, OnlyTheLineSetChangesWhateverTheOthersHold) {
  // A line with a CR inside it, one that holds a lone LF, and a last line
  // without a line end: all kept but the one set, which gets CR LF.
  const std::string odd = "Reserved\r\n1.5\r\nC:\\OUT\r\nSay\nmore\r\n1\r\n10\r\n12\r\n15\r\n2\r\n"
                          "13\r\n15\r\n12\rtail\r\n11";
  EXPECT_EQ(edited(odd, {{3, "D:\\X"}}),
            "Reserved\r\n1.5\r\nD:\\X\r\nSay\nmore\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n"
            "12\rtail\r\n11");
  EXPECT_EQ(edited(odd, {{13, "4"}}),
            "Reserved\r\n1.5\r\nC:\\OUT\r\nSay\nmore\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n"
            "12\rtail\r\n4\r\n");
  EXPECT_EQ(edited(odd, {{4, "One line"}}),
            "Reserved\r\n1.5\r\nC:\\OUT\r\nOne line\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n"
            "12\rtail\r\n11");
  // A sed edit in a UTF-8 locale leaves the old tail of the saying after a
  // CR: the run reads every colour one line off. Setting the saying
  // replaces the whole line, tail and all.
  const std::string broken = "R\r\n1.5\r\nC:\\OUT\r\nHello caller\r Caf\x82\r\n1\r\n10\r\n12\r\n15\r\n"
                             "2\r\n13\r\n15\r\n12\r\n11\r\n";
  EXPECT_EQ(edited(broken, {{4, "Hello caller"}}),
            "R\r\n1.5\r\nC:\\OUT\r\nHello caller\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n"
            "12\r\n11\r\n");
  // A file whose lines end in CR alone is read as a run reads it.
  const std::string mac = "R\r1.5\rC:\\OUT\rSay\r1\r10\r12\r15\r2\r13\r15\r12\r11\r";
  // Only the replaced line gets CR LF; its neighbours keep their single CR, since bytes outside
  // the span are not normalised.
  EXPECT_EQ(edited(mac, {{4, "Hi"}}), "R\r1.5\rC:\\OUT\rHi\r\n1\r10\r12\r15\r2\r13\r15\r12\r11\r");
  // Line 13 ended by byte 26: what follows the data stays after it.
  const std::string ended = settings_of({starter_lines.begin(), starter_lines.end() - 1}) +
                            "11\x1a\r\njunk";
  EXPECT_EQ(edited(ended, {{13, "3"}}),
            settings_of({starter_lines.begin(), starter_lines.end() - 1}) + "3\r\n\x1a\r\njunk");
}

TEST(SettingsEdit, AMissingFileIsTheFirstRunsWithTheValuesGiven) {
  EXPECT_EQ(edited(std::nullopt, {{3, "/sbbs/text"}}),
            "Tarnivello settings\r\n1.5\r\n/sbbs/text\r\nHere is your quote of the day :\r\n"
            "1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n");
  EXPECT_EQ(edited(std::nullopt, {{4, "Hi, all"}, {6, "14"}, {3, "out"}}),
            "Tarnivello settings\r\n1.5\r\nout\r\n\"Hi, all\"\r\n"
            "1\r\n14\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n");
  EXPECT_EQ(edited(std::nullopt, {{4, "Hi"}}),
            "refused: TN.CFG is missing, and a new one needs the output directory: give "
            "--set directory=DIR as well; TN.CFG is kept as it was");
}

TEST(SettingsEdit, WhatNoLineCanCarryIsRefused) {
  struct Case {
    std::string what;
    std::optional<std::string> old;
    std::vector<SettingValue> values;
    std::string reason;
  };
  const std::string lf_only = [] {
    std::string bytes;
    for (const std::string& line : starter_lines) bytes += line + "\n";
    return bytes;
  }();
  const Case cases[] = {
      {"a comma and a double quote", starter, {{4, "a \"b\", c"}},
       "the saying cannot hold a comma and a double quote both: TN.CFG would split it"},
      {"a leading double quote", starter, {{3, "\"x\" y"}},
       "the output directory cannot begin with a double quote: TN.CFG would end it at the next "
       "one"},
      {"byte 26", starter, {{4, "a\x1a" "b"}},
       "the saying cannot hold byte 26 (Ctrl-Z): it ends the data of TN.CFG"},
      {"a line end", starter, {{4, "a\r\nb"}}, "the saying cannot hold a line end: it ends its line"},
      {"a lone LF", starter, {{3, "a\nb"}},
       "the output directory cannot hold a line end: it ends its line"},
      {"a control byte", starter, {{4, "a\x1b[2Jb"}},
       "the saying cannot hold control byte 27, which a caller's terminal acts on"},
      {"a tab", starter, {{4, "a\tb"}},
       "the saying cannot hold control byte 9, which a caller's terminal acts on"},
      {"a saying wider than a row", starter, {{4, std::string(81, 'x')}},
       "the saying is 81 columns wide, wider than the 80 of a screen row"},
      {"no colour", starter, {{5, "16"}}, "colour slot 1 (the title-box frame): \"16\" is not a colour"},
      {"a reserved line", starter, {{2, "1"}}, "line 2 of TN.CFG cannot be set"},
      {"LF line ends", lf_only, {{4, "Hi"}},
       std::string("TN.CFG's lines end in LF alone, so a run reads it as one line; give them CR "
                   "LF ends first: ") + settings_line_end_mend},
      {"a file that ends early", settings_of({"R", "1.5", "C:\\OUT", "Hi", "1"}), {{4, "Hi"}},
       "TN.CFG ends at line 6, before the value of line 6, colour slot 2 (the title): a run "
       "fails on it; mend it by hand, or remove it and set every value anew"},
      {"byte 26 before line 13", settings_of({"R", "1.5", "C:\\OUT"}) + "\x1a" + notes, {{3, "X"}},
       "TN.CFG ends at line 4, before the value of line 4, the saying: a run fails on it; mend "
       "it by hand, or remove it and set every value anew"},
      {"an empty file", std::string(), {{3, "X"}},
       "TN.CFG ends at line 1, before the value of line 1, the reserved text: a run fails on it; "
       "mend it by hand, or remove it and set every value anew"},
      // One bad value refuses them all.
      {"one bad value among good ones", starter, {{3, "/ok"}, {4, "a\x1a"}, {5, "2"}},
       "the saying cannot hold byte 26 (Ctrl-Z): it ends the data of TN.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(edited(c.old, c.values), "refused: " + c.reason + "; TN.CFG is kept as it was");
  }
  // A saying of 80 columns fits, also between quotes, and so do blanks
  // around it, which reading drops.
  const std::string eighty = std::string(40, 'x') + "," + std::string(39, 'y');
  // 40 + 1 + 39 = 80 columns. The width is measured on the value, so the two added quotes do not
  // count although the written line is 82 bytes long.
  EXPECT_EQ(edited(starter, {{4, eighty}}), starter_with({{4, "\"" + eighty + "\""}}));
  // Quoting drops the outer blanks, so the line comes out the same as without them.
  EXPECT_EQ(edited(starter, {{4, "  " + eighty + "  "}}),
            starter_with({{4, "\"" + eighty + "\""}}));
  // Without a comma the line is written as given, blanks included. The width runs from column 3 to
  // 83, which is 80, so 84 bytes still pass.
  EXPECT_EQ(edited(starter, {{4, "   " + std::string(80, 'z') + " "}}),
            starter_with({{4, "   " + std::string(80, 'z') + " "}}));
}

// ---- --set on a host ----

// Typed text as the operator's terminal gives it, taken to code page 437
// by a stand-in for the import's conversion: é is 130, € has no form.
Text stand_in_conversion(std::string_view utf8) {
  std::string text(utf8);
  // Ends because each pass removes one two-byte pair, and the single byte put in its place cannot
  // form a new one.
  for (std::size_t at; (at = text.find("\xC3\xA9")) != std::string::npos;) {
    text.replace(at, 2, "\x82");
  }
  if (text.find("\xE2\x82\xAC") != std::string::npos) {
    // set_settings catches this failure and puts the name of the setting before its reason, so the
    // text here must not name the setting itself.
    raise_failure(FailureNumber::illegal_function_call, {"", "U+20AC has no code page 437 form"});
  }
  return text;
}

// A working directory with a quotes file and two directories, but no TN.CFG: each test adds the
// one it needs, or leaves it out to have a new one made. The host is declared last because it is
// built from the three members before it, and members are constructed in order of declaration.
struct SetOnFakes {
  platform::MemoryFileSystem files;
  platform::FakeTerminal terminal;
  platform::FixedClock clock;
  platform::Host host{files, terminal, clock};

  SetOnFakes() {
    files.set_current_directory("/BBS");
    files.add_directory("/OUT");
    // Lets the relative value "text" pass the directory check, which completes it against the
    // working directory.
    files.add_directory("/BBS/TEXT");
    files.add_file("/BBS/QUOTES.BBS", "One\r\nTwo\r\n");
    terminal.output_console = false;
    terminal.input_console = false;
  }

  int set(std::vector<SettingRequest> requests, bool verbose = false) {
    return set_settings(host, requests, stand_in_conversion, verbose);
  }
};

TEST(SetSettings, WritesTheValuesAndSaysNothingOnStandardOutput) {
  SetOnFakes run;
  run.files.add_file("/BBS/TN.CFG", starter);
  EXPECT_EQ(run.set({{3, "text"}, {4, "Caf\xC3\xA9, bar"}, {10, "14"}}, true), 0);
  // The directory is stored as typed, not as the completed path the check used. The accent becomes
  // one byte, and the comma brings the quotes.
  EXPECT_EQ(run.files.contents("/BBS/TN.CFG"),
            starter_with({{3, "text"}, {4, "\"Caf\x82, bar\""}, {10, "14"}}));
  EXPECT_EQ(run.terminal.output, "");
  // Settings are listed in the order given, with "and" before the last; the path is the one the
  // output channel was opened on.
  EXPECT_EQ(run.terminal.diagnostics,
            (std::vector<std::string>{"tarnivello: the output directory, the saying and colour "
                                      "slot 6 (the quote) written to /BBS/TN.CFG"}));
  EXPECT_EQ(run.terminal.presents, 0);
  EXPECT_EQ(run.terminal.restores, 1);
  // Covers both the handle that reads the old file and the output that replaces it.
  EXPECT_EQ(run.files.open_handles(), 0);
  // And a check finds nothing in what was written.
  CheckReport report = check_report(run.files);
  EXPECT_EQ(report.findings, 0) << report.text;
}

// Runs the writer and the checker against each other, so that the two cannot drift apart on what a
// line may hold. The long saying is 38 + 2 + 40 = 80 columns, the widest allowed, and needs quotes
// as well.
TEST(SetSettings, WhatACheckThenFindsNothingIn) {
  // Values each of which a hand edit could get wrong.
  const std::vector<std::vector<SettingRequest>> cases = {
      {{4, "Hello, caller"}},
      {{4, "  Blanks around  "}},
      {{3, "C:\\BBS\\TEXT"}, {4, "Caf\xC3\xA9 \"best\""}},
      {{4, std::string(38, 'a') + ", " + std::string(40, 'b')}},
      {{5, "15"}, {6, "1"}, {7, "2"}, {8, "3"}, {9, "4"}, {10, "5"}, {11, "6"}, {12, "7"},
       {13, "8"}},
  };
  for (const auto& requests : cases) {
    SCOPED_TRACE(requests.front().value);
    SetOnFakes run;
    run.files.add_file("/BBS/TN.CFG", starter);
    // An ASSERT leaves the whole test, so the later cases are not run once one set fails; the
    // diagnostics are printed because they hold the reason.
    ASSERT_EQ(run.set(requests), 0) << testing::PrintToString(run.terminal.diagnostics);
    CheckReport report = check_report(run.files);
    EXPECT_EQ(report.findings, 0) << report.text;
  }
}

TEST(SetSettings, AMissingFileIsMade) {
  SetOnFakes run;
  EXPECT_EQ(run.set({{3, "/OUT"}, {9, "4"}}), 0);
  EXPECT_EQ(run.files.contents("/BBS/TN.CFG"),
            "Tarnivello settings\r\n1.5\r\n/OUT\r\nHere is your quote of the day :\r\n"
            "1\r\n10\r\n12\r\n15\r\n4\r\n13\r\n15\r\n12\r\n11\r\n");
  // TN.CFG is the one new name, so the replacement leaves nothing else behind in the directory.
  EXPECT_EQ(run.files.names_in("/BBS"), (std::vector<std::string>{"QUOTES.BBS", "TEXT", "TN.CFG"}));
}

// The offset in each diagnostic tells the step that refused: 0010 the conversion, 0018 the
// directory check, 0030 the edit. The first two come before the output is opened at 0020. The last
// comes after it, so that case also shows an already opened output being dropped without touching
// the old file.
TEST(SetSettings, ARefusalKeepsTheFileAndSaysWhy) {
  struct Case {
    std::vector<SettingRequest> requests;
    std::string diagnostic;
  };
  const Case cases[] = {
      {{{4, "5 \xE2\x82\xAC"}},
       "tarnivello: Illegal function call (5) at 1B7C:0010: the saying: U+20AC has no code page "
       "437 form; TN.CFG is kept as it was"},
      {{{3, "/NOWHERE"}},
       "tarnivello: Illegal function call (5) at 1B7C:0018: the output directory \"/NOWHERE\" "
       "(/NOWHERE) is missing: make it first; TN.CFG is kept as it was"},
      {{{3, "QUOTES.BBS"}},
       "tarnivello: Illegal function call (5) at 1B7C:0018: the output directory \"QUOTES.BBS\" "
       "(/BBS/QUOTES.BBS) is not a directory; TN.CFG is kept as it was"},
      {{{3, "CONS:"}},
       "tarnivello: Illegal function call (5) at 1B7C:0018: the output directory \"CONS:\" names "
       "a device, not a directory; TN.CFG is kept as it was"},
      {{{3, "/OUT"}, {4, "a \"b\", c"}},
       "tarnivello: Illegal function call (5) at 1B7C:0030: the saying cannot hold a comma and a "
       "double quote both: TN.CFG would split it; TN.CFG is kept as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    SetOnFakes run;
    run.files.add_file("/BBS/TN.CFG", starter);
    EXPECT_EQ(run.set(c.requests), 1);
    EXPECT_EQ(run.files.contents("/BBS/TN.CFG"), starter);
    EXPECT_EQ(run.terminal.output, "");
    EXPECT_EQ(run.terminal.diagnostics, (std::vector<std::string>{c.diagnostic}));
    EXPECT_EQ(run.files.open_handles(), 0);
    EXPECT_EQ(run.files.names_in("/BBS"), (std::vector<std::string>{"QUOTES.BBS", "TEXT", "TN.CFG"}));
  }
}

TEST(SetSettings, AFailureToWriteKeepsTheOldFile) {
  SetOnFakes run;
  run.files.add_file("/BBS/TN.CFG", starter);
  // The values are good and the edit succeeds; the failure is set on the fake's commit, so the old
  // contents must survive a run that got as far as replacing them.
  run.files.fail_commit = platform::HostError::disk_full;
  EXPECT_EQ(run.set({{4, "New"}}), 1);
  EXPECT_EQ(run.files.contents("/BBS/TN.CFG"), starter);
  ASSERT_EQ(run.terminal.diagnostics.size(), 1u);
  EXPECT_EQ(run.terminal.output, "");
}

TEST(SetSettings, AFileThatIsNoFileIsNotRead) {
  SetOnFakes run;
  // The saying is valid, so only what stands at the name TN.CFG can stop this run. The test looks
  // for the explanation inside the diagnostic rather than comparing the full text.
  run.files.add_device("/BBS/TN.CFG");
  EXPECT_EQ(run.set({{4, "New"}}), 1);
  ASSERT_EQ(run.terminal.diagnostics.size(), 1u);
  EXPECT_NE(run.terminal.diagnostics[0].find(settings_file_is_a_file), std::string::npos)
      << run.terminal.diagnostics[0];
}

}  // namespace
}  // namespace tarnivello
