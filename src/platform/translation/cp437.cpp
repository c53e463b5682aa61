#include "platform/translation/cp437.hpp"

#include <algorithm>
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

struct Drawn {
  std::string_view glyph;
  std::uint8_t byte;
};

constexpr bool glyph_order(const Drawn& a, const Drawn& b) { return a.glyph < b.glyph; }

// Every byte but 0 and 255 under its glyph, sorted by glyph; a glyph drawn
// for two of them stops the build.
constexpr std::array<Drawn, 254> build_reverse_table() {
  std::array<Drawn, 254> table{};
  for (std::size_t byte = 1; byte < 255; ++byte) {
    table[byte - 1] = Drawn{glyph_table[byte], static_cast<std::uint8_t>(byte)};
  }
  std::sort(table.begin(), table.end(), glyph_order);
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (table[i - 1].glyph == table[i].glyph) throw "one glyph for two bytes";
  }
  return table;
}

constexpr std::array<Drawn, 254> reverse_table = build_reverse_table();

}  // namespace

std::string_view cp437_glyph(std::uint8_t byte) noexcept { return glyph_table[byte]; }

std::optional<std::uint8_t> cp437_byte(std::string_view character) noexcept {
  const Drawn* found = std::lower_bound(reverse_table.begin(), reverse_table.end(),
                                        Drawn{character, 0}, glyph_order);
  if (found == reverse_table.end() || found->glyph != character) return std::nullopt;
  return found->byte;
}

}  // namespace tarnivello::platform
