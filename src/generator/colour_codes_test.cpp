#include "generator/colour_codes.hpp"

#include <gtest/gtest.h>

#include "testing/program_on_fakes.hpp"

namespace tarnivello {
namespace {

struct ColourRow {
  float code;
  const char* escape;
};

const ColourRow colour_rows[] = {
    {1, "\x1b[0;34m"},    {2, "\x1b[0;32m"},    {3, "\x1b[0;36m"},    {4, "\x1b[0;31m"},
    {5, "\x1b[0;35m"},    {6, "\x1b[0;33m"},    {7, "\x1b[0m"},       {8, "\x1b[0;1;30m"},
    {9, "\x1b[0;1;34m"},  {10, "\x1b[0;1;32m"}, {11, "\x1b[0;1;36m"}, {12, "\x1b[0;1;31m"},
    {13, "\x1b[0;1;35m"}, {14, "\x1b[0;1;33m"}, {15, "\x1b[0;1m"},
};

const float non_matching[] = {0, 16, 28, -1, 1.5f, 10.5f, 0.99999994f, 15.000001f};

TEST(ColourCodes, EachCodeGivesItsSequenceAndReplacesTheEscape) {
  testing::ProgramOnFakes fakes;
  Program& p = fakes.program;
  for (const auto& row : colour_rows) {
    p.state.colour_escape = "left over";
    look_up_colour(p, row.code);
    EXPECT_EQ(p.state.colour_escape, row.escape) << row.code;
    look_up_colour(p, row.code);  // replaced, not appended to
    EXPECT_EQ(p.state.colour_escape, row.escape) << row.code;
  }
}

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
