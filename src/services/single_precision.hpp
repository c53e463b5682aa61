#pragma once
// The arithmetic of single-precision numbers that the run needs exactly as
// a single gives it: rounding down, and counting up by one.
#include <cstdint>

namespace tarnivello {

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

// A single counting up by 1 stops growing at 2^24: every whole number up
// to it is a single, and 2^24 + 1 rounds back to 2^24.
inline constexpr float single_counting_stops_at = 16777216.0f;

// The single that adding 1.0f to `value` `times` times over gives: at once
// for whole numbers, which stop at 2^24; one addition at a time otherwise.
inline float single_after_adding_ones(float value, std::uint64_t times) {
  if (value >= 0 && value <= single_counting_stops_at && value == floor_value(value)) {
    double sum = static_cast<double>(value) + static_cast<double>(times);
    return sum >= single_counting_stops_at ? single_counting_stops_at : static_cast<float>(sum);
  }
  for (; times > 0; --times) value = value + 1.0f;
  return value;
}

}  // namespace tarnivello
