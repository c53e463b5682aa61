/*
 * Checks that the plain screen carries no escape byte and ignores the colour settings.
 */
#include "generator/plain_screen.hpp"

#include <gtest/gtest.h>

#include "testing/program_on_fakes.hpp"

namespace tarnivello {
namespace {

using testing::golden;

std::string plain_screen(testing::ProgramOnFakes& fakes) {
  return fakes.screen(write_plain_screen, 3, "QUOTE.ASC");
}

TEST(PlainScreen, HoldsNoEscape) {
  testing::ProgramOnFakes fakes;
  fakes.use_default_settings();
  EXPECT_EQ(plain_screen(fakes).find('\x1b'), std::string::npos);
}

TEST(PlainScreen, ColourSlotsChangeNothing) {
  // The first set matches no colour code and the second holds only valid ones, so both outcomes of
  // a lookup are covered.
  const float slot_sets[][9] = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  for (const auto& slots : slot_sets) {
    testing::ProgramOnFakes fakes;
    fakes.use_default_settings();
    std::copy(std::begin(slots), std::end(slots),
              fakes.program.state.settings.colour_slots.begin());
    // An escape left in the state would show up in the output if the screen ever wrote it.
    fakes.program.state.colour_escape = "\x1b[0;31m";
    EXPECT_EQ(plain_screen(fakes), golden("default_screen.asc")) << slots[0];
  }
}

}  // namespace
}  // namespace tarnivello
