#include "generator/setup_dialogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/program_run.hpp"
#include "generator/screen_text.hpp"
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

// The screen's rows from `first` on, without their trailing blanks, up to
// the last row that holds anything.
std::vector<std::string> rows_from(const platform::FakeTerminal& terminal, int first) {
  std::vector<std::string> rows;
  for (int row = first; row <= 24; ++row) {
    std::string text = terminal.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

const char directory_question[] = "Enter the directory you would like Quote.A?? To Be Put";
const char directory_example[] = "(i.e. C:\\SBBS\\TXTFILES)";
const char saying_question[] =
    "Please enter the saying to say: (i.e. Here is your quote of the day :)";

// At a terminal a refused answer is said in a whole sentence, and its
// question is drawn again below it before the next answer.
TEST(SetupAnswers, ARefusedAnswerIsSaidAndAskedAgainAtATerminal) {
  const std::string refusal =
      "an answer cannot begin with a double quote: TN.CFG would end it at the next one";
  struct Case {
    const char* what;
    std::string typed;
    std::vector<std::string> rows;  // from the row below the banner
  };
  const Case cases[] = {
      {"the directory",
       "\"x\rC:\\OUT\rfine\r",
       {directory_question, directory_example, "\"x", refusal, directory_question,
        directory_example, "C:\\OUT", saying_question, "fine", "", "Done!"}},
      {"the saying",
       "C:\\OUT\r\"x\rfine\r",
       {directory_question, directory_example, "C:\\OUT", saying_question, "\"x", refusal,
        saying_question, "fine", "", "Done!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes run;
    run.files.add_file("/BBS/QUOTES.BBS", quotes);
    run.terminal.type(c.typed);
    EXPECT_EQ(run_program(run.host), 0);
    EXPECT_EQ(rows_from(run.terminal, 8), c.rows);
    EXPECT_EQ(run.files.contents("/BBS/TN.CFG"),
              std::string(reserved_line_1) + "\r\n" + reserved_line_2 +
                  "\r\nC:\\OUT\r\nfine\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n");
  }
  // Typed at a terminal with standard output elsewhere: the refusal there,
  // the question not again.
  testing::ProgramOnFakes run;
  run.terminal.output_console = false;
  run.files.add_file("/BBS/QUOTES.BBS", quotes);
  run.terminal.type("\"x\rC:\\OUT\rfine\r");
  EXPECT_EQ(run_program(run.host), 0);
  EXPECT_EQ(run.terminal.output,
            "Tarnivello version 1.5\r\nBy Ostravelin\r\nThe Velin Den BBS (212)555-0142\r\n" +
                std::string(directory_question) + " \r\n" + directory_example + "\r\n\"x\r\n" +
                refusal + "\r\nC:\\OUT\r\n" + saying_question + "\r\nfine\r\n\r\nDone!\r\n");
}

// At a terminal the questions that follow any other failure than the
// first run's missing TN.CFG come after the cause and the word on Ctrl-C;
// redirected, standard output stays as it was.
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

std::string settings_naming(const std::string& directory) {
  return std::string(reserved_line_1) + "\r\n" + reserved_line_2 + "\r\n" + directory +
         "\r\nSaying\r\n1\r\n10\r\n12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\n";
}

// A cause of three rows: the banner stays where it was, the cause comes
// below it in light red and the questions below the cause, in white; when
// refusals fill the printing area it scrolls, and the function-key row
// keeps its labels.
TEST(SetupCause, QuestionsComeBelowAWrappedCause) {
  const std::string n(150, 'N');
  const std::vector<std::string> banner = {"", "", "", "",
                                           std::string(24, ' ') + banner_title,
                                           std::string(29, ' ') + banner_author,
                                           std::string(20, ' ') + banner_maker};
  const std::vector<std::string> cause = {
      "Path not found: /" + n.substr(0, 62), n.substr(62, 79),
      n.substr(141) + " MORE/QUOTE.ANS: a directory of the path does not exist",
      untouched_by_break};
  const std::string refusal = *answer_fault("\"x");
  auto joined = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> rows;
    for (const auto& part : parts) rows.insert(rows.end(), part.begin(), part.end());
    return rows;
  };
  const std::vector<std::string> asked = {directory_question, directory_example};
  const std::vector<std::string> refused = {"\"x", refusal, directory_question,
                                            directory_example};
  struct Case {
    const char* what;
    std::string typed;  // after Ctrl-T, which turns the function-key line on
    std::vector<std::string> rows;
    int cause_row;
  };
  const Case cases[] = {
      {"below the banner", "C:\\OUT\r\x03",
       joined({banner, cause, asked, {"C:\\OUT", saying_question}}), 8},
      // Rows 1 and 2 scrolled away; the answer row is row 24.
      {"scrolled", "\"x\r\"x\r\"x\r\x03",
       joined({{banner.begin() + 2, banner.end()}, cause, asked, refused, refused, refused}), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes run;
    run.files.add_file("/BBS/QUOTES.BBS", quotes);
    run.files.add_file("/BBS/TN.CFG", settings_naming("C:\\" + n + " MORE"));
    run.terminal.type("\x14" + c.typed);
    EXPECT_EQ(run_program(run.host), 130);
    EXPECT_EQ(rows_from(run.terminal, 1), c.rows);
    EXPECT_LE(c.rows.size(), 24u);
    EXPECT_EQ(run.terminal.row_text(25).substr(0, 10), "1       2 ");
    for (int row = c.cause_row; row < c.cause_row + 4; ++row) {
      EXPECT_EQ(run.terminal.shown.at(row, 1).attribute, 12) << row;
    }
    EXPECT_EQ(run.terminal.shown.at(c.cause_row + 4, 1).attribute, 15);
  }
}

// The cause in rows of 79 bytes at most, broken at blanks; a word longer
// than a row starts where it stands; past three rows the third is cut.
TEST(SetupCause, WrappedOntoAtMostThreeRows) {
  const std::string tail = ": No such file or directory";
  auto d = [](std::size_t n) { return std::string(n, 'd'); };
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"79 bytes fit one row", "/" + d(35), {"File not found: /" + d(35) + tail}},
      {"80 bytes wrap at the last blank that fits",
       "/" + d(36),
       {"File not found: /" + d(36) + ": No such file or", "directory"}},
      {"a blank just past the row is used up by the break",
       "/" + d(61),
       {"File not found: /" + d(61) + ":", "No such file or directory"}},
      {"a word longer than a row breaks at each row's end, three rows whole",
       "/" + d(193),
       {"File not found: /" + d(62), d(79), d(52) + tail}},
      {"one byte more: the third row cut with ...",
       "/" + d(194),
       {"File not found: /" + d(62), d(79), d(53) + ": No such file or direc..."}},
      {"bytes above 126 drawn as ?, controls as escapes",
       "/h\xc3\xa9/Q\n",
       {"File not found: /h?" "?/Q\\x0a" + tail}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rows =
        drawn_cause(Failure(FailureNumber::file_not_found, {c.path, "No such file or directory"}));
    EXPECT_EQ(rows, c.rows);
  }
  // Many words: each row ends at a word's end, the third is cut.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i % 10) + " ";
  std::vector<std::string> rows = drawn_cause(Failure(FailureNumber::bad_file_name, {"", words}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Bad file name: word0 word1 word2 word3 word4 word5 word6 word7 word8 word9");
  EXPECT_EQ(rows[1],
            "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word0 word1 word2");
  EXPECT_EQ(rows[2].size(), 79u);
  EXPECT_TRUE(rows[2].starts_with("word3 word4")) << rows[2];
  EXPECT_TRUE(rows[2].ends_with("...")) << rows[2];
}

}  // namespace
}  // namespace tarnivello
