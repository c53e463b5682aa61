#pragma once
// The host's clock: the local time of day.
namespace tarnivello::platform {

struct TimeOfDay {
  int hours = 0;       // 0 to 23
  int minutes = 0;     // 0 to 59
  int seconds = 0;     // 0 to 59
  int hundredths = 0;  // 0 to 99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay local_time_of_day() = 0;
};

}  // namespace tarnivello::platform
