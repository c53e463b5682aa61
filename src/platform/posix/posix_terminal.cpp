#include "platform/posix/posix_terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <optional>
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

// What a stream is, as far as writing to it goes.
struct StreamKind {
  bool at_once = false;          // a write is never waited for: a poll finds it ready at once
  bool maybe_terminal = true;    // a character device that is no memory device
};

// A regular file, or one of the memory devices that take every byte at
// once (/dev/null, /dev/zero, /dev/full), takes its writes at once; only
// another character device may be a terminal.
StreamKind stream_kind(int stream) {
  struct stat info {};
  if (::fstat(stream, &info) != 0) return StreamKind{};
  constexpr unsigned memory_devices = 1;
  const unsigned minor_number = minor(info.st_rdev);
  const bool memory = S_ISCHR(info.st_mode) && major(info.st_rdev) == memory_devices &&
                      (minor_number == 3 || minor_number == 5 || minor_number == 7);
  return StreamKind{S_ISREG(info.st_mode) || memory, S_ISCHR(info.st_mode) && !memory};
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
  termios raw_settings{};     // what raw mode sets, to set again after a stop
  // Once a termination signal has come, every write shares one short wait
  // for output that takes nothing, counted from the first such write.
  bool ending = false;
  std::chrono::steady_clock::time_point ending_deadline{};
  int output_error = 0;       // why bytes for standard output were lost
  // Standard output and error (1, 2) as stream_kind found them, once.
  std::optional<StreamKind> kinds[3];
  const StreamKind& kind(int stream) {
    if (!kinds[stream]) kinds[stream] = stream_kind(stream);
    return *kinds[stream];
  }

  void write_all(std::string_view bytes, int stream = 1);
  // Waits until standard input has bytes (or its end) to read, or a signal
  // that no read has answered yet arrives: false then. A signal answered
  // already no longer ends the wait. With after_stop, a stop and continue
  // on the way puts the terminal in raw mode again and draws the screen
  // anew.
  bool key_or_signal(bool after_stop);
  void resume();
  // What a fault puts back, as things stand.
  void tell_faults() const { note_terminal_for_faults(raw_mode ? &saved_mode : nullptr, renderer.drawn()); }
};

void PosixTerminal::State::write_all(std::string_view bytes, int stream) {
  using Clock = std::chrono::steady_clock;
  while (!bytes.empty()) {
    // A stream that takes its bytes at once is not polled: a signal that
    // came is seen all the same.
    Readiness ready =
        ending               ? Readiness::signalled
        : kind(stream).at_once ? (arrived_signal() != 0 ? Readiness::signalled : Readiness::ready)
                               : wait_for(stream, POLLOUT, -1);
    if (ready == Readiness::signalled) {
      if (!ending) {
        ending = true;
        ending_deadline = Clock::now() + std::chrono::milliseconds(ending_output_wait_milliseconds);
      }
      auto left = std::chrono::ceil<std::chrono::milliseconds>(ending_deadline - Clock::now());
      ready = left.count() > 0 ? wait_for(stream, POLLOUT, static_cast<int>(left.count()), false)
                               : Readiness::timed_out;
    }
    if (ready != Readiness::ready) return;  // the run is ending: the bytes are lost
    ssize_t written = ::write(stream, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (stream == 1 && output_error == 0) output_error = errno;
      return;  // a closed pipe or a broken device: the bytes are lost
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PosixTerminal::State::key_or_signal(bool after_stop) {
  for (;;) {
    int number = arrived_signal();
    if (number != 0 && number != signal_answered) return false;
    Readiness ready = wait_for(0, POLLIN, -1, number == 0, after_stop);
    if (ready == Readiness::continued) {
      resume();
      continue;
    }
    if (ready != Readiness::signalled) return true;
  }
}

void PosixTerminal::State::resume() {
  // Whoever stopped the run may have put the terminal back in its usual
  // mode, and drawn over the screen meanwhile.
  if (raw_mode) tcsetattr(0, TCSANOW, &raw_settings);
  if (renderer.drawn()) {
    Screen shown = renderer.shown();
    renderer.reset();
    write_all(renderer.render(shown, terminal_size()));
  }
}

PosixTerminal::PosixTerminal() : state_(std::make_unique<State>()) {
  output_console_ = state_->kind(1).maybe_terminal && isatty(1) != 0;
  input_console_ = isatty(0) != 0;
  error_held_ = output_console_ && error_on_output_terminal();
}

PosixTerminal::~PosixTerminal() { restore(); }

int PosixTerminal::pending_signal() const { return arrived_signal(); }

std::string PosixTerminal::output_trouble() const {
  return state_->output_error != 0 ? std::strerror(state_->output_error) : std::string();
}

void PosixTerminal::present(const Screen& screen) {
  if (!output_console_) return;
  std::string bytes = state_->renderer.render(screen, terminal_size());
  state_->raw_output = false;
  state_->write_all(bytes);
  state_->tell_faults();
}

void PosixTerminal::write_output(std::string_view bytes) {
  if (output_console_ && !bytes.empty()) {
    state_->raw_output = true;
    state_->raw_line_ended = bytes.back() == '\n';
    state_->renderer.forget_cursor();
  }
  state_->write_all(bytes);
}

void PosixTerminal::diagnostic(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  if (error_held_) {
    state_->held.push_back(std::move(bytes));
  } else {
    state_->write_all(bytes, 2);
  }
}

void PosixTerminal::notice(std::string_view line) {
  if (error_held_) return;
  std::string bytes(line);
  bytes += '\n';
  state_->write_all(bytes, 2);
}

void PosixTerminal::write_screen(std::string_view bytes) {
  if (!output_console_) {
    state_->write_all(bytes);
    return;
  }
  state_->write_all(screen_file_for_terminal(bytes));
}

void PosixTerminal::bell() {
  if (output_console_) state_->write_all("\a");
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
  state_->raw_settings = raw;
  state_->tell_faults();
}

void PosixTerminal::end_key_input() {
  if (!state_->raw_mode) return;
  tcsetattr(0, TCSANOW, &state_->saved_mode);
  state_->raw_mode = false;
  state_->tell_faults();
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
      if (!s.key_or_signal(false)) {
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
    if (!s.key_or_signal(true)) {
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
    if (!s.key_or_signal(false)) return true;  // read_key answers the signal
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
    s.write_all(bytes);
    s.renderer.reset();
    s.tell_faults();
  }
  if (s.held.empty()) return;
  // Below what the screen shows, starting on a line of their own.
  std::string lines = line_start ? "" : "\n";
  for (const std::string& line : s.held) lines += line;
  s.held.clear();
  s.write_all(lines, 2);
}

}  // namespace tarnivello::platform
