#include "services/number_conversion.hpp"

#include <string>

namespace tarnivello {

float number_from_field(std::string_view collected) {  // STUB
  return static_cast<float>(std::atof(std::string(collected).c_str()));
}

}  // namespace tarnivello
