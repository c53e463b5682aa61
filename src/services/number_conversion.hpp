#pragma once
// The value of a number field: the collected bytes converted to a single-
// precision number, independent of the process locale.
#include <string_view>

namespace tarnivello {

// Raises 6 (Overflow) and 13 (Type mismatch) as the number rules say.
float number_from_field(std::string_view collected);

}  // namespace tarnivello
