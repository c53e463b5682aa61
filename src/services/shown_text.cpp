#include "services/shown_text.hpp"

#include <cstdint>

#include "platform/host/cp437_glyphs.hpp"

namespace tarnivello {

namespace {

void append_hex_escape(std::string& text, std::uint8_t byte) {
  static constexpr char hex[] = "0123456789abcdef";
  text += "\\x";
  text += hex[byte >> 4];
  text += hex[byte & 15];
}

bool control_byte(std::uint8_t byte) { return byte < 32 || byte == 127; }

// A control byte or a character of a quoted value that needs its escape;
// false for anything else.
bool appended_escape(std::string& text, std::uint8_t byte, bool quoted) {
  if (quoted) {
    switch (byte) {
      case '"': text += "\\\""; return true;
      case '\\': text += "\\\\"; return true;
      case '\n': text += "\\n"; return true;
      case '\r': text += "\\r"; return true;
      case '\t': text += "\\t"; return true;
      default: break;
    }
  }
  if (!control_byte(byte)) return false;
  append_hex_escape(text, byte);
  return true;
}

// The host-text form, the one rule for every message of this host.
std::string host_text(std::string_view bytes, bool quoted) {
  std::string text;
  text.reserve(bytes.size() + (quoted ? 2 : 0));
  if (quoted) text += '"';
  for (std::size_t at = 0; at < bytes.size();) {
    auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (appended_escape(text, byte, quoted)) {
      ++at;
      continue;
    }
    std::size_t length = utf8_character_length(bytes.substr(at));
    // A C1 code in UTF-8, C2 80 to C2 9F, acts as the raw byte does on
    // terminals that take C1 codes: both of its bytes are escaped.
    bool c1 = length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(bytes[at + 1]) < 0xA0;
    if (length == 0 || c1) {
      std::size_t escaped = c1 ? 2 : 1;
      for (std::size_t i = 0; i < escaped; ++i) {
        append_hex_escape(text, static_cast<std::uint8_t>(bytes[at + i]));
      }
      at += escaped;
      continue;
    }
    text.append(bytes.substr(at, length));
    at += length;
  }
  if (quoted) text += '"';
  return text;
}

}  // namespace

std::size_t utf8_character_length(std::string_view bytes) noexcept {
  if (bytes.empty()) return 0;
  auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the second byte, which rules out overlong forms,
  // surrogates and code points above U+10FFFF; later ones are 80 to BF.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < low || byte > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

std::string one_line_text(std::string_view bytes) { return host_text(bytes, false); }

std::string printable_text(std::string_view bytes) { return host_text(bytes, true); }

std::string board_text(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (!appended_escape(text, byte, true)) text += platform::cp437_glyphs[byte];
  }
  return text + '"';
}

}  // namespace tarnivello
