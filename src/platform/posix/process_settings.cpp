#include "platform/posix/process_settings.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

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
// A SIGCONT's own pipe, drained by the wait that answers it.
volatile std::sig_atomic_t continued_write = -1;
int continued_read = -1;
// What a fault's handler puts back, with async-signal-safe calls only.
termios fault_mode{};
volatile std::sig_atomic_t fault_mode_set = 0;
volatile std::sig_atomic_t fault_screen_drawn = 0;
// The action each fault had before the run's, given back by the handler so
// that whoever handled it before (a sanitizer, the default) ends the
// process.
struct sigaction fault_before[NSIG];

void poke(int descriptor) {
  if (descriptor < 0) return;
  char byte = 0;
  if (::write(descriptor, &byte, 1) < 0) {
    // A full pipe is awake already.
  }
}

extern "C" void note_signal(int number) {
  int saved = errno;
  arrived = number;
  poke(wake_write);
  errno = saved;
}

extern "C" void note_continue(int) {
  int saved = errno;
  poke(continued_write);
  errno = saved;
}

extern "C" void end_by_fault(int number) {
  if (fault_mode_set) ::tcsetattr(0, TCSANOW, &fault_mode);
  if (fault_screen_drawn) {
    constexpr char reset[] = "\x1b[0m\x1b[0 q\x1b[?25h\r\n";
    if (::write(1, reset, sizeof reset - 1) < 0) {
      // Nothing more can be done for the screen.
    }
  }
  // The action from before, and the signal again: blocked while this
  // runs, it ends the process as soon as the handler returns (or the
  // faulting instruction faults again).
  if (number > 0 && number < NSIG) ::sigaction(number, &fault_before[number], nullptr);
  ::raise(number);
}

bool is_fault(int number) {
  return number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE;
}

// The signals whose default action ends the process (with or without a
// core dump) and that a handler may catch.
bool ends_the_process(int number) {
  switch (number) {
    case SIGKILL: case SIGSTOP: case SIGCHLD: case SIGCONT: case SIGTSTP: case SIGTTIN:
    case SIGTTOU: case SIGURG: case SIGWINCH:
      return false;
    default:
      return number >= 1 && number < NSIG;
  }
}

// The real-time signals that the C library keeps for itself.
bool reserved(int number) { return number > SIGSYS && number < SIGRTMIN; }

void open_closed_standard_streams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0) continue;
    Descriptor null_device(::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY));
    if (null_device.get() == stream) {
      static_cast<void>(null_device.release());  // opened as the stream itself: it stays
    } else if (null_device) {
      ::dup2(null_device.get(), stream);
    }
  }
}

// A pipe that never blocks, as its two ends (read, write); none where
// the process has no descriptors left.
void open_pipe(Descriptor (&ends)[2]) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  ends[0].reset(pipe[0]);
  ends[1].reset(pipe[1]);
}

// The action of a handler, with nothing else blocked while it runs.
struct sigaction action_of(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

}  // namespace

void note_terminal_for_faults(const termios* saved_mode, bool screen_drawn) {
  fault_mode_set = 0;
  if (saved_mode) {
    fault_mode = *saved_mode;
    fault_mode_set = 1;
  }
  fault_screen_drawn = screen_drawn ? 1 : 0;
}

