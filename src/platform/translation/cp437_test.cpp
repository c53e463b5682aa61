#include "platform/translation/cp437.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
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

// The UTF-8 of a code point, made here on its own.
std::string utf8_of(char32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

// The reference table of testdata/cp437_reference.txt, one code point a
// byte: every byte exactly once.
std::array<char32_t, 256> reference_table() {
  std::array<char32_t, 256> table{};
  std::array<bool, 256> seen{};
  std::ifstream in(TARNIVELLO_TRANSLATION_TESTDATA "/cp437_reference.txt");
  EXPECT_TRUE(in.good()) << "no reference table";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned byte = 0, code = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "0x%2X\t0x%4X\t#", &byte, &code), 2) << line;
    EXPECT_LT(byte, 256u) << line;
    if (byte >= 256) continue;
    EXPECT_FALSE(seen[byte]) << "a second row for " << line;
    seen[byte] = true;
    table[byte] = code;
    ++rows;
  }
  EXPECT_EQ(rows, 256);
  return table;
}

// Every byte's glyph against an independent reference, both ways, so that
// any glyph moved to another byte fails. The one departure: byte 255 (the
// no-break space of the public table) is drawn as the blank, and no
// character reads back as it; byte 0, a blank in the reference, reads
// back as the blank's own byte.
TEST(Cp437, EveryByteMatchesTheReferenceBothWays) {
  const std::array<char32_t, 256> reference = reference_table();
  for (int byte = 0; byte < 256; ++byte) {
    const auto code = static_cast<unsigned>(reference[static_cast<std::size_t>(byte)]);
    SCOPED_TRACE(testing::Message() << "byte " << byte << ", U+" << std::hex << code);
    const std::string character = utf8_of(reference[static_cast<std::size_t>(byte)]);
    if (byte == 255) {
      EXPECT_EQ(code, 0xA0u);
      EXPECT_EQ(cp437_glyph(255), " ");
      EXPECT_EQ(cp437_byte(character), std::nullopt);
      continue;
    }
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(byte)), character);
    EXPECT_EQ(cp437_byte(character), byte == 0 ? 32 : byte);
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
