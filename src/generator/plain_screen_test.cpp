#include "generator/plain_screen.hpp"

#include <gtest/gtest.h>

#include "generator/program_on_fakes.hpp"

namespace tarnivello {
namespace {

using testing::crlf_lines;
using testing::golden;

std::string plain_screen(testing::ProgramOnFakes& fakes) {
  return fakes.screen(write_plain_screen, 3, "QUOTE.ASC");
}

TEST(PlainScreen, DefaultSettingsGiveTheGoldenFile) {
  testing::ProgramOnFakes fakes;
  fakes.use_default_settings();
  std::string screen = plain_screen(fakes);
  EXPECT_EQ(screen, golden("default_screen.asc"));
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
}

TEST(PlainScreen, ColourSlotsChangeNothing) {
  const float slot_sets[][9] = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  for (const auto& slots : slot_sets) {
    testing::ProgramOnFakes fakes;
    fakes.use_default_settings();
    std::copy(std::begin(slots), std::end(slots),
              fakes.program.state.settings.colour_slots.begin());
    fakes.program.state.colour_escape = "\x1b[0;31m";
    EXPECT_EQ(plain_screen(fakes), golden("default_screen.asc")) << slots[0];
  }
}

TEST(PlainScreen, SayingIsCentredByTheColumn) {
  for (const auto& c : testing::centring_cases) {
    SCOPED_TRACE(c.saying_length);
    testing::ProgramOnFakes fakes;
    fakes.use_default_settings();
    RunState& s = fakes.program.state;
    s.settings.saying = testing::saying_of(c.saying_length);
    s.centring_column = c.column;
    auto lines = crlf_lines(plain_screen(fakes));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], std::string(c.blanks, ' ') + s.settings.saying);
  }
}

TEST(PlainScreen, EmptyQuoteGivesThreeEmptyLines) {
  testing::ProgramOnFakes fakes;
  fakes.use_default_settings();
  fakes.program.state.quote = "";
  auto lines = crlf_lines(plain_screen(fakes));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
}

TEST(PlainScreen, QuoteIsWrittenUnchanged) {
  const std::string raw_quote("a\x1b[2Jb\rc\nd\r\n\x01\xFF\0z", 15);
  testing::ProgramOnFakes fakes;
  fakes.use_default_settings();
  fakes.program.state.quote = raw_quote;
  std::string expected = golden("default_screen.asc");
  expected.replace(expected.find(testing::golden_quote), std::string(testing::golden_quote).size(),
                   raw_quote);
  EXPECT_EQ(plain_screen(fakes), expected);
}

}  // namespace
}  // namespace tarnivello
