/*
 * Closes the held descriptor only after the member has let go of it.
 */
#include "platform/posix/descriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace tarnivello::platform {

void Descriptor::reset(int descriptor) {
  int old = std::exchange(descriptor_, descriptor < 0 ? -1 : descriptor);
  // Resetting to the number already held keeps it open.
  if (old >= 0 && old != descriptor_) ::close(old);
}

int Descriptor::close() {
  int old = release();
  if (old < 0) return 0;
  if (::close(old) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace tarnivello::platform
