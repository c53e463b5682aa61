#pragma once
// PC keys, as the line editor knows them. A key either gives a byte (the
// letters, digits, Enter 13, Backspace 8, Tab 9, Esc 27, the Ctrl-letter
// bytes 1 to 26 ...) or is one of the keys that give no byte.
#include <cstdint>

namespace tarnivello::platform {

enum class KeyName {
  byte,  // a key that gives the byte in Key::byte
  left,
  right,
  up,
  down,
  home,
  end,
  insert,
  del,
  page_up,
  page_down,
  shift_tab,
  ctrl_2,
  ctrl_print_screen,
  alt_key,       // Alt with a printable character, in Key::byte
  function_key,  // F1 to F12, number in Key::function_number
  ctrl_break,
  no_use,  // a key or sequence that the editor gives no meaning
};

enum class Modifier { none, shift, ctrl, alt };

struct Key {
  KeyName name = KeyName::no_use;
  std::uint8_t byte = 0;
  int function_number = 0;  // 1 to 12 for function keys
  Modifier modifier = Modifier::none;

  static Key of_byte(std::uint8_t b) { return Key{KeyName::byte, b, 0, Modifier::none}; }
  static Key named(KeyName n, Modifier m = Modifier::none) { return Key{n, 0, 0, m}; }
  static Key function(int number, Modifier m = Modifier::none) {
    return Key{KeyName::function_key, 0, number, m};
  }
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace tarnivello::platform
