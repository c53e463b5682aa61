#include "services/random_clock.hpp"

#include <bit>

namespace tarnivello {

float time_of_day_seconds(platform::Clock& clock) {
  platform::TimeOfDay t = clock.local_time_of_day();
  long hundredths = ((t.hours * 60L + t.minutes) * 60L + t.seconds) * 100L + t.hundredths;
  // No N / 100 lies on a tie, so rounding the double quotient to single
  // gives the single nearest to the exact value.
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

void RandomGenerator::seed_random(double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  auto a = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  auto b = static_cast<std::uint32_t>((bits >> 48) & 0xFFFF);
  std::uint32_t w = a ^ b;
  seed_ = (seed_ & 0x0000FF) | (w << 8);
}

float RandomGenerator::next_random() {
  std::uint64_t product = static_cast<std::uint64_t>(seed_) * multiplier + increment;
  seed_ = static_cast<std::uint32_t>(product % modulus);
  return static_cast<float>(seed_) / static_cast<float>(modulus);
}

}  // namespace tarnivello
