/*
 * Checks PosixTerminal with a pipe in place of a standard stream: bytes read as keys, a signal
 * during a wait, and output nobody reads. The pipe must be set up before the terminal, which
 * examines the streams when constructed, and ProcessSettings must exist before a signal or a
 * broken pipe can occur.
 */
#include "platform/posix_terminal.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "platform/process_settings.hpp"

namespace tarnivello::platform {
namespace {

// Puts the read end of a pipe in place of a standard stream for the test.
class StreamFromPipe {
 public:
  // For stream 0 the read end takes its place and writer_ feeds it; for an output stream the write
  // end does.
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
        // With no reader left, a write raises SIGPIPE or, if that is ignored, fails.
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
    // Nobody reads yet, so the bytes must fit the pipe's buffer or this would block.
    EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end() {
    close(writer_);
    // Keeps the destructor from closing the number again.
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
  // On a console ESC [ A would be the up arrow; here it counts as three keys.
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
  StreamFromPipe input(0);
  ProcessSettings process;
  PosixTerminal terminal;
  EXPECT_EQ(terminal.pending_signal(), 0);
  pthread_t waiting = pthread_self();
  std::thread sender([waiting] {
    usleep(20'000);
    // Aimed at the reading thread: a signal to the whole process could be handled by this one and
    // leave the read blocked.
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

}  // namespace
}  // namespace tarnivello::platform
