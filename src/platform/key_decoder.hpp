#pragma once
// Turns the byte sequences that terminals send (xterm, the Linux console,
// GNOME-style terminals, tmux and screen) into PC keys.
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

 private:
  std::deque<std::uint8_t> bytes_;
};

}  // namespace tarnivello::platform
