#pragma once
// One character of UTF-8, the host's own text, as it may stand: well-formed
// only (no stray continuation byte, no overlong form, no surrogate,
// nothing past U+10FFFF). A data type of the host, like the code page's
// glyphs: the terminal translation and the services both read UTF-8 so.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnivello::platform {

struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;  // in bytes; 0 when the bytes begin with no character
};

// The character at the start of the bytes.
constexpr Utf8Character utf8_character(std::string_view bytes) noexcept {
  if (bytes.empty()) return {};
  auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {lead, 1};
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
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (bytes.size() < length) return {};
  for (std::size_t at = 1; at < length; ++at) {
    auto next = static_cast<std::uint8_t>(bytes[at]);
    if (next < low || next > high) return {};
    code = (code << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code, length};
}

}  // namespace tarnivello::platform
