#pragma once
#include "platform/host/clock.hpp"

namespace tarnivello::platform {

// The local time through the C library, so the time zone and tools that
// fake the clock of a process apply.
class PosixClock : public Clock {
 public:
  TimeOfDay local_time_of_day() override;
};

}  // namespace tarnivello::platform
