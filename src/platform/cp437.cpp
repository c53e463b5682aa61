#include "platform/cp437.hpp"

#include <array>
#include <cstddef>

namespace tarnivello::platform {

namespace {

// Each string holds consecutive glyphs, one after the other in UTF-8.
constexpr std::string_view control_glyphs =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 0 to 31
constexpr std::string_view printable_glyphs =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂";  // 32 to 127
constexpr std::string_view high_glyphs =
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";  // 128 to 255

constexpr bool continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Splits the glyph strings into one view per byte; a wrong count of glyphs
// stops the build.
constexpr std::array<std::string_view, 256> build_table() {
  std::array<std::string_view, 256> table{};
  std::size_t next = 0;
  for (std::string_view glyphs : {control_glyphs, printable_glyphs, high_glyphs}) {
    std::size_t start = 0;
    while (start < glyphs.size()) {
      std::size_t end = start + 1;
      while (end < glyphs.size() && continuation_byte(glyphs[end])) ++end;
      if (next >= table.size()) throw "too many glyphs";
      table[next++] = glyphs.substr(start, end - start);
      start = end;
    }
  }
  if (next != table.size()) throw "too few glyphs";
  return table;
}

constexpr std::array<std::string_view, 256> glyph_table = build_table();

}  // namespace

std::string_view cp437_glyph(std::uint8_t byte) noexcept { return glyph_table[byte]; }

}  // namespace tarnivello::platform
