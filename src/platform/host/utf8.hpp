#pragma once
// One character of UTF-8, the host's own text, as it may stand: well-formed
// only (no stray continuation byte, no overlong form, no surrogate,
// nothing past U+10FFFF). A data type of the host, like the code page's
// glyphs: the terminal translation, the services and the checks all read
// UTF-8 by this one decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnivello::platform {

enum class Utf8Outcome {
  character,   // a whole character of `length` bytes
  ill_formed,  // the first byte begins no character
  incomplete,  // the bytes, all there are, begin a character that goes on
};

struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;  // in bytes; 0 unless a character
  Utf8Outcome outcome = Utf8Outcome::ill_formed;
};

// What the bytes begin with. Empty bytes are incomplete: they could begin
// anything.
constexpr Utf8Character decode_utf8(std::string_view bytes) noexcept {
  if (bytes.empty()) return {0, 0, Utf8Outcome::incomplete};
  auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {lead, 1, Utf8Outcome::character};
  std::size_t length = 0;
  char32_t code = 0;
  // The range of the second byte, which rules out overlong forms,
  // surrogates and code points above U+10FFFF; later ones are 80 to BF.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // shorter forms
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // shorter forms
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (at >= bytes.size()) return {0, 0, Utf8Outcome::incomplete};
    auto next = static_cast<std::uint8_t>(bytes[at]);
    if (next < low || next > high) return {};
    code = (code << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code, length, Utf8Outcome::character};
}

// The character at the start of the bytes; length 0 when they begin with
// none, a character cut short included.
constexpr Utf8Character utf8_character(std::string_view bytes) noexcept {
  Utf8Character character = decode_utf8(bytes);
  return character.outcome == Utf8Outcome::character ? character : Utf8Character{};
}

// Whether the bytes read as text written in UTF-8, which code page 437
// shows as other characters ("é" as "├⌐"): well-formed UTF-8 throughout,
// with a character of two or more bytes in it. Code page 437 text beyond
// ASCII hardly ever is as a whole: its accented letters stand alone, and
// where a box or block byte happens to begin a character ("─│" is C4 B3),
// a byte elsewhere in the text rarely goes on as UTF-8 ("Café" is 82).
constexpr bool holds_utf8(std::string_view bytes) noexcept {
  bool beyond_ascii = false;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = utf8_character(bytes.substr(at)).length;
    if (length == 0) return false;
    beyond_ascii = beyond_ascii || length > 1;
    at += length;
  }
  return beyond_ascii;
}

}  // namespace tarnivello::platform
