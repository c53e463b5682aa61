#include "services/single_precision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnivello {
namespace {

// floor_value is built without the maths library: it must agree with it
// everywhere, at the edges of the integer conversion and of the doubles
// that still carry a fraction.
TEST(SinglePrecision, FloorValueAgreesWithTheMathsLibraryEverywhere) {
  const double two_52 = 4503599627370496.0;
  const double cases[] = {4.78, 0.77, -0.5, -1, 7, 0.999999940395355224609375 * 5, -0.0, 0.0,
                          two_52 - 0.5, -(two_52 - 0.5), two_52, -two_52, two_52 * 2 + 2,
                          -1e300, 1e300, 9.2233720368547758e18, -9.2233720368547758e18,
                          1e-300, -1e-300};
  for (double value : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(floor_value(value)),
              std::bit_cast<std::uint64_t>(std::floor(value)))
        << value;
  }
  EXPECT_TRUE(std::isnan(floor_value(std::nan(""))));
  EXPECT_EQ(floor_value(-std::numeric_limits<double>::infinity()),
            -std::numeric_limits<double>::infinity());
  // Every centring column and every line index a run can form.
  for (int difference = -32768; difference <= 32767; ++difference) {
    double half = static_cast<double>(difference) / 2.0;
    ASSERT_EQ(floor_value(half), std::floor(half)) << difference;
  }
  std::uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 100000; ++i) {
    bits = bits * 6364136223846793005ull + 1442695040888963407ull;
    double value = std::bit_cast<double>(bits);
    if (std::isnan(value)) continue;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(floor_value(value)),
              std::bit_cast<std::uint64_t>(std::floor(value)))
        << value;
  }
}

TEST(SinglePrecision, OnesAddedAtOnceAsOneByOne) {
  const struct {
    float value;
    std::uint64_t times;
  } cases[] = {{0, 0}, {0, 5}, {16777210, 5}, {16777210, 6}, {16777210, 7}, {16777216, 1},
               {16777216, 1'000'000}, {0, ~std::uint64_t{0}}, {0.5f, 3}, {-2, 4}, {33554432, 2}};
  for (const auto& c : cases) {
    float expected = c.value;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(c.times, 20'000'000); ++i) {
      expected = expected + 1.0f;
    }
    EXPECT_EQ(single_after_adding_ones(c.value, c.times), expected) << c.value << " + " << c.times;
  }
}

}  // namespace
}  // namespace tarnivello
