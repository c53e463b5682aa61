/*
 * Checks the UTF-8 decoder, and the whole-text test built on it, against tables of byte strings.
 * The first table gives the exact outcome, code and length for the start of each string, and the
 * same bytes then go through utf8_character, whose length must be 0 unless the outcome is a
 * character. The second asks about whole texts, where a single byte that does not fit turns the
 * answer to false. The expectations do not end the loops, so one run reports every row that fails.
 */
#include "platform/host/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnivello::platform {
namespace {

using O = Utf8Outcome;

TEST(DecodeUtf8, TellsCharactersIllFormedBytesAndCharactersCutShort) {
  struct Case {
    // A std::string, not a C string, so that a row can hold a NUL byte as a character of length 1.
    std::string bytes;
    Utf8Outcome outcome;
    char32_t code;
    std::size_t length;
  };
  // Ill-formed wins over incomplete as soon as a byte present is out of range: E0 80 fails because
  // E0 wants A0 to BF next, though a third byte is missing too, while E0 A0 fits and is
  // incomplete. Only the start is judged, so C3 C3 A9 is ill-formed although a good character
  // begins at its second byte.
  const Case cases[] = {
      {"", O::incomplete, 0, 0},
      {"a", O::character, U'a', 1},
      {std::string(1, '\0'), O::character, 0, 1},
      {"\x7f", O::character, 0x7F, 1},
      // The ends of each length's range.
      {"\xc2\x80", O::character, 0x80, 2},
      {"\xdf\xbf", O::character, 0x7FF, 2},
      {"\xe0\xa0\x80", O::character, 0x800, 3},
      {"\xed\x9f\xbf", O::character, 0xD7FF, 3},
      {"\xee\x80\x80", O::character, 0xE000, 3},
      {"\xef\xbf\xbf", O::character, 0xFFFF, 3},
      {"\xf0\x90\x80\x80", O::character, 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", O::character, 0x10FFFF, 4},
      {"\xc3\xa9tail", O::character, 0xE9, 2},
      // Overlong forms, surrogates, past U+10FFFF: ill-formed at once,
      // whatever follows.
      {"\xc0\x80", O::ill_formed, 0, 0},
      {"\xc1\xbf", O::ill_formed, 0, 0},
      {"\xe0\x80\x80", O::ill_formed, 0, 0},
      {"\xe0\x9f\xbf", O::ill_formed, 0, 0},
      {"\xe0\x80", O::ill_formed, 0, 0},
      {"\xed\xa0\x80", O::ill_formed, 0, 0},
      {"\xed\xbf\xbf", O::ill_formed, 0, 0},
      {"\xed\xa0", O::ill_formed, 0, 0},
      {"\xf0\x8f\xbf\xbf", O::ill_formed, 0, 0},
      {"\xf4\x90\x80\x80", O::ill_formed, 0, 0},
      {"\xf5\x80\x80\x80", O::ill_formed, 0, 0},
      {"\xf8\x88\x80\x80\x80", O::ill_formed, 0, 0},
      {"\xff", O::ill_formed, 0, 0},
      // A continuation byte alone, or a lead followed by no continuation.
      {"\x80", O::ill_formed, 0, 0},
      {"\xbf", O::ill_formed, 0, 0},
      {"\xc3z", O::ill_formed, 0, 0},
      {"\xe2\x82z", O::ill_formed, 0, 0},
      {"\xf0\x9f\x98z", O::ill_formed, 0, 0},
      {"\xc3\xc3\xa9", O::ill_formed, 0, 0},
      // Every byte there is fits: the rest may still come.
      {"\xc3", O::incomplete, 0, 0},
      {"\xe0", O::incomplete, 0, 0},
      {"\xe0\xa0", O::incomplete, 0, 0},
      {"\xed\x9f", O::incomplete, 0, 0},
      {"\xf0\x9f", O::incomplete, 0, 0},
      {"\xf0\x9f\x98", O::incomplete, 0, 0},
      {"\xf4\x8f\xbf", O::incomplete, 0, 0},
  };
  for (const Case& c : cases) {
    Utf8Character got = decode_utf8(c.bytes);
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.length, c.length);
    // utf8_character tells characters only.
    EXPECT_EQ(utf8_character(c.bytes).length, c.outcome == O::character ? c.length : 0);
  }
}

TEST(HoldsUtf8, WellFormedThroughoutWithACharacterBeyondAscii) {
  struct Case {
    const char* what;
    std::string bytes;
    bool holds;
  };
  // The literal after \x9f is split because a hex escape takes every hex digit that follows, and
  // the "e" would join it. In the box pair row C4 B3 passes as one character of two bytes, and the
  // lone 82 at the end is what makes the answer false.
  const Case cases[] = {
      {"ASCII only", "Hello caller", false},
      {"empty", "", false},
      {"UTF-8 letters", "Caf\xc3\xa9 f\xc3\xbcr G\xc3\xa4ste", true},
      {"a quotation mark", "it\xe2\x80\x99s", true},
      // Text that is partly code page 437 is taken as code page 437.
      {"UTF-8 beside code page 437 elsewhere", "Gr\xc3\xbc\xc3\x9f" "e \x82", false},
      {"a box pair that is a UTF-8 character", "\xc4\xb3 Caf\x82", false},
      {"code page 437 letters", "Caf\x82 f\x81r G\x84ste", false},
      {"a block gradient", "\xdb\xb2\xb1\xb0 Quote \xb0\xb1\xb2\xdb", false},
      {"a box line", "\xc9\xcd\xcd\xbb", false},
      {"a surrogate", "x\xed\xa0\x80y", false},
      {"an overlong form", "x\xe0\x80\x80y", false},
      {"an overlong NUL", "x\xc0\x80y", false},
      {"past U+10FFFF", "x\xf4\x90\x80\x80y", false},
      {"cut short at the end", "Caf\xc3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holds_utf8(c.bytes), c.holds) << c.what;
  }
}

}  // namespace
}  // namespace tarnivello::platform
