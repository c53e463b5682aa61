#pragma once
// TN.CFG: two reserved lines, the output directory, the saying and nine
// colour slots, one field per line.
#include <array>

#include "services/text.hpp"

namespace tarnivello {

struct Settings {
  Text reserved_text;
  float reserved_number = 0;
  Text output_directory;
  Text saying;
  std::array<float, 9> colour_slots{};  // slots 1 to 9 at indices 0 to 8
};

inline constexpr char settings_file_name[] = "TN.CFG";

class Program;

// Thirteen separate field reads from channel 1, each its own step.
void read_settings(Program& program);

}  // namespace tarnivello
