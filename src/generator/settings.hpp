#pragma once
// TN.CFG, read field by field into the run's settings.
#include "generator/program.hpp"

namespace tarnivello {

inline constexpr char settings_file_name[] = "TN.CFG";

// Thirteen separate field reads from channel 1, each its own step.
void read_settings(Program& program);

}  // namespace tarnivello
