#pragma once
// System calls made again when a caught signal breaks them off (EINTR):
// the run's handlers only note a signal, and the places that must end on
// one test for it themselves.
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>

namespace tarnivello::platform {

// The call's result once it was not broken off; -1 (errno set) on failure.
template <class Call>
auto retrying(Call&& call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

inline int open_at_retrying(int directory, const char* name, int flags, mode_t permissions = 0) {
  return retrying([&] { return ::openat(directory, name, flags, permissions); });
}

}  // namespace tarnivello::platform
