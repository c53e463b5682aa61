#pragma once
// The settings that belong to the whole process, held in one place for the
// run: standard streams that were left closed, the signals that must not
// end the run and the termination signals that it catches. The run makes
// one ProcessSettings first thing and keeps it to the end; every signal
// action it changed is given back when it goes (but for the signals held
// to the end, which no handler sees again).
#include <signal.h>
#include <termios.h>

#include <cerrno>

#include "platform/posix/descriptor.hpp"

namespace tarnivello::platform {

class ProcessSettings {
 public:
  // A standard stream that the caller left closed is opened on the null
  // device, before anything else is opened: otherwise the first file the
  // run opens would take its number, the setup dialogue would read that
  // file as typed answers and printing would land in a screen file.
  // SIGPIPE and SIGXFSZ are ignored: a closed pipe on standard output, or
  // a file-size limit, makes a write fail or come out short instead of
  // ending the process. Every other signal whose default action ends the
  // process is caught and noted for arrived_signal(), without restarting
  // what it breaks off, and wakes every wait_for() at once; the faults
  // (SIGSEGV, SIGBUS, SIGILL, SIGFPE) instead put the terminal back as
  // note_terminal_for_faults() left it and end the process by the
  // signal. A signal that was ignored when the run began (nohup) stays
  // ignored. SIGCONT is noted for the terminal, which draws anew.
  ProcessSettings();
  ~ProcessSettings();
  ProcessSettings(const ProcessSettings&) = delete;
  ProcessSettings& operator=(const ProcessSettings&) = delete;

  // Blocks every caught signal until the process ends: once the run's end
  // is settled, a signal changes neither its status nor its output. Their
  // actions are not given back then: blocked, they would change nothing.
  void hold_signals_to_the_end();

 private:
  struct sigaction previous_[NSIG];
  bool changed_[NSIG] = {};
  bool held_ = false;  // hold_signals_to_the_end() was called
  Descriptor wake_[2];               // the pipe that wakes waits
  int previous_wake_[2] = {-1, -1};  // that of settings made before these
  Descriptor continued_[2];          // the pipe that tells of a SIGCONT
  int previous_continued_[2] = {-1, -1};
};

// The termination signal that arrived last while the settings last, or 0.
int arrived_signal();

// The call's result once no signal but a termination one broke it off: a
// termination signal leaves it failed with EINTR, for the caller to end
// on; any other signal makes it again.
template <class Call>
auto retrying_unless_terminated(Call&& call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR && arrived_signal() == 0);
  return result;
}

// What a fault puts back before the process dies: the terminal's mode
// while the run holds it in raw mode (nullptr once it is given back), and
// whether a screen was drawn, whose colours and cursor are reset then.
void note_terminal_for_faults(const termios* saved_mode, bool screen_drawn);

enum class Readiness { ready, timed_out, signalled, continued };

// Waits until the descriptor is ready for the events (POLLIN, POLLOUT; an
// error or hang-up counts as ready, so that the transfer reports it), the
// time runs out (milliseconds; -1 for no limit) or a termination signal is
// noted. A descriptor of -1 waits for the time or a signal alone. A signal
// noted before the call gives signalled at once, unless wake_on_signal is
// false: then only the descriptor and the time end the wait. With
// wake_on_continue, a SIGCONT that came since the last such wait ends it
// with continued.
Readiness wait_for(int descriptor, short events, int timeout, bool wake_on_signal = true,
                   bool wake_on_continue = false);

}  // namespace tarnivello::platform
