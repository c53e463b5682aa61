/*
 * Checks the code page table in two ways: chosen bytes must give exact glyphs, and each of the 256
 * entries must hold one character.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnivello::platform {
namespace {

TEST(Cp437, MapsBytesToTheirGlyphs) {
  struct Case {
    int byte;
    std::string glyph;
  };
  // Includes both sides of the joins between the glyph strings, 31/32 and 127/128: the build
  // checks only the total count, so a glyph moved across a join would still compile.
  const Case cases[] = {
      {0, " "},   {1, "☺"},   {7, "•"},   {10, "◙"},  {13, "♪"},  {27, "←"},  {31, "▼"},
      {32, " "},  {65, "A"},  {126, "~"}, {127, "⌂"}, {128, "Ç"}, {158, "₧"}, {176, "░"},
      {179, "│"}, {184, "╕"}, {190, "╛"}, {196, "─"}, {205, "═"}, {212, "╘"}, {213, "╒"},
      {217, "┘"}, {219, "█"}, {224, "α"}, {254, "■"}, {255, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
  }
}

TEST(Cp437, EveryGlyphIsOneCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string_view glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    int lead_bytes = 0;
    // Counts bytes that are not UTF-8 continuations: "₧" is E2 82 A7 and counts once.
    for (char c : glyph) lead_bytes += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(lead_bytes, 1) << "byte " << byte;
  }
}

}  // namespace
}  // namespace tarnivello::platform
