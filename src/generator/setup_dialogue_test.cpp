#include "generator/setup_dialogue.hpp"

#include <gtest/gtest.h>

#include <string>

#include "generator/quote_run.hpp"
#include "generator/settings.hpp"
#include "testing/program_on_fakes.hpp"

namespace tarnivello {
namespace {

const std::string quotes = "Only\r\n";

// Each answer as the first run takes it, and what a later run reads back
// as the saying (a directory takes the same rules). A refused answer ends
// a run with redirected input.
TEST(SetupAnswers, RoundTripThroughTnCfg) {
  struct Case {
    const char* what;
    std::string answer;
    std::string line;       // line 4 of TN.CFG, or "" when refused
    std::string read_back;  // the saying the next run reads
  };
  const Case cases[] = {
      {"a plain answer unchanged", "Here is your quote", "Here is your quote",
       "Here is your quote"},
      {"blanks around it dropped on reading", "  spaced  ", "  spaced  ", "spaced"},
      {"a comma, quoted", "Hello, caller", "\"Hello, caller\"", "Hello, caller"},
      {"commas only", ",,", "\",,\"", ",,"},
      {"a comma and the blanks reading drops", " \t a, b  ", "\"a, b\"", "a, b"},
      {"a double quote alone inside", "say \"hi\" now", "say \"hi\" now", "say \"hi\" now"},
      {"a leading double quote", "\"quoted\"", "", ""},
      {"a leading double quote after blanks", "  \"x", "", ""},
      {"a double quote with a comma", "a \"b\", c", "", ""},
      {"byte 26", "end\x1a here", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool refused = c.line.empty();
    EXPECT_EQ(answer_fault(c.answer).has_value(), refused);
    if (refused) {
      EXPECT_LT(answer_fault(c.answer)->size(), 80u);  // one row of the screen
    }
    if (!refused) {
      EXPECT_EQ(settings_line_of(c.answer), c.line);
    }

    // The first run, answers on redirected input ...
    testing::ProgramOnFakes first;
    first.terminal.input_console = false;
    first.terminal.output_console = false;
    first.files.add_file("/BBS/QUOTES.BBS", quotes);
    first.terminal.type("C:\\OUT\r" + c.answer + "\r");
    int status = run_program(first.host);
    if (refused) {
      EXPECT_EQ(status, 1);
      EXPECT_FALSE(first.files.exists("/BBS/TN.CFG"));
      ASSERT_FALSE(first.terminal.diagnostics.empty());
      EXPECT_EQ(first.terminal.diagnostics.back(),
                "tarnivello: Illegal function call (5) at 1B07:0038: " + *answer_fault(c.answer));
      continue;
    }
    EXPECT_EQ(status, 0);
    // ... and the next run, which reads the file back.
    testing::ProgramOnFakes next;
    next.files.add_file("/BBS/QUOTES.BBS", quotes);
    next.files.add_file("/BBS/TN.CFG", first.files.contents("/BBS/TN.CFG"));
    next.terminal.output_console = false;
    EXPECT_EQ(run_program(next.program), 0);
    EXPECT_EQ(next.program.state.settings.saying, c.read_back);
    EXPECT_EQ(next.program.state.settings.colour_slots,
              (std::array<float, 9>{1, 10, 12, 15, 2, 13, 15, 12, 11}));
  }
}

TEST(SetupAnswers, ARefusedAnswerIsSaidAndAskedAgainAtATerminal) {
  testing::ProgramOnFakes run;
  run.files.add_file("/BBS/QUOTES.BBS", quotes);
  run.terminal.type("C:\\OUT\r\"x\rfine\r");
  EXPECT_EQ(run_program(run.host), 0);
  std::string screen;
  for (int row = 1; row <= 24; ++row) screen += run.terminal.row_text(row) + "\n";
  EXPECT_NE(screen.find(*answer_fault("\"x")), std::string::npos) << screen;
  EXPECT_NE(run.files.contents("/BBS/TN.CFG").find("\r\nfine\r\n"), std::string::npos);
}

// At a terminal the questions that follow any other failure than the
// first run's missing TN.CFG come after the cause, drawn in one line, and
// the word on Ctrl-C; redirected, standard output stays as it was.
TEST(SetupCause, DrawnAboveTheQuestionsAtATerminalOnly) {
  const std::string settings = std::string(reserved_line_1) + "\r\n" + reserved_line_2 +
                               "\r\nC:\\OUT\r\nSaying\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n"
                               "12\r\n11\r\n";
  for (bool console : {true, false}) {
    SCOPED_TRACE(console ? "terminal" : "redirected");
    testing::ProgramOnFakes run;
    run.terminal.output_console = console;
    run.files.add_file("/BBS/TN.CFG", settings);  // no QUOTES.BBS
    run.terminal.type("\x03");
    EXPECT_EQ(run_program(run.host), 130);
    std::string screen;
    for (int row = 1; row <= 24; ++row) screen += run.terminal.row_text(row) + "\n";
    const std::string cause = "File not found: /BBS/QUOTES.BBS: the file does not exist";
    if (console) {
      EXPECT_NE(screen.find(cause + std::string(80 - cause.size(), ' ') + "\n" +
                            untouched_by_break),
                std::string::npos)
          << screen;
    } else {
      EXPECT_EQ(run.terminal.output.find(cause), std::string::npos);
      EXPECT_TRUE(run.terminal.output.find("Enter the directory") != std::string::npos);
    }
    EXPECT_EQ(run.files.contents("/BBS/TN.CFG"), settings);
  }
  // A first run draws nothing of the kind.
  testing::ProgramOnFakes first;
  first.files.add_file("/BBS/QUOTES.BBS", quotes);
  first.terminal.type("\x03");
  EXPECT_EQ(run_program(first.host), 130);
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(first.terminal.row_text(row).find("File not found"), std::string::npos);
  }
}

TEST(SetupCause, CutToOneRow) {
  Failure failure(FailureNumber::file_not_found,
                  {"/" + std::string(200, 'd') + "/QUOTES.BBS", "No such file or directory"});
  Text line = drawn_cause(failure);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_TRUE(line.starts_with("File not found: /ddd"));
  EXPECT_TRUE(line.ends_with("..."));
  EXPECT_EQ(drawn_cause(Failure(FailureNumber::file_not_found, {"/h\xc3\xa9/Q\n", ""})),
            "File not found: /h?" "?/Q\\x0a");
}

}  // namespace
}  // namespace tarnivello
