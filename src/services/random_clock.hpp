#pragma once
// The clock reading and the 24-bit random-number generator that decide
// which quote a run picks.
#include <cstdint>

#include "platform/host/clock.hpp"

namespace tarnivello {

// Seconds since midnight with hundredths, rounded to single precision.
float time_of_day_seconds(platform::Clock& clock);

class RandomGenerator {
 public:
  static constexpr std::uint32_t initial_seed = 0x050000;
  static constexpr std::uint32_t multiplier = 16598013;
  static constexpr std::uint32_t increment = 12820163;
  static constexpr std::uint32_t modulus = 1u << 24;

  void seed_random(double value);
  float next_random();
  std::uint32_t seed() const { return seed_; }

 private:
  std::uint32_t seed_ = initial_seed;
};

// The greatest whole number not above the value. Built on the integer
// conversion rather than the maths library, whose static form the lean
// build cannot call from a dynamically linked program.
constexpr double floor_value(double value) {
  // From 2^52 on every double is whole; zero keeps its sign, NaN stays NaN.
  constexpr double whole_from = 4503599627370496.0;
  if (!(value > -whole_from && value < whole_from) || value == 0) return value;
  double whole = static_cast<double>(static_cast<long long>(value));
  return whole > value ? whole - 1.0 : whole;
}

}  // namespace tarnivello
