#include "platform/posix/import_source.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/process_settings.hpp"
#include "testing/scratch_disk.hpp"
#include "testing/signal_actions.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;
using Outcome = ImportSource::Outcome;

// More than one block of reading, the form as asked.
TEST(ImportSource, ReadsTheWholeFileAndConvertsIt) {
  testing::ScratchDirectory scratch;
  std::string text;
  for (int i = 1; i <= 20'000; ++i) text += "Quote " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
  text += "%\nLast\n";
  testing::put_file(scratch.path() / "quotes.txt", text);
  for (ListForm form : {ListForm::lines, ListForm::fortune}) {
    ImportSource source = read_import_source((scratch.path() / "quotes.txt").string(), form);
    ASSERT_EQ(source.outcome, Outcome::read) << source.reason;
    EXPECT_EQ(source.list.form, form);
    if (form == ListForm::lines) {
      ASSERT_EQ(source.list.quotes.size(), 20'002u);
      EXPECT_EQ(source.list.quotes[19'999], "Quote 20000");
    } else {
      // The 20,000 lines make one quote, too long for a line.
      EXPECT_EQ(source.list.quotes, std::vector<std::string>{"Last"});
      EXPECT_EQ(source.list.left_out.size(), 1u);
    }
  }
}

TEST(ImportSource, FailuresGiveTheHostsWords) {
  testing::ScratchDirectory scratch;
  const fs::path& root = scratch.path();
  testing::put_file(root / "secret.txt", "hidden\n");
  ::chmod((root / "secret.txt").c_str(), 0600);
  struct Case {
    const char* what;
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {
      {"nothing there", root / "missing.txt", "No such file or directory"},
      {"a directory", root, "Is a directory"},
      {"below a file", root / "secret.txt" / "x", "Not a directory"},
      // Judged by what stands at the name, never opened to be read.
      {"a character device", "/dev/zero",
       "a character device, which is not read: only a regular file, a FIFO or standard input is"},
      // Refused by its size before a byte is read: a sparse file.
      {"one byte over the limit", root / "huge.txt",
       "larger than 1 GiB, far more than any quote list needs"},
  };
  fs::resize_file((testing::put_file(root / "huge.txt", ""), root / "huge.txt"),
                  largest_import_source + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportSource source = read_import_source(c.path.string(), ListForm::found);
    EXPECT_EQ(source.outcome, Outcome::failed);
    EXPECT_EQ(source.reason, c.reason);
  }
  // Read as the process stands: a user who may not read it cannot import it.
  int status = testing::status_as_unprivileged([&] {
    ImportSource source = read_import_source((root / "secret.txt").string(), ListForm::found);
    return source.outcome == Outcome::failed && source.reason == "Permission denied" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// What a process holds open is read through the link the kernel keeps for
// it, as a shell's <(...) names it: the link names no path to walk.
TEST(ImportSource, APipeByItsLinkInProcIsRead) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::write(pipe[1], "One\nTwo\n", 8), 8);
  ::close(pipe[1]);
  ImportSource source =
      read_import_source("/proc/self/fd/" + std::to_string(pipe[0]), ListForm::lines);
  ::close(pipe[0]);
  ASSERT_EQ(source.outcome, Outcome::read) << source.reason;
  EXPECT_EQ(source.list.quotes, (std::vector<std::string>{"One", "Two"}));
}

// A terminal named as the source is refused as a device, and the run does
// not take it as its controlling terminal on the way.
TEST(ImportSource, ATerminalIsNeverTakenAsTheControllingOne) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const std::string terminal = ::ptsname(master);
  testing::DefaultSignalActions defaults{SIGCHLD};  // or the child is never waited for
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();  // no controlling terminal: the first terminal opened would become it
    ImportSource source = read_import_source(terminal, ListForm::found);
    bool refused = source.outcome == Outcome::failed &&
                   source.reason.starts_with("a character device, which is not read");
    int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY);
    ::_exit(refused && tty < 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A pipe whose writer stays silent would be read for ever; a signal ends
// the wait, and one noted before the reading ends it at once.
TEST(ImportSource, ATerminationSignalBreaksOffTheReading) {
  testing::DefaultSignalActions defaults{SIGTERM};
  testing::ScratchDirectory scratch;
  const fs::path fifo = scratch.path() / "silent";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int writer = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  {
    ProcessSettings process;
    std::thread signaller([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(::getpid(), SIGTERM);
    });
    auto start = std::chrono::steady_clock::now();
    ImportSource source = read_import_source(fifo.string(), ListForm::found);
    auto waited = std::chrono::steady_clock::now() - start;
    signaller.join();
    EXPECT_EQ(source.outcome, Outcome::interrupted);
    EXPECT_EQ(arrived_signal(), SIGTERM);
    EXPECT_LT(waited, std::chrono::seconds(5));
  }
  {
    testing::put_file(scratch.path() / "quotes.txt", "One\n");
    ProcessSettings process;
    ::raise(SIGTERM);
    ImportSource source = read_import_source((scratch.path() / "quotes.txt").string(),
                                             ListForm::found);
    EXPECT_EQ(source.outcome, Outcome::interrupted);
  }
  ::close(writer);
}

}  // namespace
}  // namespace tarnivello::platform
