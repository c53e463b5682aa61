/*
 * Stands in for a terminal with plain fields that a test fills and inspects. Typed bytes queue in
 * keys until read_key() takes them, and error lines wait in held while error_console is set, until
 * restore() moves them to diagnostics.
 */
#include "platform/host/fakes/fake_terminal.hpp"

namespace tarnivello::platform {

void FakeTerminal::type(const std::string& bytes) {
  for (char c : bytes) keys.push_back(Key::of_byte(static_cast<std::uint8_t>(c)));
}

std::string FakeTerminal::row_text(int row) const {
  std::string text;
  // Columns count from 1.
  for (int column = 1; column <= screen_columns; ++column) {
    text += static_cast<char>(shown.at(row, column).byte);
  }
  return text;
}

void FakeTerminal::diagnostic(std::string_view line) {
  (error_console ? held : diagnostics).emplace_back(line);
}

void FakeTerminal::await_any_key() {
  ++key_waits;
  // Zero means no signal arrives, so one already set is kept.
  if (signal_at_key_wait != 0) signal = signal_at_key_wait;
}

void FakeTerminal::restore() {
  ++restores;
  diagnostics.insert(diagnostics.end(), held.begin(), held.end());
  held.clear();
}

void FakeTerminal::present(const Screen& screen) {
  shown = screen;
  ++presents;
}

std::optional<Key> FakeTerminal::read_key() {
  if (keys.empty()) return std::nullopt;
  Key key = keys.front();
  keys.pop_front();
  return key;
}

bool FakeTerminal::key_waiting() {
  if (keys.empty()) return false;
  // Redirected input with bytes left always has a key waiting; on a console the test decides.
  return keys_waiting || !input_console;
}

void FakeTerminal::discard_typed_keys() {
  // Redirected input was not typed ahead, so it survives.
  if (input_console) keys.clear();
}

}  // namespace tarnivello::platform
