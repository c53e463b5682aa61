#include "generator/colour_codes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testing/program_on_fakes.hpp"

namespace tarnivello {
namespace {

// The ANSI colour number of a PC colour 0 to 7: the PC counts blue, green,
// red as bits 1, 2, 4; ANSI counts red, green, blue.
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

std::string escape_of(Program& p, float code) {
  p.state.colour_escape = "left over";
  look_up_colour(p, code);
  return p.state.colour_escape;
}

// Every sequence starts from the reset; a dark colour sets its ANSI colour,
// 7 (light grey) is the bare reset, and each bright colour 8 to 15 is bold
// and its dark colour (8 bold black, 15 bold grey).
TEST(ColourCodes, DarkColoursAreTheirAnsiColourAndBrightOnesAddBold) {
  testing::ProgramOnFakes fakes;
  Program& p = fakes.program;
  EXPECT_EQ(escape_of(p, 7), "\x1b[0m");
  for (int code = 1; code <= 6; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(escape_of(p, static_cast<float>(code)),
              "\x1b[0;3" + std::to_string(ansi_colour(code)) + "m");
  }
  EXPECT_EQ(escape_of(p, 8), "\x1b[0;1;30m");
  for (int code = 9; code <= 15; ++code) {
    SCOPED_TRACE(code);
    std::string dark = escape_of(p, static_cast<float>(code - 8));
    EXPECT_EQ(escape_of(p, static_cast<float>(code)), "\x1b[0;1" + dark.substr(3));
  }
}

TEST(ColourCodes, ALookupReplacesTheEscapeAndDoesNotAddToIt) {
  testing::ProgramOnFakes fakes;
  Program& p = fakes.program;
  look_up_colour(p, 12);
  std::string once = p.state.colour_escape;
  look_up_colour(p, 12);
  EXPECT_EQ(p.state.colour_escape, once);
  look_up_colour(p, 2);
  EXPECT_EQ(p.state.colour_escape, escape_of(p, 2));
}

const float non_matching[] = {0, 16, 28, -1, 1.5f, 10.5f, 0.99999994f, 15.000001f};

TEST(ColourCodes, OtherValuesKeepTheLastEscape) {
  testing::ProgramOnFakes fakes;
  Program& p = fakes.program;
  for (float value : non_matching) {
    look_up_colour(p, value);  // never cleared, never set: still empty
    EXPECT_EQ(p.state.colour_escape, "") << value;
  }
  look_up_colour(p, 12);
  for (float value : non_matching) {
    look_up_colour(p, value);
    EXPECT_EQ(p.state.colour_escape, "\x1b[0;1;31m") << value;
  }
}

}  // namespace
}  // namespace tarnivello
