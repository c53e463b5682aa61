/*
 * Fills closed standard streams, clears the noted signal, then swaps in the signal actions and
 * keeps the old ones in previous_ for the destructor. Objects that overlap must be destroyed in
 * reverse order, or an outdated action is put back.
 */
#include "platform/process_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iterator>

namespace tarnivello::platform {

namespace {

// The one thing a signal handler may touch: the number of the termination
// signal that arrived.
volatile std::sig_atomic_t arrived = 0;

extern "C" void note_signal(int number) { arrived = number; }

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

void open_closed_standard_streams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    // This query fails only for a descriptor that is not open.
    if (::fcntl(stream, F_GETFD) >= 0) continue;
    int null_device = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // open() takes the lowest free number, which is normally the stream itself; then nothing needs
    // moving.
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
  // Cleared before the handlers go in, so a signal arriving from then on is kept.
  arrived = 0;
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
  // Counts through the lists in the constructor's order, so each signal finds its own slot.
  int i = 0;
  for (int number : caught_signals) ::sigaction(number, &previous_[i++], nullptr);
  for (int number : ignored_signals) ::sigaction(number, &previous_[i++], nullptr);
}

int arrived_signal() { return arrived; }

}  // namespace tarnivello::platform
