#pragma once
// A terminal for unit tests: keys from a queue, standard output collected,
// the screen as last presented, and counts of bells and presents.
#include <deque>
#include <string>
#include <vector>

#include "platform/host/terminal.hpp"

namespace tarnivello::platform {

class FakeTerminal : public Terminal {
 public:
  // A console terminal by default; set these for redirected streams.
  bool output_console = true;
  bool input_console = true;

  std::deque<Key> keys;       // what read_key gives, in order
  bool keys_waiting = false;  // what key_waiting says while keys remain
  std::string output;         // everything written to standard output
  // Standard error as the terminal the screen is drawn on: lines are held
  // until restore(), as on a real terminal.
  bool error_console = false;
  std::vector<std::string> diagnostics;  // lines written to standard error
  std::vector<std::string> held;         // lines held until restore()
  Screen shown{};             // the screen as last presented
  int presents = 0;
  int bells = 0;
  int key_waits = 0;
  int restores = 0;
  bool in_key_input = false;
  int signal = 0;
  int signal_at_key_wait = 0;  // a signal that arrives during await_any_key

  void type(const std::string& bytes);  // queues each byte as a key
  void press(Key key) { keys.push_back(key); }
  // The text of a screen row, bytes as they are.
  std::string row_text(int row) const;

  bool output_is_console() const override { return output_console; }
  bool input_is_console() const override { return input_console; }
  void present(const Screen& screen) override;
  void write_output(std::string_view bytes) override { output.append(bytes); }
  void diagnostic(std::string_view line) override;
  void notice(std::string_view line) override {
    if (!error_console) diagnostics.emplace_back(line);
  }
  // Collected in `output` as they are.
  void write_screen(std::string_view bytes) override { output.append(bytes); }
  void bell() override { ++bells; }
  void begin_key_input() override { in_key_input = true; }
  void end_key_input() override { in_key_input = false; }
  std::optional<Key> read_key() override;
  bool key_waiting() override;
  void discard_typed_keys() override;
  void await_any_key() override;
  void restore() override;
  int pending_signal() const override { return signal; }
};

}  // namespace tarnivello::platform
