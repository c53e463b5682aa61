#pragma once
// Everything the program reaches of the machine it runs on.
#include "platform/clock.hpp"
#include "platform/file_system.hpp"
#include "platform/terminal.hpp"

namespace tarnivello::platform {

struct Host {
  FileSystem& files;
  Terminal& terminal;
  Clock& clock;
};

}  // namespace tarnivello::platform
