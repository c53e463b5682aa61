#include "platform/translation/key_decoder.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/utf8.hpp"
#include "platform/translation/cp437.hpp"

namespace tarnivello::platform {

namespace {

constexpr std::uint8_t escape = 27;

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
bool parameter_byte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool intermediate_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

Key of_plain_byte(std::uint8_t byte) {
  switch (byte) {
    case 0: return Key::named(KeyName::ctrl_2);
    case 10:  // some terminals send LF for Enter
    case 13: return Key::of_byte(13);
    case 8:
    case 127: return Key::of_byte(8);
    default: return Key::of_byte(byte);
  }
}

// The xterm modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl
// (8 for Meta, taken as Alt).
Modifier modifier_of(int parameter) {
  if (parameter < 2) return Modifier::none;
  int bits = parameter - 1;
  if ((bits & 4) != 0) return Modifier::ctrl;
  if ((bits & 10) != 0) return Modifier::alt;
  if ((bits & 1) != 0) return Modifier::shift;
  return Modifier::none;
}

// The numbers of a parameter string such as "1;5"; an empty one is 0.
std::vector<int> numbers_of(const std::string& parameters) {
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& n = numbers.back();
      if (n < 10000) n = n * 10 + (c - '0');
    } else {
      return {};  // private forms (<, =, >, ?) stand for no key
    }
  }
  return numbers;
}

// The key of a letter-final sequence: ESC [ 1 ; m X or ESC O X.
Key of_letter(std::uint8_t letter, Modifier modifier) {
  switch (letter) {
    case 'A': return Key::named(KeyName::up, modifier);
    case 'B': return Key::named(KeyName::down, modifier);
    case 'C': return Key::named(KeyName::right, modifier);
    case 'D': return Key::named(KeyName::left, modifier);
    case 'H': return Key::named(KeyName::home, modifier);
    case 'F': return Key::named(KeyName::end, modifier);
    case 'P': return Key::function(1, modifier);
    case 'Q': return Key::function(2, modifier);
    case 'R': return Key::function(3, modifier);
    case 'S': return Key::function(4, modifier);
    case 'Z': return Key::named(KeyName::shift_tab);
    default: return Key::named(KeyName::no_use);
  }
}

// The key of ESC [ n ; m ~.
Key of_tilde(int number, Modifier modifier) {
  switch (number) {
    case 1:
    case 7: return Key::named(KeyName::home, modifier);
    case 4:
    case 8: return Key::named(KeyName::end, modifier);
    case 2: return Key::named(KeyName::insert, modifier);
    case 3: return Key::named(KeyName::del, modifier);
    case 5: return Key::named(KeyName::page_up, modifier);
    case 6: return Key::named(KeyName::page_down, modifier);
    default: break;
  }
  if (number >= 11 && number <= 15) return Key::function(number - 10, modifier);
  if (number >= 17 && number <= 21) return Key::function(number - 11, modifier);
  if (number == 23 || number == 24) return Key::function(number - 12, modifier);
  return Key::named(KeyName::no_use);
}

// The keypad in application mode: ESC O M is Enter, ESC O j to y the
// keypad's * + , - . / and digits.
std::optional<Key> of_keypad(std::uint8_t letter) {
  if (letter == 'M') return Key::of_byte(13);
  if (letter >= 'j' && letter <= 'y') {
    return Key::of_byte(static_cast<std::uint8_t>("*+,-./0123456789"[letter - 'j']));
  }
  return std::nullopt;
}

// What the bytes from `at` on hold as UTF-8 (at most one character's
// worth is looked at).
Utf8Character utf8_at(const std::deque<std::uint8_t>& bytes, std::size_t at) {
  char start[4];
  std::size_t size = std::min<std::size_t>(4, bytes.size() - at);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), size, start);
  return decode_utf8(std::string_view(start, size));
}

// The key of the UTF-8 character of `length` bytes at `at`.
Key of_character(const std::deque<std::uint8_t>& bytes, std::size_t at, std::size_t length) {
  char character[4];
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, character);
  std::optional<std::uint8_t> byte = cp437_byte(std::string_view(character, length));
  if (!byte || *byte < 0x20 || *byte == 0x7F) return Key::named(KeyName::no_use);
  return Key::of_byte(*byte);
}

Key with_alt(Key key) {
  if (key.name == KeyName::no_use) return key;
  key.modifier = Modifier::alt;
  return key;
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) { bytes_.push_back(byte); }

Key KeyDecoder::take(std::size_t count, Key key) {
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
  settled_ -= std::min(settled_, count);
  return key;
}

