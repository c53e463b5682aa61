#include "platform/translation/cp437.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnivello::platform {
namespace {

TEST(Cp437, MapsBytesToTheirGlyphs) {
  struct Case {
    int byte;
    std::string glyph;
  };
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
    for (char c : glyph) lead_bytes += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(lead_bytes, 1) << "byte " << byte;
  }
}

TEST(Cp437, EveryGlyphReadsBackAsItsByte) {
  for (int byte = 1; byte < 255; ++byte) {
    EXPECT_EQ(cp437_byte(cp437_glyph(static_cast<std::uint8_t>(byte))), byte) << "byte " << byte;
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  struct Case {
    std::string character;
    std::optional<std::uint8_t> byte;
  };
  const Case cases[] = {
      {" ", 32},          // the blank is byte 32's, not that of 0 or 255
      {"\xc2\xa0", {}},   // no-break space
      {"\xe2\x82\xac", {}},  // euro sign
      {"\xe2\x84\xa6", {}},  // ohm sign, not the omega of 234
      {"\xce\xbc", {}},     // Greek mu, not the micro sign of 230
      {"\xcc\x88", {}},     // a combining diaeresis
      {"\xf0\x9f\x98\x80", {}},  // an emoji
      {"", {}},
      {"ab", {}},
      {"\xc3", {}},  // the first byte of a glyph alone
      {"\xc3\xa9\xc3\xa9", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_byte(c.character), c.byte) << testing::PrintToString(c.character);
  }
}

}  // namespace
}  // namespace tarnivello::platform
