/*
 * Checks that ProcessSettings notes termination signals, gives back the earlier actions and fills
 * closed standard streams. The tests change state of the whole process, so they restore it or work
 * in a forked child.
 */
#include "platform/process_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace tarnivello::platform {
namespace {

using Handler = void (*)(int);

Handler handler_of(int number) {
  struct sigaction action {};
  // With no new action given, sigaction only reports the present one.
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
  ProcessSettings process;
  EXPECT_EQ(arrived_signal(), 0);
  for (int number : {SIGHUP, SIGINT, SIGTERM}) {
    // raise() returns after the handler has run, so the number can be checked at once.
    raise(number);
    EXPECT_EQ(arrived_signal(), number);
  }
  // What an earlier run noted is forgotten by the next one.
  ProcessSettings next;
  EXPECT_EQ(arrived_signal(), 0);
}

TEST(ProcessSettings, EverySignalActionIsGivenBackAtTheEnd) {
  const int changed[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  // Shows that the saved action comes back, not simply the default.
  set_handler(SIGHUP, SIG_IGN);  // one that was not the default before
  {
    ProcessSettings process;
    EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
    EXPECT_EQ(handler_of(SIGXFSZ), SIG_IGN);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
      // The handler is private to its source file, so the test can only rule out the two standard
      // actions.
      EXPECT_NE(handler_of(number), SIG_DFL) << number;
      EXPECT_NE(handler_of(number), SIG_IGN) << number;
    }
  }
  EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
  set_handler(SIGHUP, SIG_DFL);
  for (int number : changed) EXPECT_EQ(handler_of(number), SIG_DFL) << number;
}

TEST(ProcessSettings, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
  struct stat null_device {};
  ASSERT_EQ(stat("/dev/null", &null_device), 0);
  // Output still buffered at the fork would exist in both processes.
  std::fflush(nullptr);
  // Closing the streams here would take them from the test runner itself.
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
    // Leaves without running the runner's exit handlers in the child; the number tells the parent
    // which check failed.
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tarnivello::platform
