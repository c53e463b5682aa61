#pragma once
// The property every text shown to the operator keeps, for the tests and
// the fuzz targets: it is well-formed UTF-8 that holds no control code, no
// C0 byte, no DEL and no C1 code (U+0080 to U+009F), and no format control
// that reorders or hides text (U+061C, U+200B to U+200F, U+2028 to U+202E,
// U+2066 to U+2069, U+FEFF). Decoded here on its own, not by the code
// under test.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnivello::testing {

// Where the first thing a terminal could act on stands in the text (a
// control code, or a byte that is no part of well-formed UTF-8), or
// nothing when there is none. Text of several lines may end them in LF.
enum class LineEnds { none, lf };
inline std::optional<std::size_t> first_control_code(std::string_view text,
                                                     LineEnds line_ends = LineEnds::none) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return at;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      auto next = static_cast<std::uint8_t>(text[at + i]);
      if ((next & 0xC0) != 0x80) return at;
      point = point << 6 | (next & 0x3F);
    }
    constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return at;
    }
    bool line_end = point == '\n' && line_ends == LineEnds::lf;
    if ((point < 0x20 && !line_end) || (point >= 0x7F && point <= 0x9F)) return at;
    if (point == 0x061C || (point >= 0x200B && point <= 0x200F) ||
        (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) ||
        point == 0xFEFF) {
      return at;
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace tarnivello::testing
