#include "platform/posix/posix_terminal.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/process_settings.hpp"
#include "testing/signal_actions.hpp"

namespace tarnivello::platform {
namespace {

// Puts the read end of a pipe in place of a standard stream for the test.
class StreamFromPipe {
 public:
  explicit StreamFromPipe(int stream, bool keep_read_end = true) : stream_(stream) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    saved_ = dup(stream);
    if (stream == 0) {
      dup2(ends[0], 0);
      close(ends[0]);
      writer_ = ends[1];
    } else {
      dup2(ends[1], stream);
      close(ends[1]);
      if (keep_read_end) {
        reader_ = ends[0];
      } else {
        close(ends[0]);
      }
    }
  }
  ~StreamFromPipe() {
    dup2(saved_, stream_);
    close(saved_);
    if (writer_ >= 0) close(writer_);
    if (reader_ >= 0) close(reader_);
  }
  void send(const std::string& bytes) {
    EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end() {
    close(writer_);
    writer_ = -1;
  }

 private:
  int stream_;
  int saved_ = -1;
  int writer_ = -1;
  int reader_ = -1;
};

TEST(PosixTerminalRedirected, EachByteIsAKeyUntilTheEnd) {
  StreamFromPipe input(0);
  input.send("a\r\x1b[A");
  input.end();
  PosixTerminal terminal;
  ASSERT_FALSE(terminal.input_is_console());
  const std::uint8_t bytes[] = {'a', '\r', 27, '[', 'A'};
  for (std::uint8_t byte : bytes) {
    EXPECT_TRUE(terminal.key_waiting());
    EXPECT_EQ(terminal.read_key(), Key::of_byte(byte));
  }
  EXPECT_FALSE(terminal.key_waiting());
  EXPECT_EQ(terminal.read_key(), std::nullopt);
  EXPECT_EQ(terminal.read_key(), std::nullopt);
}

TEST(PosixTerminalSignals, SignalBreaksOffTheWaitForAKey) {
  testing::DefaultSignalActions defaults{SIGTERM};
  StreamFromPipe input(0);
  ProcessSettings process;
  PosixTerminal terminal;
  EXPECT_EQ(terminal.pending_signal(), 0);
  pthread_t waiting = pthread_self();
  std::thread sender([waiting] {
    usleep(20'000);
    pthread_kill(waiting, SIGTERM);
  });
  // Without the signal the read would wait for ever: nothing is sent.
  EXPECT_EQ(terminal.read_key(), Key::named(KeyName::no_use));
  sender.join();
  EXPECT_EQ(terminal.pending_signal(), SIGTERM);
  input.send("x");
  EXPECT_EQ(terminal.read_key(), Key::of_byte('x'));  // answered once only
}

TEST(PosixTerminalOutput, ClosedPipeDoesNotEndTheRun) {
  StreamFromPipe output(1, false);
  ProcessSettings process;
  PosixTerminal terminal;
  ASSERT_FALSE(terminal.output_is_console());
  terminal.write_output("report\r\n");  // SIGPIPE would end the test here
  terminal.bell();
  terminal.present(Screen{});
  terminal.restore();
  SUCCEED();
}

// Standard output, and standard error too when asked, on one pseudo-
// terminal, as at a console; the master end reads what the terminal is sent.
class StreamsOnTerminal {
 public:
  explicit StreamsOnTerminal(bool error_too) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    error_reader_ = ends[0];
    saved_output_ = dup(1);
    saved_error_ = dup(2);
    dup2(slave, 1);
    dup2(error_too ? slave : ends[1], 2);
    close(slave);
    close(ends[1]);
  }
  ~StreamsOnTerminal() {
    give_back();
    if (master_ >= 0) close(master_);
    if (error_reader_ >= 0) close(error_reader_);
  }
  // False where the host gives no pseudo-terminal.
  bool ok() const { return saved_output_ >= 0; }
  // The streams as they were, so that the test can report again.
  void give_back() {
    if (saved_output_ < 0) return;
    dup2(saved_output_, 1);
    dup2(saved_error_, 2);
    close(saved_output_);
    close(saved_error_);
    saved_output_ = saved_error_ = -1;
  }
  std::string shown() { return drain(master_); }
  std::string error_pipe() { return drain(error_reader_); }

 private:
  static std::string drain(int from) {
    std::string bytes;
    pollfd ready{from, POLLIN, 0};
    while (poll(&ready, 1, 50) > 0) {
      char chunk[512];
      ssize_t got = read(from, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  int master_ = -1;
  int error_reader_ = -1;
  int saved_output_ = -1;
  int saved_error_ = -1;
};

// Lines for standard error wait while it is the terminal the screen is
// drawn on, and come after the restore, on a line of their own.
TEST(PosixTerminalDiagnostics, HeldUntilRestoredOnTheScreensTerminal) {
  struct Case {
    const char* what;
    const char* raw;       // written past the screen before the end
    const char* between;   // what stands between the restore and the lines
  };
  const Case cases[] = {
      {"after the screen", "", ""},
      {"after a report", "\r\nFile not found\r\n", ""},
      {"after *Break*", "*Break*", "\r\n"},  // the line end is the terminal's CR LF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string during, after;
    {
      StreamsOnTerminal streams(true);
      if (!streams.ok()) GTEST_SKIP() << "no pseudo-terminal";
      PosixTerminal terminal;
      Screen screen;
      screen.at(1, 1).byte = 'A';
      screen.cursor_row = 2;
      terminal.present(screen);
      terminal.write_output(c.raw);
      terminal.diagnostic("tarnivello: first");
      terminal.diagnostic("tarnivello: second");
      during = streams.shown();
      terminal.restore();
      after = streams.shown();
      streams.give_back();
    }
    EXPECT_EQ(during.find("tarnivello"), std::string::npos) << during;
    std::size_t restored = after.find("\x1b[?25h");
    ASSERT_NE(restored, std::string::npos) << after;
    std::size_t lines = after.find("tarnivello: first\r\ntarnivello: second\r\n");
    ASSERT_NE(lines, std::string::npos) << after;
    std::string gap = after.substr(restored + 6, lines - restored - 6);
    // After the screen the cursor is put back where the run left it.
    if (*c.raw == 0) {
      EXPECT_EQ(gap, "\x1b[2;1H");
    } else {
      EXPECT_EQ(gap, c.between);
    }
  }
}

TEST(PosixTerminalDiagnostics, WrittenAtOnceElsewhere) {
  std::string piped, shown;
  {
    StreamsOnTerminal streams(false);
    if (!streams.ok()) GTEST_SKIP() << "no pseudo-terminal";
    PosixTerminal terminal;
    terminal.present(Screen{});
    terminal.diagnostic("tarnivello: at once");
    piped = streams.error_pipe();
    terminal.restore();
    shown = streams.shown();
    streams.give_back();
  }
  EXPECT_EQ(piped, "tarnivello: at once\n");
  EXPECT_EQ(shown.find("tarnivello"), std::string::npos);
}

// A key's sequence that the terminal sends in two parts a little apart (a
// slow link, a loaded machine) is still one key: ESC and "[A" 10 ms
// apart are Up, not Esc and two letters.
TEST(PosixTerminalKeys, ASequenceSentInTwoPartsIsOneKey) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  int saved_input = dup(0);
  dup2(slave, 0);
  close(slave);
  std::optional<Key> first, second;
  {
    PosixTerminal terminal;
    ASSERT_TRUE(terminal.input_is_console());
    terminal.begin_key_input();
    std::thread typist([master] {
      EXPECT_EQ(write(master, "\x1b", 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(write(master, "[A", 2), 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(write(master, "x", 1), 1);
    });
    first = terminal.read_key();
    second = terminal.read_key();
    typist.join();
    terminal.restore();
  }
  dup2(saved_input, 0);
  close(saved_input);
  close(master);
  EXPECT_EQ(first, Key::named(KeyName::up));
  EXPECT_EQ(second, Key::of_byte('x'));
}

}  // namespace
}  // namespace tarnivello::platform
