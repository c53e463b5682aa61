/*
 * Splits a single reading of the real-time clock into local hours, minutes, seconds and
 * hundredths.
 */
#include "platform/posix/posix_clock.hpp"

#include <ctime>

namespace tarnivello::platform {

TimeOfDay PosixClock::local_time_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  TimeOfDay t;
  t.hours = local.tm_hour;
  t.minutes = local.tm_min;
  t.seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  // Rounds down, so 999,999,999 ns gives 99, never 100.
  t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return t;
}

}  // namespace tarnivello::platform
