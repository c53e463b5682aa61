#pragma once
// Everything the program reaches of the machine it runs on.
#include "platform/host/clock.hpp"
#include "platform/host/file_system.hpp"
#include "platform/host/terminal.hpp"

namespace tarnivello::platform {

struct Host {
  FileSystem& files;
  Terminal& terminal;
  Clock& clock;
};

}  // namespace tarnivello::platform
