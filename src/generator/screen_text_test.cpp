/*
 * Runs one set of parameterised tests over the ANSI and the plain writer, with a table row giving
 * each screen's channel, output name, golden file and line positions. Each test asks the fixture
 * for a screen as one string, passing a callback when the run state must differ from the defaults.
 * The string is then compared whole with the golden bytes, or split at its line ends and checked
 * by index.
 */
#include "generator/screen_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "generator/ansi_screen.hpp"
#include "generator/plain_screen.hpp"
#include "testing/program_on_fakes.hpp"

namespace tarnivello {
namespace {

using testing::crlf_lines;
using testing::golden;

// Both quote screens, one table of cases run over each: the pieces they
// share (the golden layout, the centred saying, the quote) come out alike.

// One screen and where its shared pieces stand (line indices from 0).
struct QuoteScreen {
  const char* name;
  void (*write)(Program&);
  int channel;
  const char* file;
  const char* golden;
  std::size_t lines;
  std::size_t saying_line;
  // Needs a line on either side, as the empty-quote test reads both neighbours: 11 looks at 10 and
  // 12 of the 16.
  std::size_t quote_line;
  const char* saying_colour;  // in front of the saying with the default slots
  const char* quote_colour;   // in front of the quote
};

const QuoteScreen quote_screens[] = {
    {"Ansi", write_ansi_screen, 2, "QUOTE.ANS", "default_screen.ans", 16, 9, 11, "\x1b[0;32m",
     "\x1b[0;1;35m"},
    {"Plain", write_plain_screen, 3, "QUOTE.ASC", "default_screen.asc", 11, 5, 7, "", ""},
};

class BothScreens : public ::testing::TestWithParam<QuoteScreen> {
 protected:
  // The screen as written with the default settings after the change.
  std::string written(const std::function<void(RunState&)>& change = {}) {
    // Fresh fakes on every call, so one case's changed state can't reach the next; the change runs
    // after the defaults and overrides them.
    testing::ProgramOnFakes fakes;
    fakes.use_default_settings();
    if (change) change(fakes.program.state);
    const QuoteScreen& screen = GetParam();
    return fakes.screen(screen.write, screen.channel, screen.file);
  }
};

TEST_P(BothScreens, DefaultSettingsGiveTheGoldenFile) {
  EXPECT_EQ(written(), golden(GetParam().golden));
}

TEST_P(BothScreens, SayingIsCentredByTheColumn) {
  const QuoteScreen& screen = GetParam();
  for (const auto& c : testing::centring_cases) {
    SCOPED_TRACE(c.saying_length);
    const std::string saying = testing::saying_of(c.saying_length);
    auto lines = crlf_lines(written([&](RunState& s) {
      s.settings.saying = saying;
      s.centring_column = c.column;
    }));
    // Stops the test here on a wrong count, before the index below could run past the end.
    ASSERT_EQ(lines.size(), screen.lines);
    // The colour code stands after the blanks, so it takes no part in the centring.
    EXPECT_EQ(lines[screen.saying_line], std::string(c.blanks, ' ') + screen.saying_colour + saying);
  }
}

TEST_P(BothScreens, EmptyQuoteLeavesOnlyItsColourBetweenTwoEmptyLines) {
  const QuoteScreen& screen = GetParam();
  auto lines = crlf_lines(written([](RunState& s) { s.quote = ""; }));
  ASSERT_EQ(lines.size(), screen.lines);
  EXPECT_EQ(lines[screen.quote_line - 1], "");
  EXPECT_EQ(lines[screen.quote_line], screen.quote_colour);
  EXPECT_EQ(lines[screen.quote_line + 1], "");
}

TEST_P(BothScreens, SayingAndQuoteAreWrittenUnchanged) {
  // The explicit length keeps the NUL, which would otherwise end the text.
  const std::string raw_quote("a\x1b[2Jb\rc\nd\r\n\x01\xFF\0z", 15);
  const std::string raw_saying("\"x, y\"\t\x1b[5m", 12);
  const struct {
    const char* what;
    std::string saying;
  } cases[] = {
      {"the quote alone", testing::default_saying},
      {"the quote and the saying", raw_saying},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = golden(GetParam().golden);
    // Both texts must occur in the golden file: on a miss find gives npos, and replace throws.
    expected.replace(expected.find(testing::golden_quote),
                     std::string(testing::golden_quote).size(), raw_quote);
    expected.replace(expected.find(testing::default_saying),
                     std::string(testing::default_saying).size(), c.saying);
    // Compared whole, since the quote's own CR LF would add a line to a split.
    EXPECT_EQ(written([&](RunState& s) {
                s.quote = raw_quote;
                s.settings.saying = c.saying;
              }),
              expected);
  }
}

INSTANTIATE_TEST_SUITE_P(QuoteScreens, BothScreens, ::testing::ValuesIn(quote_screens),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace tarnivello
