#pragma once
// Code page 437, the PC's character set: the glyph of each byte as UTF-8,
// the pictures of the control bytes 1 to 31 and 127 included, and bytes 0
// and 255 drawn as a blank. The one table of it: the terminal draws the
// screen with it, and the services show a board's bytes with it.
#include <array>
#include <cstddef>
#include <string_view>

namespace tarnivello::platform {

namespace cp437_table {

// Each string holds consecutive glyphs, one after the other in UTF-8.
inline constexpr std::string_view control_glyphs =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 0 to 31
inline constexpr std::string_view printable_glyphs =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂";  // 32 to 127
inline constexpr std::string_view high_glyphs =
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
constexpr std::array<std::string_view, 256> build() {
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

}  // namespace cp437_table

// The glyph of each byte, by its value.
inline constexpr std::array<std::string_view, 256> cp437_glyphs = cp437_table::build();

}  // namespace tarnivello::platform
