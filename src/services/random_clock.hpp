#pragma once
// The clock reading and the 24-bit random-number generator that decide
// which quote a run picks.
#include <cstdint>

#include "platform/host/clock.hpp"
#include "services/single_precision.hpp"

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

}  // namespace tarnivello
