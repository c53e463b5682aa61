#include "generator/quote_run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/program_on_fakes.hpp"
#include "generator/screen_text.hpp"
#include "generator/setup_dialogue.hpp"

namespace tarnivello {
namespace {

using testing::crlf_lines;
using testing::golden;

// TN.CFG as the setup dialogue writes it.
std::string settings_file(const std::string& directory, const std::string& saying) {
  return std::string(reserved_line_1) + "\r\n" + reserved_line_2 + "\r\n" + directory + "\r\n" +
         saying + "\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n";
}

// At 13:45:30.27 a list of five lines gives line 4.
constexpr platform::TimeOfDay afternoon{13, 45, 30, 27};
const std::string five_quotes =
    std::string("First\r\nSecond\r\nThird\r\n") + testing::golden_quote + "\r\nFifth\r\n";

const std::string banner = std::string(banner_title) + "\r\n" + banner_author + "\r\n" +
                           banner_maker + "\r\n";
const std::string directory_prompt =
    "Enter the directory you would like Quote.A?? To Be Put \r\n(i.e. C:\\SBBS\\TXTFILES)\r\n";
const std::string saying_prompt =
    "Please enter the saying to say: (i.e. Here is your quote of the day :)\r\n";

struct RunTest : ::testing::Test {
  testing::ProgramOnFakes fakes;

  void SetUp() override {
    fakes.clock.set(afternoon);
    fakes.terminal.output_console = false;  // printing shows on standard output
  }
  int run() { return run_program(fakes.host); }
};

TEST_F(RunTest, FirstRunAsksWritesTheSettingsAndBothScreens) {
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  fakes.terminal.type(std::string("C:\\OUT\r") + testing::default_saying + "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fakes.files.contents("/BBS/TN.CFG"), settings_file("C:\\OUT", testing::default_saying));
  EXPECT_EQ(crlf_lines(fakes.files.contents("/BBS/TN.CFG")).size(), 13u);
  EXPECT_EQ(fakes.files.contents("/OUT/QUOTE.ANS"), golden("default_screen.ans"));
  EXPECT_EQ(fakes.files.contents("/OUT/QUOTE.ASC"), golden("default_screen.asc"));
  EXPECT_EQ(fakes.terminal.output, banner + directory_prompt + "C:\\OUT\r\n" + saying_prompt +
                                       testing::default_saying + "\r\n\r\nDone!\r\n");
  EXPECT_EQ(fakes.terminal.key_waits, 0);
  EXPECT_EQ(fakes.files.open_handles(), 0);
  // The one line on standard error, a notice, says why the questions were
  // asked.
  EXPECT_EQ(fakes.terminal.diagnostics,
            std::vector<std::string>{"tarnivello: notice: /BBS/TN.CFG: the file does not exist; "
                                     "a first run: the setup questions follow"});
}

TEST_F(RunTest, LinesAfterTheThirteenthFieldDoNotMatter) {
  fakes.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying) +
                                          "C:\\ELSEWHERE\r\n3,4 5\r\n\"x\r\n");
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fakes.files.contents("/OUT/QUOTE.ANS"), golden("default_screen.ans"));
  EXPECT_EQ(fakes.files.contents("/OUT/QUOTE.ASC"), golden("default_screen.asc"));
  EXPECT_EQ(fakes.terminal.output, banner + "\r\nDone!\r\n");
  EXPECT_TRUE(fakes.terminal.diagnostics.empty());
}

