#include "services/random_clock.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/host/fixed_clock.hpp"

namespace tarnivello {
namespace {

using platform::FixedClock;
using platform::TimeOfDay;

struct KnownReading {
  TimeOfDay clock;
  float seconds;
  std::uint64_t double_bits;
  std::uint32_t seeded;
  std::uint32_t drawn_state;
  float times_ten_floor;
  float times_hundred_floor;
};

// Three clock readings with the values each must give, reckoned by hand
// from the seeding and drawing formulas: the seconds, their double's bits,
// the state after seeding and after one draw, and the draw scaled by 10
// and by 100 and rounded down.
const KnownReading known_readings[] = {
    {{9, 30, 15, 50}, 34215.5f, 0x40E0B4F000000000, 0xF41000, 0x276EC3, 1, 15},
    {{13, 45, 30, 27}, 49530.26953125f, 0x40E82F48A0000000, 0x6FA000, 0xF4BEC3, 9, 95},
    {{0, 0, 0, 0}, 0.0f, 0x0000000000000000, 0x000000, 0xC39EC3, 7, 76},
};

TEST(RandomClock, KnownReadingsGiveTheirSeedsAndDraws) {
  for (const auto& w : known_readings) {
    SCOPED_TRACE(w.seconds);
    FixedClock clock(w.clock);
    float seconds = time_of_day_seconds(clock);
    EXPECT_EQ(seconds, w.seconds);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(seconds)), w.double_bits);

    RandomGenerator random;
    random.seed_random(static_cast<double>(seconds));
    EXPECT_EQ(random.seed(), w.seeded);
    float drawn = random.next_random();
    EXPECT_EQ(random.seed(), w.drawn_state);
    EXPECT_EQ(drawn, static_cast<float>(w.drawn_state) / 16777216.0f);
    EXPECT_EQ(floor_value(static_cast<double>(drawn) * 10), w.times_ten_floor);
    EXPECT_EQ(floor_value(static_cast<double>(drawn) * 100), w.times_hundred_floor);
  }
}

TEST(RandomClock, TimeOfDayIsTheNearestSingle) {
  FixedClock clock({23, 59, 59, 99});
  EXPECT_EQ(time_of_day_seconds(clock), 86399.9921875f);
  // Every reading of the day: the single nearer to N / 100 than both of its
  // neighbours. A reading formed in single steps (seconds plus hundredths)
  // misses this for some of them. Singles times 100 are exact in a double.
  int misses = 0;
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; ++m)
      for (int s = 0; s < 60; ++s)
        for (int c = 0; c < 100; ++c) {
          clock.set({h, m, s, c});
          const double n = ((h * 60 + m) * 60 + s) * 100.0 + c;
          const float got = time_of_day_seconds(clock);
          const double off = std::fabs(static_cast<double>(got) * 100 - n);
          const float below = std::nextafter(got, -1.0f);
          const float above = std::nextafter(got, 1e6f);
          if (!(off < std::fabs(static_cast<double>(below) * 100 - n) &&
                off < std::fabs(static_cast<double>(above) * 100 - n)) &&
              ++misses <= 5)
            ADD_FAILURE() << h << ":" << m << ":" << s << "." << c << " gives " << got;
        }
  EXPECT_EQ(misses, 0);
}

TEST(RandomClock, DrawWithoutSeedStartsFromTheInitialState) {
  RandomGenerator random;
  EXPECT_EQ(random.seed(), 0x050000u);
  EXPECT_EQ(random.next_random(), 11837123.0f / 16777216.0f);
  EXPECT_EQ(random.seed(), 0xB49EC3u);
}

TEST(RandomClock, SeedingKeepsTheLowByteAndReplacesTheRest) {
  RandomGenerator random;
  random.next_random();  // 0xB49EC3: low byte C3
  random.seed_random(34215.5);
  EXPECT_EQ(random.seed(), 0xF410C3u);
  random.seed_random(0.0);  // midnight zeroes bits 8 to 23
  EXPECT_EQ(random.seed(), 0x0000C3u);
}

TEST(RandomClock, StatesRunThroughAllValuesAndDrawsStayBelowOne) {
  RandomGenerator random;
  random.seed_random(0.0);
  const std::uint32_t start = random.seed();
  float largest = 0;
  std::uint32_t period = 0;
  do {
    float drawn = random.next_random();
    if (drawn > largest) largest = drawn;
    ++period;
  } while (random.seed() != start && period <= RandomGenerator::modulus);
  EXPECT_EQ(period, RandomGenerator::modulus);
  EXPECT_EQ(largest, 16777215.0f / 16777216.0f);
  EXPECT_LT(largest, 1.0f);
}

}  // namespace
}  // namespace tarnivello
