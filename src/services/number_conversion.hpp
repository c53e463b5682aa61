#pragma once
// The value of a number field: the collected bytes converted to a single-
// precision number, independent of the process locale.
#include <string_view>

namespace tarnivello {

// Raises 6 (Overflow) for a value beyond the largest single, or an &H or
// &O number beyond 32 bits; 13 (Type mismatch) when a "%" or "&" mark
// follows a number with a point or an exponent, or one outside the 16-bit
// ("%") or 32-bit ("&") range.
float number_from_field(std::string_view collected);

}  // namespace tarnivello