// With standard error on the terminal the screen is drawn on, its lines
// wait for the terminal to be restored, on every road out; none is lost.
TEST(RunDiagnostics, HeldLinesAreWrittenOnceTheTerminalIsRestored) {
  struct Case {
    const char* what;
    std::string typed;
    int status;
    std::size_t lines;
  };
  const Case cases[] = {
      // No line about the missing TN.CFG comes after "Done!".
      {"first run", "C:\\OUT\rA saying\r", 0, 0},
      {"failure report", "", 1, 1},  // typing ends before the first answer
      {"break", "C:\\OUT\x03", 130, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes one;
    one.terminal.error_console = true;
    one.files.add_file("/BBS/QUOTES.BBS", five_quotes);
    one.terminal.type(c.typed);
    EXPECT_EQ(run_program(one.host), c.status);
    EXPECT_EQ(one.terminal.restores, 1);
    EXPECT_TRUE(one.terminal.held.empty());
    EXPECT_EQ(one.terminal.diagnostics.size(), c.lines);
  }
}

// A termination signal ends the run at its next step, with 128 + n and a
// line that names the signal.
TEST_F(RunTest, TerminationSignalEndsWithItsStatusAndSaysSo) {
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  fakes.terminal.signal = 15;
  EXPECT_EQ(run(), 128 + 15);
  EXPECT_EQ(fakes.terminal.diagnostics,
            std::vector<std::string>{"tarnivello: ended by signal 15 (SIGTERM)"});
  EXPECT_EQ(fakes.terminal.output, "");
  EXPECT_EQ(fakes.terminal.restores, 1);
}

TEST_F(RunTest, ConsoleShowsTheBannerAndDoneInTheirPlacesAndColours) {
  fakes.terminal.output_console = true;
  fakes.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fakes.terminal.output, "");
  struct Shown {
    int row, column, attribute;
    std::string text;
  };
  const Shown shown[] = {
      {5, 25, 12, banner_title},
      {6, 30, 10, banner_author},
      {7, 21, 11, banner_maker},
      {9, 1, 140, "Done!"},  // after the empty line of row 8; blinking light red
  };
  const platform::Screen& screen = fakes.terminal.shown;
  for (const auto& s : shown) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(fakes.terminal.row_text(s.row).substr(s.column - 1, s.text.size()), s.text);
    EXPECT_EQ(screen.at(s.row, s.column).attribute, s.attribute);
    EXPECT_EQ(screen.at(s.row, s.column - 1 + static_cast<int>(s.text.size()) - 1).attribute,
              s.attribute);
  }
  EXPECT_EQ(screen.cursor_row, 10);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST_F(RunTest, FunctionKeyLineShownDuringTheDialogueIsOffAtTheNormalEnd) {
  fakes.terminal.output_console = true;
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  fakes.terminal.type(std::string("\x14" "C:\\OUT\r") + testing::default_saying + "\r");  // Ctrl-T
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fakes.terminal.row_text(25), std::string(80, ' '));
  EXPECT_EQ(fakes.terminal.output, "");
  EXPECT_EQ(fakes.terminal.key_waits, 0);
  EXPECT_EQ(fakes.terminal.restores, 1);
  EXPECT_EQ(fakes.files.contents("/OUT/QUOTE.ANS"), golden("default_screen.ans"));
  EXPECT_EQ(fakes.files.open_handles(), 0);
}

TEST_F(RunTest, SayingLengthSetsTheBlanksOnBothScreens) {
  for (const auto& c : testing::centring_cases) {
    SCOPED_TRACE(c.saying_length);
    testing::ProgramOnFakes one;
    one.terminal.output_console = false;
    std::string saying = testing::saying_of(c.saying_length);
    one.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", saying));
    one.files.add_file("/BBS/QUOTES.BBS", "Only\r\n");
    EXPECT_EQ(run_program(one.host), 0);
    auto ansi = crlf_lines(one.files.contents("/OUT/QUOTE.ANS"));
    auto plain = crlf_lines(one.files.contents("/OUT/QUOTE.ASC"));
    ASSERT_EQ(ansi.size(), 16u) << one.terminal.output;
    ASSERT_EQ(plain.size(), 11u);
    EXPECT_EQ(ansi[9], std::string(c.blanks, ' ') + "\x1b[0;32m" + saying);
    EXPECT_EQ(plain[5], std::string(c.blanks, ' ') + saying);
  }
}

TEST_F(RunTest, MissingQuoteListRunsTheDialogueOnceThenEndsWithTheReport) {
  fakes.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
  fakes.terminal.type("C:\\NEW\rNew saying\r");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(fakes.terminal.output,
            banner + directory_prompt + "C:\\NEW\r\n" + saying_prompt + "New saying\r\n" +
                FailureTrap::report_text(53, Location{run_segment, 0x0098}));
  // Standard error tells the failure that brought up the questions, then
  // the one reported, each with the file and what the host said.
  const std::string missing =
      "tarnivello: File not found (53) at 1A20:0098: /BBS/QUOTES.BBS: the file does not exist";
  EXPECT_EQ(fakes.terminal.diagnostics,
            (std::vector<std::string>{missing + "; the setup questions follow", missing}));
  // The dialogue rewrote the settings; neither screen was opened.
  EXPECT_EQ(fakes.files.contents("/BBS/TN.CFG"), settings_file("C:\\NEW", "New saying"));
  EXPECT_FALSE(fakes.files.exists("/OUT/QUOTE.ANS"));
  EXPECT_FALSE(fakes.files.exists("/OUT/QUOTE.ASC"));
  EXPECT_EQ(fakes.files.open_handles(), 0);
}

TEST_F(RunTest, AnAnsiFileThatCannotBeOpenedLeavesThePlainFileUnopened) {
  fakes.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  fakes.files.add_directory("/OUT/QUOTE.ANS");
  fakes.terminal.type("C:\\OUT\rNew saying\r");
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(fakes.terminal.output.ends_with(
      FailureTrap::report_text(75, Location{run_segment, 0x00A0})))
      << fakes.terminal.output;
  EXPECT_FALSE(fakes.files.exists("/OUT/QUOTE.ASC"));
  EXPECT_EQ(fakes.files.open_handles(), 0);
}

