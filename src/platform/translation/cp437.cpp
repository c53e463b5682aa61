/*
 * Turns code page bytes into UTF-8 glyphs by indexing the glyph table, and characters back into
 * bytes by binary search in a copy sorted by glyph at compile time.
 */
#include "platform/translation/cp437.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/host/cp437_glyphs.hpp"

namespace tarnivello::platform {

namespace {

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
    table[byte - 1] = Drawn{cp437_glyphs[byte], static_cast<std::uint8_t>(byte)};
  }
  std::sort(table.begin(), table.end(), glyph_order);
  for (std::size_t i = 1; i < table.size(); ++i) {
    // Sorting has put equal glyphs side by side, so comparing neighbours is enough; a throw
    // reached in constant evaluation is a compile error.
    if (table[i - 1].glyph == table[i].glyph) throw "one glyph for two bytes";
  }
  return table;
}

constexpr std::array<Drawn, 254> reverse_table = build_reverse_table();

}  // namespace

std::string_view cp437_glyph(std::uint8_t byte) noexcept { return cp437_glyphs[byte]; }

std::optional<std::uint8_t> cp437_byte(std::string_view character) noexcept {
  // The 0 only fills the probe, since glyph_order ignores the byte.
  const Drawn* found = std::lower_bound(reverse_table.begin(), reverse_table.end(),
                                        Drawn{character, 0}, glyph_order);
  // The search stops at the first glyph not below the character, so "ab" lands on "b" and must be
  // compared again.
  if (found == reverse_table.end() || found->glyph != character) return std::nullopt;
  return found->byte;
}

}  // namespace tarnivello::platform
