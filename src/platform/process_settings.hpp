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
  // for arrived_signal(), without restarting what they break off, so a
  // wait for a key ends at once.
  ProcessSettings();
  ~ProcessSettings();
  ProcessSettings(const ProcessSettings&) = delete;
  ProcessSettings& operator=(const ProcessSettings&) = delete;

 private:
  static constexpr int changed_count = 5;
  struct sigaction previous_[changed_count];
};

// The termination signal (SIGINT, SIGTERM or SIGHUP) that arrived last since
// the settings were made, or 0.
int arrived_signal();

}  // namespace tarnivello::platform
