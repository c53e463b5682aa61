#pragma once
// A clock that stands still: the moment --at names, and the tests' clock.
#include "platform/host/clock.hpp"

namespace tarnivello::platform {

// A clock that always reads the time it was set to.
class FixedClock : public Clock {
 public:
  FixedClock() = default;
  explicit FixedClock(TimeOfDay time) : time_(time) {}
  void set(TimeOfDay time) { time_ = time; }
  TimeOfDay local_time_of_day() override { return time_; }

 private:
  TimeOfDay time_{};
};

}  // namespace tarnivello::platform