std::optional<Key> KeyDecoder::next(bool flush_escape) {
  if (bytes_.empty()) return std::nullopt;
  if (flush_escape) settled_ = bytes_.size();
  // Once the front byte has outlived the wait, nothing waits for more.
  const bool flush = settled_ > 0;
  const std::uint8_t front = bytes_.front();
  if (front >= 0x80) {
    Utf8Character run = utf8_at(bytes_, 0);
    if (run.outcome == Utf8Outcome::character) {
      return take(run.length, of_character(bytes_, 0, run.length));
    }
    if (run.outcome == Utf8Outcome::incomplete && !flush) return std::nullopt;
    return take(1, Key::of_byte(front));
  }
  if (front != escape) return take(1, of_plain_byte(front));
  if (bytes_.size() == 1) {
    if (!flush) return std::nullopt;
    return take(1, Key::of_byte(escape));
  }
  std::uint8_t second = bytes_[1];
  if (second == '[' || second == 'O') return next_sequence(flush);
  if (second == escape) {
    // ESC ESC [ ... and ESC ESC O ...: a sequence with Alt (rxvt, screen).
    if (bytes_.size() == 2) {
      if (!flush) return std::nullopt;
      return take(1, Key::of_byte(escape));
    }
    if (bytes_[2] == '[' || bytes_[2] == 'O') {
      bytes_.pop_front();
      std::optional<Key> key = next_sequence(flush);
      if (!key) {
        bytes_.push_front(escape);
        return std::nullopt;
      }
      if (settled_ > 0) --settled_;  // the ESC taken off in front
      return with_alt(*key);
    }
    return take(1, Key::of_byte(escape));
  }
  if (printable(second)) {
    Key key{KeyName::alt_key, second, 0, Modifier::alt};
    return take(2, key);
  }
  if (second >= 0x80) {
    // Alt with a UTF-8 character: with its code page byte, like Alt with
    // a printable byte; with a character of no use, a key of no use.
    Utf8Character run = utf8_at(bytes_, 1);
    if (run.outcome == Utf8Outcome::incomplete && !flush) return std::nullopt;
    if (run.outcome == Utf8Outcome::character) {
      Key key = of_character(bytes_, 1, run.length);
      if (key.name == KeyName::byte) key = Key{KeyName::alt_key, key.byte, 0, Modifier::alt};
      return take(1 + run.length, key);
    }
    // Otherwise Esc, then the bytes on their own, as below.
  }
  // Alt with Enter, Tab or Backspace: the terminal sends ESC and the key's
  // byte together. A key with no use, not Esc followed by the key, which
  // would wipe the line.
  if (second == 8 || second == 9 || second == 10 || second == 13 || second == 127) {
    Key key{KeyName::alt_key, second, 0, Modifier::alt};
    return take(2, key);
  }
  // ESC before another control byte: Esc, then that byte as its own key.
  return take(1, Key::of_byte(escape));
}

// Bytes start with ESC [ or ESC O.
std::optional<Key> KeyDecoder::next_sequence(bool flush_escape) {
  const bool ss3 = bytes_[1] == 'O';
  std::size_t at = 2;
  // The Linux console's F1 to F5: ESC [ [ A to E.
  if (!ss3 && at < bytes_.size() && bytes_[at] == '[') {
    if (at + 1 >= bytes_.size()) {
      if (!flush_escape) return std::nullopt;
      return take(bytes_.size(), Key::named(KeyName::no_use));
    }
    std::uint8_t letter = bytes_[at + 1];
    if (letter >= 'A' && letter <= 'E') return take(at + 2, Key::function(letter - 'A' + 1));
    return take(at + 2, Key::named(KeyName::no_use));
  }
  std::string parameters;
  bool intermediate = false;
  for (; at < bytes_.size(); ++at) {
    std::uint8_t byte = bytes_[at];
    if (parameter_byte(byte) && !intermediate) {
      parameters += static_cast<char>(byte);
    } else if (intermediate_byte(byte)) {
      intermediate = true;
    } else {
      break;
    }
  }
  if (at == bytes_.size()) {
    if (at < longest_sequence && !flush_escape) return std::nullopt;
    // ESC O alone is Alt-O; anything else cut short is of no use.
    if (ss3 && at == 2) return take(2, Key{KeyName::alt_key, 'O', 0, Modifier::alt});
    return take(at, Key::named(KeyName::no_use));
  }
  std::uint8_t last = bytes_[at];
  if (!final_byte(last)) {
    // A control byte inside the sequence: the sequence was broken off there.
    return take(at, Key::named(KeyName::no_use));
  }
  std::size_t length = at + 1;
  std::vector<int> numbers = numbers_of(parameters);
  if (intermediate || numbers.empty()) return take(length, Key::named(KeyName::no_use));
  if (ss3) {
    if (auto keypad = of_keypad(last); keypad && parameters.empty()) return take(length, *keypad);
    // Old forms put the modifier alone: ESC O 5 P.
    return take(length, of_letter(last, modifier_of(numbers.back())));
  }
  Modifier modifier = numbers.size() > 1 ? modifier_of(numbers[1]) : Modifier::none;
  if (last == '~') return take(length, of_tilde(numbers[0], modifier));
  if (last == 'Z' && numbers.size() == 1 && numbers[0] == 0) {
    return take(length, Key::named(KeyName::shift_tab));
  }
  if (last == 'Z') return take(length, Key::named(KeyName::no_use));
  // Letter forms carry 1 (or nothing) as their first number.
  if (numbers[0] > 1) return take(length, Key::named(KeyName::no_use));
  return take(length, of_letter(last, modifier));
}

}  // namespace tarnivello::platform