// The settings and the list are read as regular files only: a device at
// either name is refused at its open with 75 and what it is, as a
// directory there is, and the questions follow as for any failure.
TEST_F(RunTest, TheSettingsAndTheListMustBeRegularFiles) {
  const struct {
    const char* what;
    const char* device;
    Location at;
    std::string line;
  } cases[] = {
      {"TN.CFG", "/BBS/TN.CFG", {run_segment, 0x0068},
       "tarnivello: Path/File access error (75) at 1A20:0068: /BBS/TN.CFG: not a regular file; "
       "the settings are read from a file that the setup questions replace, so it must be a "
       "regular file"},
      {"QUOTES.BBS", "/BBS/QUOTES.BBS", {run_segment, 0x0098},
       "tarnivello: Path/File access error (75) at 1A20:0098: /BBS/QUOTES.BBS: not a regular "
       "file; the list is read twice, so it must be a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes one;
    one.terminal.output_console = false;
    one.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
    one.files.add_file("/BBS/QUOTES.BBS", five_quotes);
    one.files.add_device(c.device);
    RunOptions options;
    options.no_setup = true;
    EXPECT_EQ(run_program(one.host, options), 1);
    EXPECT_TRUE(one.terminal.output.ends_with(FailureTrap::report_text(75, c.at)))
        << one.terminal.output;
    EXPECT_EQ(one.terminal.diagnostics, std::vector<std::string>{c.line});
    EXPECT_FALSE(one.files.exists("/OUT/QUOTE.ANS"));
    EXPECT_EQ(one.files.open_handles(), 0);
  }
}

// A list swapped for a device at any moment of the run is refused at the
// open that meets it, the first or the reopen after the count, and the
// screens stay as they were; swapped after the reopen, it is never seen.
TEST(RunInputs, AListSwappedForADeviceIsRefusedAtTheOpenThatMeetsIt) {
  std::vector<std::string> refused_at;
  for (std::size_t request = 1;; ++request) {
    SCOPED_TRACE(request);
    testing::ProgramOnFakes one;
    one.terminal.output_console = false;
    one.clock.set(afternoon);
    one.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
    one.files.add_file("/BBS/QUOTES.BBS", five_quotes);
    one.files.add_file("/OUT/QUOTE.ANS", "old ansi");
    one.files.add_file("/OUT/QUOTE.ASC", "old plain");
    one.files.fault = {request, platform::HostError::none};
    one.files.at_fault = [&] { one.files.add_device("/BBS/QUOTES.BBS"); };
    RunOptions options;
    options.no_setup = true;
    int status = run_program(one.host, options);
    EXPECT_EQ(one.files.open_handles(), 0);
    if (one.files.requests() < request) {
      EXPECT_EQ(status, 0);  // the run was over before the swap
      break;
    }
    if (status == 0) continue;  // swapped once the list was read
    ASSERT_EQ(status, 1) << one.terminal.output;
    ASSERT_EQ(one.terminal.diagnostics.size(), 1u);
    const std::string& line = one.terminal.diagnostics[0];
    EXPECT_TRUE(line.ends_with("/BBS/QUOTES.BBS: not a regular file; the list is read twice, so "
                               "it must be a regular file"))
        << line;
    refused_at.push_back(line.substr(line.find(" at ") + 4, 9));
    EXPECT_EQ(one.files.contents("/OUT/QUOTE.ANS"), "old ansi");
    EXPECT_EQ(one.files.contents("/OUT/QUOTE.ASC"), "old plain");
  }
  // Both opens were met, in their order.
  ASSERT_FALSE(refused_at.empty());
  EXPECT_EQ(refused_at.front(), "1A20:0098");
  EXPECT_EQ(refused_at.back(), "1A6C:0038");
}

TEST_F(RunTest, DialogueWritesTheAnswersAsTyped) {
  const struct {
    const char* name;
    std::string typed;  // both answers, each ended by CR
    std::string directory, saying;
    int status;
  } cases[] = {
      {"empty answers", "\r\r", "", "", 0},
      {"blanks kept", "  C:\\OUT \r Hi there \r", "  C:\\OUT ", " Hi there ", 0},
      // An answer with a comma goes between double quotes, without the
      // blanks that reading drops, so that it reads back whole.
      {"commas quoted", "C:\\OUT\r Hello, caller \r", "C:\\OUT", "\"Hello, caller\"", 0},
      // At a terminal an answer no line can carry is asked again.
      {"refused answers asked again", "\"C:\\OUT\rC:\\OUT\rA \"b\", c\rA \x1a\rSaying\r",
       "C:\\OUT", "Saying", 0},
      // The open of QUOTE.ANS in C:\NOPE fails and runs the dialogue again;
      // the retried open still names C:\NOPE and ends the run with a report.
      {"second run of the dialogue replaces the first",
       "C:\\NOPE\rA first saying that is longer\rC:\\OUT\rSecond\r", "C:\\OUT", "Second", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProgramOnFakes one;
    one.terminal.output_console = false;
    one.files.add_file("/BBS/QUOTES.BBS", five_quotes);
    one.terminal.type(c.typed);
    EXPECT_EQ(run_program(one.host), c.status);
    EXPECT_EQ(one.files.contents("/BBS/TN.CFG"), settings_file(c.directory, c.saying));
    EXPECT_EQ(one.files.open_handles(), 0);
  }
}

TEST_F(RunTest, FirstRunWithEndedInputEndsWithReport62) {
  fakes.terminal.input_console = false;  // redirected from an empty file
  fakes.terminal.output_console = true;
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(fakes.terminal.output.ends_with(
      FailureTrap::report_text(62, Location{setup_segment, 0x0028})))
      << fakes.terminal.output;
  EXPECT_EQ(fakes.terminal.key_waits, 0);
  EXPECT_FALSE(fakes.files.exists("/BBS/TN.CFG"));
  EXPECT_EQ(fakes.terminal.diagnostics,
            (std::vector<std::string>{
                "tarnivello: notice: /BBS/TN.CFG: the file does not exist; a first run: the "
                "setup questions follow",
                "tarnivello: Input past end of file (62) at 1B07:0028: standard input ended "
                "before the answer was complete; an answer ends with CR (an LF alone is "
                "ignored)"}));
}

// The memory file system, failing the Nth write request of the run, or
// the first close after that many write requests, with a device I/O error.
class CountingFileSystem : public platform::MemoryFileSystem {
 public:
  std::size_t failing_write = 0;
  std::optional<std::size_t> failing_close_after;

  platform::HostError write(platform::Handle handle, const std::uint8_t* data, std::size_t size,
                            std::size_t& stored) override {
    if (write_requests.size() + 1 == failing_write) fail_write = platform::HostError::io_error;
    return MemoryFileSystem::write(handle, data, size, stored);
  }
  platform::HostError close(platform::Handle handle) override {
    if (failing_close_after == write_requests.size()) {
      failing_close_after.reset();
      fail_close = platform::HostError::io_error;
    }
    return MemoryFileSystem::close(handle);
  }
};

TEST(RunClosing, AScreenThatCannotBeFinishedKeepsBothOldScreensAndNoDone) {
  // Each screen takes two write requests: its first 512 bytes while it is
  // written (requests 1 and 2), the rest when the channels are closed
  // (3 for QUOTE.ANS, 4 for QUOTE.ASC).
  struct Case {
    const char* what;
    std::size_t failing_write;
    std::optional<std::size_t> failing_close_after;
    bool done;
  };
  const Case cases[] = {
      {"last block of QUOTE.ANS", 3, std::nullopt, false},
      {"last block of QUOTE.ASC", 4, std::nullopt, false},
      // The list is closed first; the dialogue then drops both screens.
      {"close of the quote list", 0, 2, false},
      {"nothing", 0, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingFileSystem files;
    files.failing_write = c.failing_write;
    files.failing_close_after = c.failing_close_after;
    platform::FakeTerminal terminal;
    terminal.output_console = false;
    platform::FixedClock clock;
    clock.set(afternoon);
    platform::Host host{files, terminal, clock};
    files.set_current_directory("/BBS");
    files.add_directory("/OUT");
    files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
    files.add_file("/BBS/QUOTES.BBS", five_quotes);
    files.add_file("/OUT/QUOTE.ANS", "old ansi");
    files.add_file("/OUT/QUOTE.ASC", "old plain");
    terminal.type("C:\\OUT\rNew saying\r");

    EXPECT_EQ(run_program(host), c.done ? 0 : 1);
    const std::string dialogue =
        "\r\n" + directory_prompt + "C:\\OUT\r\n" + saying_prompt + "New saying\r\n";
    EXPECT_EQ(terminal.output,
              banner + (c.done ? "\r\nDone!\r\n"
                               : dialogue + FailureTrap::report_text(
                                                52, Location{run_segment, 0x00D0})));
    EXPECT_EQ(files.contents("/BBS/TN.CFG"), c.done ? settings_file("C:\\OUT", testing::default_saying)
                                                     : settings_file("C:\\OUT", "New saying"));
    EXPECT_EQ(files.contents("/OUT/QUOTE.ANS"), c.done ? golden("default_screen.ans") : "old ansi");
    EXPECT_EQ(files.contents("/OUT/QUOTE.ASC"), c.done ? golden("default_screen.asc") : "old plain");
    EXPECT_EQ(files.open_handles(), 0);
  }
}

// The screens are committed as one set: when the second commit fails the
// first is put back, so both old screens stay. When putting it back fails
// too, the line says so of that file.
TEST(RunClosing, BothScreensOrNeitherWhenACommitFails) {
  struct Case {
    const char* what;
    std::size_t failing_commit;
    bool undo_fails;
  };
  const Case cases[] = {
      {"first commit", 1, false},
      {"second commit", 2, false},
      {"second commit, and putting back the first", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes fakes;
    fakes.clock.set(afternoon);
    fakes.terminal.output_console = false;
    fakes.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
    fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
    fakes.files.add_file("/OUT/QUOTE.ANS", "old ansi");
    fakes.files.add_file("/OUT/QUOTE.ASC", "old plain");
    fakes.files.commit_fault =
        platform::MemoryFileSystem::Fault{c.failing_commit, platform::HostError::io_error};
    fakes.files.undo_fails = c.undo_fails;

    EXPECT_EQ(run_program(fakes.host), 1);
    EXPECT_EQ(fakes.terminal.output.find("Done!"), std::string::npos);
    EXPECT_EQ(fakes.files.contents("/OUT/QUOTE.ASC"), "old plain");
    EXPECT_EQ(fakes.files.contents("/OUT/QUOTE.ANS"),
              c.undo_fails ? golden("default_screen.ans") : "old ansi");
    EXPECT_EQ(fakes.files.open_handles(), 0);
    ASSERT_FALSE(fakes.terminal.diagnostics.empty());
    const std::string& first = fakes.terminal.diagnostics.front();
    EXPECT_NE(first.find(c.failing_commit == 1 ? "/OUT/QUOTE.ANS" : "/OUT/QUOTE.ASC"),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find("; and /OUT/QUOTE.ANS") != std::string::npos, c.undo_fails) << first;
  }
}

// What the file system noted without failing (a directory that could not
// be synced after the renames, a lock that could not be had) is told as a
// warning; the run still ends with "Done!" and status 0.
TEST_F(RunTest, WarningsOfTheFileSystemAreToldAndTheRunIsDone) {
  fakes.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
  fakes.files.add_file("/BBS/QUOTES.BBS", five_quotes);
  fakes.files.warnings = {"/OUT: the directory could not be synced"};
  EXPECT_EQ(run(), 0);
  EXPECT_NE(fakes.terminal.output.find("Done!"), std::string::npos);
  EXPECT_EQ(fakes.terminal.diagnostics,
            std::vector<std::string>{"tarnivello: warning: /OUT: the directory could not be synced"});
}

// A run gives every warning due, each on its own line: TN.CFG's first,
// then the list's, then the file system's; and it is done as usual.
TEST_F(RunTest, EveryWarningDueIsToldTnCfgsFirst) {
  fakes.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", "Hello, caller"));
  fakes.files.add_file("/BBS/QUOTES.BBS", "");
  fakes.files.warnings = {"/OUT: no lock can be had"};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fakes.terminal.output, banner + "\r\nDone!\r\n");
  EXPECT_EQ(fakes.terminal.diagnostics,
            (std::vector<std::string>{
                "tarnivello: warning: TN.CFG:4: the saying ends at a comma and reads as "
                "\"Hello\"; colour slots 1\xE2\x80\x93" "9 come from lines 4\xE2\x80\x93" "12; "
                "write it as \"Hello, caller\" or tarnivello --set saying='Hello, caller'",
                "tarnivello: warning: QUOTES.BBS is empty: the screens hold an empty quote",
                "tarnivello: warning: /OUT: no lock can be had"}));
}

// TN.CFG with LF line ends that still reads as thirteen values (its notes
// hold commas): the values come from its last line, the directory too.
std::string lf_only_settings(const std::string& directory) {
  return "R\n1.5\nC:\\A\nHi\n1\n2\n3\n4\n5\n6\n7\n8\n9\nnotes, 0, " + directory +
         ", Hi, 1, 10, 12, 15, 2, 13, 15, 12, 11\n";
}

// Once such a TN.CFG is read, every cause ends with what its line ends did,
// whichever value the shift reached; the setup dialogue's own failure reads
// no value and says nothing of it.
TEST(RunLineEnds, EveryCauseAfterAnLfOnlyTnCfgSaysSo) {
  // The line ends come first, with their mend: they are the deeper cause.
  const std::string lf_alone =
      "TN.CFG's lines end in LF alone, and TN.CFG needs CR LF line ends (LC_ALL=C sed -i "
      "'s/\\r*$/\\r/' TN.CFG mends them); so: ";
  struct Case {
    const char* what;
    std::string settings;
    std::string quotes;
    RunOptions options;
    int status;
    std::vector<std::string> lines;
  };
  RunOptions no_setup;
  no_setup.no_setup = true;
  RunOptions line_9 = no_setup;
  line_9.line = 9;
  const Case cases[] = {
      {"a directory that is not there", lf_only_settings("C:\\NOWHERE"), five_quotes, no_setup,
       1,
       {"tarnivello: Path not found (76) at 1A20:00A0: " + lf_alone +
        "/NOWHERE/QUOTE.ANS: a directory of the path does not exist"}},
      {"the questions, then their own failure", lf_only_settings("C:\\NOWHERE"), five_quotes,
       {}, 1,
       {"tarnivello: Path not found (76) at 1A20:00A0: " + lf_alone +
        "/NOWHERE/QUOTE.ANS: a directory of the path does not exist; the setup questions follow",
        "tarnivello: Input past end of file (62) at 1B07:0028: standard input ended before the "
        "answer was complete; an answer ends with CR (an LF alone is ignored)"}},
      {"a line past the end", lf_only_settings("C:\\OUT"), five_quotes, line_9, 1,
       {"tarnivello: Input past end of file (62) at 1A6C:0040: " + lf_alone +
        "/BBS/QUOTES.BBS: there is no line 9: the list has 5 lines"}},
      // Every value read from line 1 is a warning of its own.
      {"a warning", lf_only_settings("C:\\OUT"), "", {}, 0,
       {"tarnivello: warning: " + lf_alone + "TN.CFG:1: all thirteen values are read from line 1",
        "tarnivello: warning: " + lf_alone +
            "QUOTES.BBS is empty: the screens hold an empty quote"}},
      {"an LF amid CR LF lines",
       settings_file("C:\\OUT\nX", testing::default_saying), five_quotes, no_setup, 1,
       {"tarnivello: Path not found (76) at 1A20:00A0: TN.CFG holds an LF without CR, which ends "
        "no line (take it out, or put a CR before it); so: /OUTX/QUOTE.ANS: a directory of the "
        "path does not exist"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes one;
    one.terminal.output_console = false;
    one.terminal.input_console = false;  // nothing to answer with
    one.clock.set(afternoon);
    one.files.add_file("/BBS/TN.CFG", c.settings);
    one.files.add_file("/BBS/QUOTES.BBS", c.quotes);
    EXPECT_EQ(run_program(one.host, c.options), c.status);
    EXPECT_EQ(one.terminal.diagnostics, c.lines);
  }
}

// --strict: a run that would warn fails instead, before the commit, with
// the first warning as its cause and the rest after it: status 1, both
// screens and TN.CFG as they were, and no question asked, though answers
// wait at the console.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(RunStrict, AWarningFailsTheRunAndKeepsEveryFile) {
  const std::string failed = "tarnivello: Illegal function call (5) at 1A20:00B0: ";
  const std::string split_saying =
      "TN.CFG:4: the saying ends at a comma and reads as \"Hello\"; colour slots "
      "1\xE2\x80\x93" "9 come from lines 4\xE2\x80\x93" "12; write it as \"Hello, caller\" or "
      "tarnivello --set saying='Hello, caller'";
  const std::string head = std::string(reserved_line_1) + "\r\n" + reserved_line_2 + "\r\n";
  const std::string slots = "1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n";
  const std::string standard = settings_file("C:\\OUT", testing::default_saying);
  struct Case {
    const char* what;
    std::string settings;
    std::string quotes;
    std::uint64_t line;
    std::vector<std::string> planted;  // the file system's warnings
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"an empty list", standard, "", 0, {},
       {failed + "QUOTES.BBS is empty: the screens hold an empty quote"}},
      {"an LF-only list", standard, "One\nTwo\n", 0, {},
       {failed + "QUOTES.BBS ends its lines in LF alone, which ends no line: the whole list is "
                 "one quote (it needs CR LF line ends)"}},
      {"an empty quote picked by its line", standard, "One\r\n\r\nThree\r\n", 2,
       {}, {failed + "the quote picked, line 2 of QUOTES.BBS, is empty"}},
      {"a split saying", settings_file("C:\\OUT", "Hello, caller"), five_quotes, 0, {},
       {failed + split_saying}},
      {"no lock", standard, five_quotes, 0, {"/OUT: no lock can be had"},
       {failed + "/OUT: no lock can be had"}},
      {"all of them", settings_file("C:\\OUT", "Hello, caller"), "", 0,
       {"/OUT: no lock can be had"},
       {failed + split_saying,
        "tarnivello: warning: QUOTES.BBS is empty: the screens hold an empty quote",
        "tarnivello: warning: /OUT: no lock can be had"}},
      // What callers would see garbled.
      {"a saying in UTF-8", settings_file("C:\\OUT", "Caf\xc3\xa9 f\xc3\xbcr G\xc3\xa4ste"),
       five_quotes, 0, {},
       {failed + "TN.CFG:4: the saying is UTF-8 text, not code page 437: callers see "
                 "\"Caf\u251c\u2310 f\u251c\u255dr G\u251c\u00f1ste\"; tarnivello --set "
                 "saying='Caf\xc3\xa9 f\xc3\xbcr G\xc3\xa4ste' writes it in code page 437"}},
      {"a quote in UTF-8 picked", standard, "One\r\nit\xe2\x80\x99s\r\n", 2, {},
       {failed + "the quote picked, line 2 of QUOTES.BBS, is UTF-8 text, not code page 437: "
                 "callers see \"it\u0393\u00c7\u00d6s\" (tarnivello --import QUOTES.BBS "
                 "converts a UTF-8 list)"}},
      // A long one is shown by its first 60 bytes, each as callers see it.
      {"a long quote in UTF-8 picked", standard, "One\r\nx" + repeated("\xc3\xa9", 40) + "\r\n", 2,
       {},
       {failed + "the quote picked, line 2 of QUOTES.BBS, is UTF-8 text, not code page 437: "
                 "callers see \"x" + repeated("\u251c\u2310", 29) + "\u251c\u2026\" (tarnivello "
                 "--import QUOTES.BBS converts a UTF-8 list)"}},
      // A value read away from its own line, wherever the shift starts.
      {"a CR inside the saying's line", head + "C:\\OUT\r\nHello caller\rof the day :\r\n" + slots,
       five_quotes, 0, {},
       {failed + "TN.CFG:4: colour slot 1 (the title-box frame) is read from line 4, not line 5: "
                 "a CR inside line 4 ends the value before it there, and every later setting "
                 "moves; LC_ALL=C sed -i '4s/\\r\\(.\\)/\\1/g' TN.CFG takes the CR out"}},
      {"a second number on a colour line",
       head + "C:\\OUT\r\nHi\r\n1\r\n10 3\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n",
       five_quotes, 0, {},
       {failed + "TN.CFG:6: colour slot 3 (the author) is read from line 6, not line 7: a comma "
                 "(or a blank after a number) ends the value before it on that line, and every "
                 "later setting moves one place; keep one number on line 6 (tarnivello --set "
                 "title-colour=\xE2\x80\xA6 writes it so)"}},
      {"a comma on a reserved line",
       std::string(reserved_line_1) + "\r\n" + reserved_line_2 + ",C:\\OUT\r\nC:\\OUT\r\nHi\r\n" +
           slots,
       five_quotes, 0, {},
       {failed + "TN.CFG:2: the output directory is read from line 2, not line 3: a comma (or a "
                 "blank after a number) ends the value before it on that line, and every later "
                 "setting moves one place; keep one value on line 2"}},
  };
  const std::string answers = "C:\\NEW\rNew saying\r";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes one;
    one.terminal.output_console = false;  // the report shows on standard output
    one.clock.set(afternoon);
    const std::string& settings = c.settings;
    one.files.add_file("/BBS/TN.CFG", settings);
    one.files.add_file("/BBS/QUOTES.BBS", c.quotes);
    one.files.add_file("/OUT/QUOTE.ANS", "old ansi");
    one.files.add_file("/OUT/QUOTE.ASC", "old plain");
    one.files.warnings = c.planted;
    one.terminal.type(answers);
    RunOptions options;
    options.strict = true;
    options.line = c.line;
    EXPECT_EQ(run_program(one.host, options), 1);
    EXPECT_EQ(one.terminal.output, banner + FailureTrap::report_text(5, {run_segment, 0x00B0}));
    EXPECT_EQ(one.terminal.diagnostics, c.lines);
    EXPECT_EQ(one.terminal.keys.size(), answers.size());  // not one read
    EXPECT_EQ(one.files.contents("/BBS/TN.CFG"), settings);
    EXPECT_EQ(one.files.contents("/OUT/QUOTE.ANS"), "old ansi");
    EXPECT_EQ(one.files.contents("/OUT/QUOTE.ASC"), "old plain");
    EXPECT_EQ(one.files.open_handles(), 0);
    EXPECT_EQ(one.terminal.restores, 1);
  }
}

// A run with nothing to warn of is done as usual under --strict (a later
// line may be empty: --line=1 is what counts); a shown screen that would
// warn is not shown at all.
TEST(RunStrict, WithoutAWarningTheRunIsDoneAndAShownScreenIsAllOrNothing) {
  for (bool show : {false, true}) {
    for (std::uint64_t line : {1u, 2u}) {
      SCOPED_TRACE(show ? "shown" : "written");
      SCOPED_TRACE(line);
      testing::ProgramOnFakes one;
      one.terminal.output_console = false;
      one.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
      one.files.add_file("/BBS/QUOTES.BBS", std::string(testing::golden_quote) + "\r\n\r\n");
      RunOptions options;
      options.strict = true;
      options.line = line;
      if (show) options.mode = RunMode::show_ansi;
      bool warns = line == 2;
      EXPECT_EQ(run_program(one.host, options), warns ? 1 : 0);
      std::string output = show ? golden("default_screen.ans") : banner + "\r\nDone!\r\n";
      if (warns) output = show ? "" : banner + FailureTrap::report_text(5, {run_segment, 0x00B0});
      EXPECT_EQ(one.terminal.output, output);
      EXPECT_EQ(one.files.exists("/OUT/QUOTE.ANS"), !show && !warns);
      EXPECT_EQ(one.terminal.diagnostics.size(), warns ? 1u : 0u);
    }
  }
}

// The roads out of a run that has both screens open, each beside the
// normal end: only a run that shows "Done!" replaces them. Each road has
// its status and its lines on standard error; a request that a signal
// broke off is never told, only the signal.
TEST(RunRoads, OnlyARunThatShowsDoneReplacesTheScreens) {
  struct Case {
    const char* what;
    std::string quotes;
    std::string typed;
    // A signal noted during this request, which it breaks off (or not).
    std::optional<std::size_t> signal_at_request;
    platform::HostError report;
    std::optional<std::size_t> space;
    int status;
    bool done;
    // On standard error, each line up to the cause after its location.
    std::vector<std::string> lines;
  };
  using platform::HostError;
  const std::string too_long(32767, 'q');
  const auto none = HostError::none;
  const auto interrupted = HostError::interrupted;
  const std::string signal_line = FailureTrap::signal_text(15);
  const std::string long_line = "tarnivello: Illegal function call (5) at 1A6C:0028";
  const Case cases[] = {
      {"normal end", five_quotes, "", std::nullopt, none, std::nullopt, 0, true, {}},
      {"an over-long quote, no answers", too_long + "\r\n", "", std::nullopt, none, std::nullopt,
       1, false,
       {long_line, "tarnivello: Input past end of file (62) at 1B07:0028"}},
      {"an over-long quote, answers", too_long + "\r\n", "C:\\OUT\rNew\r", std::nullopt, none,
       std::nullopt, 1, false, {long_line, "tarnivello: Bad file name or number (52) at 1A6C:0028"}},
      {"a break in the dialogue", too_long + "\r\n", "C:\\OUT\x03", std::nullopt, none,
       std::nullopt, 130, false, {long_line, FailureTrap::break_text()}},
      // Requests 1 to 3 read the settings, 4 to 6 open the list and the
      // screens; 8 is the second read of the list; 12 and 13 write the
      // first blocks of the screens, 14 closes the list, 15 to 18 write
      // the rest of each screen and sync it, 19 and 20 commit them.
      {"a signal while the list is read", five_quotes, "", 8, interrupted, std::nullopt, 143,
       false, {signal_line}},
      {"a signal that breaks off the sync of QUOTE.ANS", five_quotes, "", 16, interrupted,
       std::nullopt, 143, false, {signal_line}},
      {"a signal between the commits", five_quotes, "", 19, none, std::nullopt, 0, true, {}},
      {"a disk full at the last block", five_quotes, "", std::nullopt, none, 1000, 1, false,
       {"tarnivello: Disk full (61) at 1AE2:0078",
        "tarnivello: Input past end of file (62) at 1B07:0028"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes one;
    one.terminal.output_console = false;
    one.clock.set(afternoon);
    one.files.add_file("/BBS/TN.CFG", settings_file("C:\\OUT", testing::default_saying));
    one.files.add_file("/BBS/QUOTES.BBS", c.quotes);
    one.files.add_file("/OUT/QUOTE.ANS", "old ansi");
    one.files.add_file("/OUT/QUOTE.ASC", "old plain");
    one.terminal.type(c.typed);
    if (c.signal_at_request) {
      one.files.fault = {*c.signal_at_request, c.report};
      one.files.at_fault = [&] { one.terminal.signal = 15; };
    }
    one.files.space_left = c.space;
    EXPECT_EQ(run_program(one.host), c.status);
    EXPECT_EQ(one.terminal.output.ends_with("Done!\r\n"), c.done) << one.terminal.output;
    EXPECT_EQ(one.files.contents("/OUT/QUOTE.ANS"), c.done ? golden("default_screen.ans") : "old ansi");
    EXPECT_EQ(one.files.contents("/OUT/QUOTE.ASC"), c.done ? golden("default_screen.asc") : "old plain");
    EXPECT_EQ(one.files.open_handles(), 0);
    EXPECT_EQ(one.terminal.restores, 1);
    std::vector<std::string> heads;
    for (const auto& line : one.terminal.diagnostics) {
      std::size_t cut = line.find(": ", line.find(" at "));
      heads.push_back(line.substr(0, cut));
    }
    EXPECT_EQ(heads, c.lines);
  }
}

}  // namespace
}  // namespace tarnivello
