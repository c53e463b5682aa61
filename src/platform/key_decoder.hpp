#pragma once
// Turns the byte sequences that terminals send (xterm, the Linux console,
// GNOME-style terminals, tmux and screen) into PC keys.
//
// Bytes: CR and LF are Enter (13), DEL and BS are Backspace (8), NUL is
// Ctrl-2, every other byte is the key that gives it. ESC begins a sequence:
// alone (after the short wait) it is Esc, before a printable character it
// is Alt with that character, and CSI (ESC [) and SS3 (ESC O) sequences are
// the arrows, Home, End, Ins, Del, PgUp, PgDn, Shift-Tab and F1 to F12,
// with Shift, Alt or Ctrl from the xterm modifier parameter (Ctrl before
// Alt before Shift when several are held). A sequence no key stands for is
// consumed whole and gives a key of no use.
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/keys.hpp"

namespace tarnivello::platform {

class KeyDecoder {
 public:
  // Adds bytes read from the terminal.
  void feed(std::uint8_t byte);
  // The next complete key, if the bytes so far make one. An ESC that may
  // begin a sequence waits for more bytes unless flush_escape is true (the
  // short wait has passed with no byte), in which case it is Esc alone.
  std::optional<Key> next(bool flush_escape = false);
  bool empty() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }

  // A sequence longer than this without its final byte is given up.
  static constexpr std::size_t longest_sequence = 32;

 private:
  std::optional<Key> next_sequence(bool flush_escape);
  Key take(std::size_t count, Key key);

  std::deque<std::uint8_t> bytes_;
};

}  // namespace tarnivello::platform
