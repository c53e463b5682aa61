#pragma once
// The console device: the screen, the keyboard and the standard streams.
// On a real terminal the screen is drawn on it; when standard output is
// redirected nothing but printed bytes reach it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/keys.hpp"
#include "platform/host/screen.hpp"

namespace tarnivello::platform {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Decided once at start.
  virtual bool output_is_console() const = 0;
  virtual bool input_is_console() const = 0;

  // Shows the screen: only what changed since the last call. Nothing is
  // drawn when standard output is redirected.
  virtual void present(const Screen& screen) = 0;

  // Bytes straight to standard output, unchanged (redirected printing, the
  // failure report, "*Break*").
  virtual void write_output(std::string_view bytes) = 0;

  // One line for standard error, without its line end. While standard
  // error is the terminal that the screen is drawn on, the line is held and
  // written once restore() has left the terminal as it was, below what it
  // shows; otherwise it is written at once.
  virtual void diagnostic(std::string_view line) = 0;
  // A line for standard error that explains only what happens next: it is
  // written at once, and dropped while standard error is the terminal the
  // screen is drawn on (held, it would come after the run, explaining
  // nothing).
  virtual void notice(std::string_view line) = 0;

  // The bytes of a screen file for standard output. Redirected, they go as
  // they are; to a terminal they are drawn as a caller's ANSI terminal
  // draws them (code page 437 as UTF-8), and only the colour, cursor and
  // clearing sequences of such screens act: every other control byte or
  // sequence is shown, made harmless.
  virtual void write_screen(std::string_view bytes) = 0;

  virtual void bell() = 0;

  // Keys are read only between these two calls (raw mode on a terminal).
  virtual void begin_key_input() = 0;
  virtual void end_key_input() = 0;

  // The next key; waits for one. Nothing at the end of redirected input.
  virtual std::optional<Key> read_key() = 0;
  // Whether a key is already waiting (always true for redirected input that
  // has not ended).
  virtual bool key_waiting() = 0;
  // Throws away keys typed but not yet read.
  virtual void discard_typed_keys() = 0;

  // Waits a moment, discards typed keys and waits for one key, without echo.
  virtual void await_any_key() = 0;

  // Leaves the terminal as it was found: colours, cursor, modes; then
  // writes the held lines for standard error. Safe to call more than once.
  virtual void restore() = 0;

  // A termination signal that arrived, or 0.
  virtual int pending_signal() const = 0;

  // Why bytes written to standard output were lost (in the host's words),
  // or empty when none were.
  virtual std::string output_trouble() const { return {}; }
};

}  // namespace tarnivello::platform
