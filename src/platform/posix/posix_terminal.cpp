#include "platform/posix/posix_terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/process_settings.hpp"
#include "platform/translation/screen_file_view.hpp"
#include "platform/translation/screen_renderer.hpp"

namespace tarnivello::platform {

namespace {

// How long an ESC waits for the rest of a sequence before it is Esc alone.
constexpr int escape_wait_milliseconds = 50;
// The pause before the key wait at the end of a run.
constexpr int any_key_pause_milliseconds = 300;
// How long output that takes nothing (a terminal stopped with Ctrl-S, a
// pipe nobody reads) is waited for once a termination signal has come.
constexpr int ending_output_wait_milliseconds = 100;

void write_all(std::string_view bytes, int stream = 1) {
  while (!bytes.empty()) {
    Readiness ready = wait_for(stream, POLLOUT, -1);
    if (ready == Readiness::signalled) {
      ready = wait_for(stream, POLLOUT, ending_output_wait_milliseconds, false);
    }
    if (ready != Readiness::ready) return;  // the run is ending: the bytes are lost
    ssize_t written = ::write(stream, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a closed pipe or a broken device: the bytes are lost
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Whether standard error is the same terminal as standard output.
bool error_on_output_terminal() {
  struct stat output {};
  struct stat error {};
  if (isatty(2) == 0 || ::fstat(1, &output) != 0 || ::fstat(2, &error) != 0) return false;
  return S_ISCHR(output.st_mode) && S_ISCHR(error.st_mode) && output.st_rdev == error.st_rdev;
}

TerminalSize terminal_size() {
  winsize size{};
  if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return TerminalSize{};
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

// Waits for standard input to become readable; false when the time ran
// out, or a signal came first.
bool input_ready(int milliseconds) {
  return wait_for(0, POLLIN, milliseconds) == Readiness::ready;
}

// Whether a signal arrived that no read has answered yet; answers it.
bool answer_signal(int& answered) {
  int number = arrived_signal();
  if (number == 0 || number == answered) return false;
  answered = number;
  return true;
}

// Waits until standard input has bytes (or its end) to read, or a signal
// that no read has answered yet arrives: false then. A signal answered
// already no longer ends the wait.
bool input_or_signal(int answered) {
  for (;;) {
    int number = arrived_signal();
    if (number != 0 && number != answered) return false;
    if (wait_for(0, POLLIN, -1, number == 0) != Readiness::signalled) return true;
  }
}

}  // namespace

struct PosixTerminal::State {
  ScreenRenderer renderer;
  KeyDecoder decoder;
  termios saved_mode{};
  bool raw_mode = false;
  bool raw_output = false;    // bytes written after the last present; the cursor is behind them
  bool raw_line_ended = true;  // those bytes end with a line end
  std::vector<std::string> held;  // lines for standard error, until restore()
  int signal_answered = 0;    // the signal that a read already answered
  bool input_ended = false;   // redirected input: its end was seen
  int look_ahead = -1;        // redirected input: a byte read ahead
};

PosixTerminal::PosixTerminal() : state_(std::make_unique<State>()) {
  output_console_ = isatty(1) != 0;
  input_console_ = isatty(0) != 0;
  error_held_ = output_console_ && error_on_output_terminal();
}

PosixTerminal::~PosixTerminal() { restore(); }

int PosixTerminal::pending_signal() const { return arrived_signal(); }

void PosixTerminal::present(const Screen& screen) {
  if (!output_console_) return;
  std::string bytes = state_->renderer.render(screen, terminal_size());
  state_->raw_output = false;
  write_all(bytes);
}

void PosixTerminal::write_output(std::string_view bytes) {
  if (output_console_ && !bytes.empty()) {
    state_->raw_output = true;
    state_->raw_line_ended = bytes.back() == '\n';
    state_->renderer.forget_cursor();
  }
  write_all(bytes);
}

void PosixTerminal::diagnostic(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  if (error_held_) {
    state_->held.push_back(std::move(bytes));
  } else {
    write_all(bytes, 2);
  }
}

void PosixTerminal::notice(std::string_view line) {
  if (error_held_) return;
  std::string bytes(line);
  bytes += '\n';
  write_all(bytes, 2);
}

void PosixTerminal::write_screen(std::string_view bytes) {
  if (!output_console_) {
    write_all(bytes);
    return;
  }
  write_all(screen_file_for_terminal(bytes));
}

void PosixTerminal::bell() {
  if (output_console_) write_all("\a");
}

void PosixTerminal::begin_key_input() {
  if (!input_console_ || state_->raw_mode) return;
  if (tcgetattr(0, &state_->saved_mode) != 0) return;
  termios raw = state_->saved_mode;
  // Every key arrives as it is typed, unechoed and untranslated: Ctrl-C,
  // Ctrl-S, Ctrl-Q, Ctrl-V and CR come as bytes.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &raw) == 0) state_->raw_mode = true;
}

void PosixTerminal::end_key_input() {
  if (!state_->raw_mode) return;
  tcsetattr(0, TCSANOW, &state_->saved_mode);
  state_->raw_mode = false;
}

std::optional<Key> PosixTerminal::read_key() {
  State& s = *state_;
  if (answer_signal(s.signal_answered)) return Key::named(KeyName::no_use);
  if (!input_console_) {
    if (s.look_ahead >= 0) {
      auto byte = static_cast<std::uint8_t>(s.look_ahead);
      s.look_ahead = -1;
      return Key::of_byte(byte);
    }
    if (s.input_ended) return std::nullopt;
    std::uint8_t byte = 0;
    for (;;) {
      if (!input_or_signal(s.signal_answered)) {
        answer_signal(s.signal_answered);
        return Key::named(KeyName::no_use);
      }
      ssize_t got = ::read(0, &byte, 1);
      if (got == 1) return Key::of_byte(byte);
      if (got < 0 && errno == EINTR) {
        if (answer_signal(s.signal_answered)) return Key::named(KeyName::no_use);
        continue;
      }
      s.input_ended = true;  // the end, or input that cannot be read
      return std::nullopt;
    }
  }
  for (;;) {
    if (auto key = s.decoder.next()) return key;
    if (!s.decoder.empty() && !input_ready(escape_wait_milliseconds)) {
      if (answer_signal(s.signal_answered)) return Key::named(KeyName::no_use);
      return s.decoder.next(true);
    }
    if (!input_or_signal(s.signal_answered)) {
      answer_signal(s.signal_answered);
      return Key::named(KeyName::no_use);
    }
    std::uint8_t bytes[64];
    ssize_t got = ::read(0, bytes, sizeof bytes);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) s.decoder.feed(bytes[i]);
      continue;
    }
    if (got < 0 && errno == EINTR) {
      if (answer_signal(s.signal_answered)) return Key::named(KeyName::no_use);
      continue;
    }
    // The terminal hung up: what is left is the last key.
    if (!s.decoder.empty()) return s.decoder.next(true);
    return std::nullopt;
  }
}

bool PosixTerminal::key_waiting() {
  State& s = *state_;
  int arrived = arrived_signal();
  if (arrived != 0 && arrived != s.signal_answered) return true;
  if (input_console_) return !s.decoder.empty() || input_ready(0);
  if (s.look_ahead >= 0) return true;
  if (s.input_ended) return false;
  std::uint8_t byte = 0;
  for (;;) {
    if (!input_or_signal(s.signal_answered)) return true;  // read_key answers the signal
    ssize_t got = ::read(0, &byte, 1);
    if (got == 1) {
      s.look_ahead = byte;
      return true;
    }
    if (got < 0 && errno == EINTR) {
      if (arrived_signal() != 0) return true;  // read_key answers the signal
      continue;
    }
    s.input_ended = true;
    return false;
  }
}

void PosixTerminal::discard_typed_keys() {
  if (!input_console_) return;
  tcflush(0, TCIFLUSH);
  state_->decoder.clear();
}

void PosixTerminal::await_any_key() {
  if (!input_console_) return;
  // Raw mode first, so keys typed during the pause are not echoed either.
  bool was_raw = state_->raw_mode;
  begin_key_input();
  wait_for(-1, 0, any_key_pause_milliseconds);  // a signal cuts the pause short
  discard_typed_keys();
  read_key();
  // The rest of what the key sent does not reach the shell.
  discard_typed_keys();
  if (!was_raw) end_key_input();
}

void PosixTerminal::restore() {
  State& s = *state_;
  end_key_input();
  bool line_start = true;  // where the held lines begin
  if (output_console_ && s.renderer.drawn()) {
    std::string bytes = "\x1b[0m\x1b[0 q\x1b[?25h";
    // After bytes written past the screen the cursor stays behind them.
    if (s.raw_output) {
      line_start = s.raw_line_ended;
    } else {
      bytes += ScreenRenderer::cursor_position(s.renderer.shown(), terminal_size());
      line_start = s.renderer.shown().cursor_column == 1;
    }
    write_all(bytes);
    s.renderer.reset();
  }
  if (s.held.empty()) return;
  // Below what the screen shows, starting on a line of their own.
  std::string lines = line_start ? "" : "\n";
  for (const std::string& line : s.held) lines += line;
  s.held.clear();
  write_all(lines, 2);
}

}  // namespace tarnivello::platform
