#include "platform/posix/process_settings.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <iterator>

namespace tarnivello::platform {

namespace {

// What a signal handler may touch: the number of the termination signal
// that arrived, and the write end of a pipe whose read end wakes every
// wait. The pipe is never drained: once a signal is noted, each later
// wait ends at once too, and there is no moment between a test of the
// note and the start of a wait in which a signal could slip by.
volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t wake_write = -1;
int wake_read = -1;

extern "C" void note_signal(int number) {
  int saved = errno;
  arrived = number;
  if (wake_write >= 0) {
    char byte = 0;
    if (::write(wake_write, &byte, 1) < 0) {
      // A full pipe is awake already.
    }
  }
  errno = saved;
}

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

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

}  // namespace

ProcessSettings::ProcessSettings() {
  static_assert(std::size(caught_signals) + std::size(ignored_signals) == changed_count);
  open_closed_standard_streams();
  arrived = 0;
  previous_wake_[0] = wake_read;
  previous_wake_[1] = wake_write;
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = wake_[0];
    wake_write = wake_[1];
  }
  struct sigaction catching {};
  catching.sa_handler = note_signal;
  sigemptyset(&catching.sa_mask);
  catching.sa_flags = 0;  // no SA_RESTART
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  int i = 0;
  for (int number : caught_signals) ::sigaction(number, &catching, &previous_[i++]);
  for (int number : ignored_signals) ::sigaction(number, &ignoring, &previous_[i++]);
}

ProcessSettings::~ProcessSettings() {
  int i = 0;
  for (int number : caught_signals) ::sigaction(number, &previous_[i++], nullptr);
  for (int number : ignored_signals) ::sigaction(number, &previous_[i++], nullptr);
  wake_write = previous_wake_[1];
  wake_read = previous_wake_[0];
  if (wake_[0] >= 0) {
    ::close(wake_[1]);
    ::close(wake_[0]);
  }
  arrived = 0;
}

int arrived_signal() { return arrived; }

Readiness wait_for(int descriptor, short events, int timeout, bool wake_on_signal) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    if (wake_on_signal && arrived != 0) return Readiness::signalled;
    int left = timeout;
    if (timeout >= 0) {
      auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      left = remaining.count() > 0 ? static_cast<int>(remaining.count()) : 0;
    }
    pollfd waits[2] = {{descriptor, events, 0}, {wake_on_signal ? wake_read : -1, POLLIN, 0}};
    int result = ::poll(waits, 2, left);
    if (wake_on_signal && arrived != 0) return Readiness::signalled;
    if (result > 0 && waits[0].revents != 0) return Readiness::ready;
    if (result == 0) return Readiness::timed_out;
    // Interrupted by another signal, or woken by the pipe of a signal that
    // is no longer noted: wait on.
    if (result < 0 && errno != EINTR && errno != EAGAIN) return Readiness::ready;
  }
}

}  // namespace tarnivello::platform
