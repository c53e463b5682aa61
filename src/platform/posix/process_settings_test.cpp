#include "platform/posix/process_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "testing/signal_actions.hpp"

namespace tarnivello::platform {
namespace {

using Handler = void (*)(int);

Handler handler_of(int number) {
  struct sigaction action {};
  sigaction(number, nullptr, &action);
  return action.sa_handler;
}

void set_handler(int number, Handler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

TEST(ProcessSettings, TerminationSignalsAreNotedWhileItLasts) {
  testing::DefaultSignalActions defaults{SIGHUP, SIGINT, SIGTERM};
  ProcessSettings process;
  EXPECT_EQ(arrived_signal(), 0);
  for (int number : {SIGHUP, SIGINT, SIGTERM}) {
    raise(number);
    EXPECT_EQ(arrived_signal(), number);
  }
  // What an earlier run noted is forgotten by the next one.
  ProcessSettings next;
  EXPECT_EQ(arrived_signal(), 0);
}

// A signal ends every wait: one that came before it at once, one that
// comes during it (here from another thread) as it comes.
TEST(ProcessSettings, ATerminationSignalEndsEveryWait) {
  testing::DefaultSignalActions defaults{SIGHUP};
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    ProcessSettings process;
    EXPECT_EQ(wait_for(ends[0], POLLIN, 10), Readiness::timed_out);
    EXPECT_EQ(wait_for(ends[1], POLLOUT, -1), Readiness::ready);
    std::thread later([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      kill(getpid(), SIGHUP);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for(ends[0], POLLIN, -1), Readiness::signalled);
    EXPECT_EQ(wait_for(-1, 0, 60'000), Readiness::signalled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    later.join();
    // Told to, a wait passes over a signal that was answered already.
    EXPECT_EQ(wait_for(ends[0], POLLIN, 10, false), Readiness::timed_out);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    EXPECT_EQ(wait_for(ends[0], POLLIN, -1, false), Readiness::ready);
  }
  // Without the settings nothing is noted, and nothing wakes a wait.
  EXPECT_EQ(arrived_signal(), 0);
  EXPECT_EQ(wait_for(-1, 0, 10), Readiness::timed_out);
  close(ends[0]);
  close(ends[1]);
}

// Every signal whose default ends the process is caught, but one that was
// ignored when the run began (nohup) stays ignored; at the end every
// action is what it was at the start, whatever that was.
TEST(ProcessSettings, AnIgnoredSignalStaysIgnoredAndEveryActionIsGivenBack) {
  testing::DefaultSignalActions defaults{SIGINT,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                         SIGPROF, SIGRTMAX, SIGCONT};
  Handler before[NSIG];
  const Handler hangup_before = handler_of(SIGHUP);
  set_handler(SIGHUP, SIG_IGN);
  for (int number = 1; number < NSIG; ++number) before[number] = handler_of(number);
  {
    ProcessSettings process;
    EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
    EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
    EXPECT_EQ(handler_of(SIGXFSZ), SIG_IGN);
    for (int number : {SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGRTMAX,
                       SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGCONT}) {
      EXPECT_NE(handler_of(number), SIG_DFL) << number;
      EXPECT_NE(handler_of(number), SIG_IGN) << number;
    }
    raise(SIGHUP);
    EXPECT_EQ(arrived_signal(), 0);
    raise(SIGUSR1);
    EXPECT_EQ(arrived_signal(), SIGUSR1);
  }
  for (int number = 1; number < NSIG; ++number) {
    EXPECT_EQ(handler_of(number), before[number]) << number;
  }
  set_handler(SIGHUP, hangup_before);
}

// Once the run's end is settled, a signal changes nothing: not while the
// settings last, nor once they have given the default actions back.
TEST(ProcessSettings, ASignalAfterTheEndIsSettledChangesNothing) {
  testing::DefaultSignalActions defaults{SIGTERM, SIGUSR1, SIGCHLD};
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    {
      ProcessSettings process;
      process.hold_signals_to_the_end();
      raise(SIGTERM);
      raise(SIGUSR1);
      if (arrived_signal() != 0) status = 1;
    }
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessSettings, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
  testing::DefaultSignalActions defaults{SIGCHLD};
  struct stat null_device {};
  ASSERT_EQ(stat("/dev/null", &null_device), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDIN_FILENO);
    close(STDERR_FILENO);
    ProcessSettings process;
    int status = 0;
    for (int stream : {STDIN_FILENO, STDERR_FILENO}) {
      struct stat info {};
      if (fstat(stream, &info) != 0 || info.st_rdev != null_device.st_rdev) status = 1;
    }
    if ((fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) != O_RDONLY) status = 2;
    if ((fcntl(STDERR_FILENO, F_GETFL) & O_ACCMODE) != O_WRONLY) status = 3;
    // The next file opened takes a number above the standard streams.
    int next = open("/dev/null", O_RDONLY);
    if (next <= STDERR_FILENO) status = 4;
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tarnivello::platform
