#pragma once
// Turns the byte sequences that terminals send (xterm, the Linux console,
// GNOME-style terminals, tmux and screen) into PC keys.
//
// Bytes: CR and LF are Enter (13), DEL and BS are Backspace (8), NUL is
// Ctrl-2, every other byte is the key that gives it.
//
// UTF-8: a character is one key, the byte that code page 437 draws as it.
// A character the code page cannot hold is a key of no use, and so are its
// pictures of the control bytes 1 to 31 and 127: typing a picture must not
// act as an editing key or store a control byte. Bytes that make no UTF-8
// character, and those of a character cut short by the wait, are keys one
// by one.
//
// ESC begins a sequence: alone (after the short wait) it is Esc, before a
// printable character (a UTF-8 one too) it is Alt with that character, and
// CSI (ESC [) and SS3 (ESC O) sequences are the arrows, Home, End, Ins,
// Del, PgUp, PgDn, Shift-Tab and F1 to F12, with Shift, Alt or Ctrl from
// the xterm modifier parameter (Ctrl before Alt before Shift when several
// are held). A sequence no key stands for is consumed whole and gives a key
// of no use.
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/host/keys.hpp"

namespace tarnivello::platform {

class KeyDecoder {
 public:
  // Adds bytes read from the terminal.
  void feed(std::uint8_t byte);
  // The next complete key, if the bytes so far make one. An ESC or a UTF-8
  // character that may go on waits for more bytes unless flush_escape is
  // true (the short wait has passed with no byte): then an ESC is Esc alone
  // and the bytes of a cut character are keys one by one. The bytes held
  // when the wait passed never wait again.
  std::optional<Key> next(bool flush_escape = false);
  bool empty() const { return bytes_.empty(); }
  void clear() {
    bytes_.clear();
    settled_ = 0;
  }

  // A sequence longer than this without its final byte is given up.
  static constexpr std::size_t longest_sequence = 32;

 private:
  std::optional<Key> next_sequence(bool flush_escape);
  Key take(std::size_t count, Key key);

  std::deque<std::uint8_t> bytes_;
  std::size_t settled_ = 0;  // the first bytes, that were held when the wait passed
};

}  // namespace tarnivello::platform
