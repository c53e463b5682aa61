/*
 * Checks how the coloured screen behaves when colour slots hold unusual values. Each table row
 * changes a few slots and names the lines that should differ; the test patches those into the
 * golden screen and compares all lines, so a change that spreads to another line fails too.
 */
#include "generator/ansi_screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "testing/program_on_fakes.hpp"

namespace tarnivello {
namespace {

using testing::crlf_lines;
using testing::golden;

std::string ansi_screen(testing::ProgramOnFakes& fakes) {
  return fakes.screen(write_ansi_screen, 2, "QUOTE.ANS");
}

const std::string rule(72, '\xC4');

// Colour slots (1 to 9) changed from the defaults, and the lines (1 to 16)
// that then differ from the golden file.
struct SlotCase {
  const char* what;
  std::vector<std::pair<int, float>> slots;
  std::vector<std::pair<int, std::string>> lines;
};

const SlotCase slot_cases[] = {
    {"slot 2 outside keeps slot 1's blue before the title",
     {{2, 0}},
     {{3, "\x1b[21C\xB3\x1b[9C\x1b[0m\x1b[0;34mTarnivello! v1.5\x1b[10C"}}},
    {"slots 1 to 3 outside: no escape in lines 1 to 5",
     {{1, 0}, {2, 16}, {3, 1.5f}},
     {{1, "\x1b[2J\x1b[21C\xD5" + std::string(22, '\xCD')},
      {3, "\x1b[21C\xB3\x1b[9C\x1b[0mTarnivello! v1.5\x1b[10C"},
      {4, "\x1b[A\x1b[57C\xB3"},
      {5, "\x1b[21C\xB3\x1b[11C" "By Ostravelin\x1b[11C"}}},
    {"slot 1 does not colour the author's right edge or the bottom edge",
     {{1, 12}},
     {{1, "\x1b[2J\x1b[0;1;31m\x1b[21C\xD5" + std::string(22, '\xCD')},
      {4, "\x1b[0;1;31m\x1b[A\x1b[57C\xB3"}}},
    {"slot 7 changes nothing", {{7, 0}}, {}},
    {"slot 7 changes nothing", {{7, 4}}, {}},
    {"slot 4 outside: rules keep the escapes before them",
     {{4, 28}},
     {{9, "\x1b[0;34m" + rule + "\x1b[0m"}, {14, "\x1b[0;1;35m" + rule + "\x1b[0m"}}},
    {"slots 5 and 6 outside",
     {{5, -1}, {6, 10.5f}},
     {{10, std::string(24, ' ') + "\x1b[0;1m" + testing::default_saying},
      {12, std::string("\x1b[0;1m") + testing::golden_quote}}},
    {"slot 9 outside: the key sign keeps slot 8's colour",
     {{9, 0}},
     {{16, "\x1b[0;1;31mPress (\x1b[0;1;31m<\xC4\xD9\x1b[0;1;31m) To Continue \x01"}}},
    {"slot 8 outside: the closing line keeps the colour before it",
     {{8, 0}},
     {{16, "\x1b[0;1mPress (\x1b[0;1;36m<\xC4\xD9\x1b[0;1;36m) To Continue \x01"}}},
    {"other codes", {{2, 9}, {3, 7}},
     {{3, "\x1b[21C\xB3\x1b[9C\x1b[0m\x1b[0;1;34mTarnivello! v1.5\x1b[10C"},
      {5, "\x1b[21C\xB3\x1b[0m\x1b[11C" "By Ostravelin\x1b[11C"}}},
};

TEST(AnsiScreen, ColourSlotsOutsideTheCodesKeepTheEarlierEscape) {
  const auto golden_lines = crlf_lines(golden("default_screen.ans"));
  // Must hold before going on, as the table's line numbers index into this list.
  ASSERT_EQ(golden_lines.size(), 16u);
  for (const auto& c : slot_cases) {
    SCOPED_TRACE(c.what);
    // A fresh program for each case, since the escape left by one screen would otherwise carry
    // into the next.
    testing::ProgramOnFakes fakes;
    fakes.use_default_settings();
    for (auto [slot, value] : c.slots) fakes.program.state.settings.colour_slots[slot - 1] = value;
    auto expected = golden_lines;
    for (const auto& [line, bytes] : c.lines) expected[line - 1] = bytes;
    auto lines = crlf_lines(ansi_screen(fakes));
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  }
}

}  // namespace
}  // namespace tarnivello