ProcessSettings::ProcessSettings() {
  open_closed_standard_streams();
  arrived = 0;
  previous_wake_[0] = wake_read;
  previous_wake_[1] = wake_write;
  open_pipe(wake_);
  if (wake_[0]) {
    wake_read = wake_[0].get();
    wake_write = wake_[1].get();
  }
  previous_continued_[0] = continued_read;
  previous_continued_[1] = continued_write;
  open_pipe(continued_);
  if (continued_[0]) {
    continued_read = continued_[0].get();
    continued_write = continued_[1].get();
  }
  const struct sigaction catching = action_of(note_signal, 0);  // no SA_RESTART
  const struct sigaction ignoring = action_of(SIG_IGN, 0);
  const struct sigaction faulting = action_of(end_by_fault, SA_RESETHAND);
  const struct sigaction continuing = action_of(note_continue, SA_RESTART);
  // One call per signal sets the action and gives the one before; where
  // that ignored the signal, a second puts it back. Every signal waits
  // meanwhile, so that one the caller ignored is never noted: put back to
  // "ignore" while it waits, it is dropped.
  sigset_t all;
  sigset_t mask_before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &mask_before);
  for (int number = 1; number < NSIG; ++number) {
    if (reserved(number)) continue;
    const struct sigaction* action = nullptr;
    if (number == SIGPIPE || number == SIGXFSZ) {
      action = &ignoring;
    } else if (number == SIGCONT) {
      action = &continuing;
    } else if (ends_the_process(number)) {
      action = is_fault(number) ? &faulting : &catching;
    }
    if (!action) continue;
    if (::sigaction(number, action, &previous_[number]) != 0) continue;
    changed_[number] = true;
    if (action == &faulting) {
      // Read by the handler, which cannot run before the mask is given back.
      fault_before[number] = previous_[number];
      if (fault_before[number].sa_handler == SIG_IGN) fault_before[number].sa_handler = SIG_DFL;
    }
    // One the caller ignored (nohup) stays ignored, faults excepted.
    if (previous_[number].sa_handler == SIG_IGN && action != &faulting) {
      if (action == &ignoring || ::sigaction(number, &previous_[number], nullptr) == 0) {
        changed_[number] = false;
      }
    }
  }
  ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}

ProcessSettings::~ProcessSettings() {
  // A signal held to the end never reaches its handler again: its action
  // stays, which changes nothing and saves a call for each.
  for (int number = 1; number < NSIG; ++number) {
    if (changed_[number] && !(held_ && !is_fault(number))) {
      ::sigaction(number, &previous_[number], nullptr);
    }
  }
  wake_write = previous_wake_[1];
  wake_read = previous_wake_[0];
  continued_write = previous_continued_[1];
  continued_read = previous_continued_[0];
  // The pipes close with their descriptors, once nothing names them.
  note_terminal_for_faults(nullptr, false);
  arrived = 0;
}

void ProcessSettings::hold_signals_to_the_end() {
  sigset_t caught;
  sigemptyset(&caught);
  for (int number = 1; number < NSIG; ++number) {
    if (changed_[number] && !is_fault(number)) sigaddset(&caught, number);
  }
  ::sigprocmask(SIG_BLOCK, &caught, nullptr);
  held_ = true;
}

int arrived_signal() { return arrived; }

Readiness wait_for(int descriptor, short events, int timeout, bool wake_on_signal,
                   bool wake_on_continue) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    if (wake_on_signal && arrived != 0) return Readiness::signalled;
    int left = timeout;
    if (timeout >= 0) {
      auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      left = remaining.count() > 0 ? static_cast<int>(remaining.count()) : 0;
    }
    pollfd waits[3] = {{descriptor, events, 0},
                       {wake_on_signal ? wake_read : -1, POLLIN, 0},
                       {wake_on_continue ? continued_read : -1, POLLIN, 0}};
    int result = ::poll(waits, 3, left);
    if (wake_on_signal && arrived != 0) return Readiness::signalled;
    if (result > 0 && waits[2].revents != 0) {
      char drained[16];
      while (::read(continued_read, drained, sizeof drained) > 0) {
      }
      return Readiness::continued;
    }
    if (result > 0 && waits[0].revents != 0) return Readiness::ready;
    if (result == 0) return Readiness::timed_out;
    // Interrupted by another signal, or woken by the pipe of a signal that
    // is no longer noted: wait on.
    if (result < 0 && errno != EINTR && errno != EAGAIN) return Readiness::ready;
  }
}

}  // namespace tarnivello::platform
