/*
 * Goes through descriptors 0 to 2 in rising order and puts the null device on closed ones, for
 * reading on input and for writing otherwise.
 */
#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tarnivello::platform {

void open_closed_standard_streams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0) continue;
    int null_device = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_device >= 0 && null_device != stream) {
      ::dup2(null_device, stream);
      ::close(null_device);
    }
  }
}

}  // namespace tarnivello::platform
