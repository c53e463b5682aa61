#pragma once
// The console on a Linux terminal. When standard output is a terminal, the
// PC screen is drawn at its top-left corner (code page 437 glyphs as UTF-8,
// PC colours as SGR attributes), changes only, one write per update; the
// alternate screen is never used, so what the run showed stays. Keys come
// from standard input: raw mode while a line is typed, terminal sequences
// decoded into PC keys. A termination signal that the process settings
// noted breaks off a wait for a key; the terminal is restored on every road
// out. Lines for standard error wait until then when it is the same
// terminal, so they never land inside the drawn screen.
#include <memory>
#include <optional>
#include <string>

#include "platform/translation/key_decoder.hpp"
#include "platform/host/screen.hpp"
#include "platform/host/terminal.hpp"

namespace tarnivello::platform {

class PosixTerminal : public Terminal {
 public:
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool output_is_console() const override { return output_console_; }
  bool input_is_console() const override { return input_console_; }
  void present(const Screen& screen) override;
  void write_output(std::string_view bytes) override;
  void diagnostic(std::string_view line) override;
  void notice(std::string_view line) override;
  void write_screen(std::string_view bytes) override;
  void bell() override;
  void begin_key_input() override;
  void end_key_input() override;
  std::optional<Key> read_key() override;
  bool key_waiting() override;
  void discard_typed_keys() override;
  void await_any_key() override;
  void restore() override;
  int pending_signal() const override;
  std::string output_trouble() const override;

 private:
  bool output_console_ = false;
  bool input_console_ = false;
  bool error_held_ = false;  // standard error is the terminal the screen is drawn on
  // the rest is the implementation's
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnivello::platform
