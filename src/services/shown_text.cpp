#include "services/shown_text.hpp"

#include <cstdint>

#include "platform/host/cp437_glyphs.hpp"
#include "platform/host/utf8.hpp"

namespace tarnivello {

namespace {

void append_hex_escape(std::string& text, std::uint8_t byte) {
  static constexpr char hex[] = "0123456789abcdef";
  text += "\\x";
  text += hex[byte >> 4];
  text += hex[byte & 15];
}

bool control_byte(std::uint8_t byte) { return byte < 32 || byte == 127; }

// The Unicode format controls that reorder or hide text on a terminal that
// follows them, so that what is shown reads otherwise than what is there:
// the bidi marks (U+061C, U+200E, U+200F), embeddings and overrides
// (U+202A to U+202E) and isolates (U+2066 to U+2069), the zero-width
// characters (U+200B to U+200D), the byte-order mark (U+FEFF) and the line
// and paragraph separators (U+2028, U+2029).
constexpr bool format_control(char32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
         code == 0xFEFF;
}

// A format control as \u{202E}, its code point in four hex digits (they
// all lie below U+10000).
void append_code_escape(std::string& text, char32_t code) {
  static constexpr char hex[] = "0123456789ABCDEF";
  text += "\\u{";
  for (int shift = 12; shift >= 0; shift -= 4) text += hex[(code >> shift) & 15];
  text += '}';
}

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
    const platform::Utf8Character character = platform::utf8_character(bytes.substr(at));
    const std::size_t length = character.length;
    if (length != 0 && format_control(character.code)) {
      append_code_escape(text, character.code);
      at += length;
      continue;
    }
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
  return platform::utf8_character(bytes).length;
}

std::string one_line_text(std::string_view bytes) { return host_text(bytes, false); }

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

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
