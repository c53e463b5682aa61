#pragma once
// The settings that belong to the whole process, held in one place for the
// run: standard streams that were left closed, the signals that must not
// end the run and the termination signals that it catches. The run makes
// one ProcessSettings first thing and keeps it to the end; every signal
// action it changed is given back when it goes.
#include <signal.h>

namespace tarnivello::platform {

class ProcessSettings {
 public:
  // A standard stream that the caller left closed is opened on the null
  // device, before anything else is opened: otherwise the first file the
  // run opens would take its number, the setup dialogue would read that
  // file as typed answers and printing would land in a screen file.
  // SIGPIPE and SIGXFSZ are ignored: a closed pipe on standard output, or
  // a file-size limit, makes a write fail or come out short instead of
  // ending the process. SIGINT, SIGTERM and SIGHUP are caught and noted
  // for arrived_signal(), without restarting what they break off, and
  // wake every wait_for() at once.
  ProcessSettings();
  ~ProcessSettings();
  ProcessSettings(const ProcessSettings&) = delete;
  ProcessSettings& operator=(const ProcessSettings&) = delete;

 private:
  static constexpr int changed_count = 5;
  struct sigaction previous_[changed_count];
  int wake_[2] = {-1, -1};           // the pipe that wakes waits
  int previous_wake_[2] = {-1, -1};  // that of settings made before these
};

// The termination signal (SIGINT, SIGTERM or SIGHUP) that arrived last
// while the settings last, or 0.
int arrived_signal();

enum class Readiness { ready, timed_out, signalled };

// Waits until the descriptor is ready for the events (POLLIN, POLLOUT; an
// error or hang-up counts as ready, so that the transfer reports it), the
// time runs out (milliseconds; -1 for no limit) or a termination signal is
// noted. A descriptor of -1 waits for the time or a signal alone. A signal
// noted before the call gives signalled at once, unless wake_on_signal is
// false: then only the descriptor and the time end the wait.
Readiness wait_for(int descriptor, short events, int timeout, bool wake_on_signal = true);

}  // namespace tarnivello::platform
