/*
 * Checks the two host-text forms, the board form and the UTF-8 length function against bytes
 * chosen at the edges of their rules. The table tests compare each result with an expected string
 * written out in full. The sweep over short texts has no expected strings: it passes each result
 * to a separate scanner that looks for control codes, so it also covers inputs no table names. The
 * tests share no state and can run in any order.
 */
#include "services/shown_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "testing/control_codes.hpp"

namespace tarnivello {
namespace {

using namespace std::string_literals;

// One row of a table test: `what` labels a failure through SCOPED_TRACE. The bytes are a
// std::string, not a char pointer, so that a row written with the s suffix can hold a NUL; without
// the suffix the text would end before it.
struct ShownCase {
  const char* what;
  std::string bytes;
  std::string shown;
};

TEST(HostText, KeepsUtf8AndEscapesEveryOtherByteAndEveryControlCode) {
  // Some literals are split, as in "\xc3\x9c" "ber", because a hex escape takes in all the hex
  // digits that follow it: joined, the b and e would become part of the number.
  const ShownCase cases[] = {
      {"plain text", "/srv/board/QUOTES.BBS", "/srv/board/QUOTES.BBS"},
      {"a UTF-8 name", "/srv/\xc3\x9c" "ber", "/srv/Über"},  // U+00DC holds the byte 9C
      {"characters of three and four bytes", "\xe2\x80\x94\xf0\x9f\x98\x80", "—😀"},
      {"a no-break space, the first character after C1", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"C0 bytes and DEL", "a\x1b[2Jb\nc\x7f\x00"s, "a\\x1b[2Jb\\x0ac\\x7f\\x00"},
      {"C1 bytes, raw", "a\x9b" "31mb\x9d" "0;t\x9c", "a\\x9b31mb\\x9d0;t\\x9c"},
      {"C1 codes as UTF-8", "\xc2\x9b" "31m\xc2\x9d" "52;c;x\xc2\x9c",
       "\\xc2\\x9b31m\\xc2\\x9d52;c;x\\xc2\\x9c"},
      {"the first and last C1 code", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"a stray continuation byte", "a\x80" "b", "a\\x80b"},
      {"a lead byte without its continuation", "a\xc3" "b\xe2\x80", "a\\xc3b\\xe2\\x80"},
      {"overlong forms", "\xc0\x9b\xc1\xbf\xe0\x80\x9b", "\\xc0\\x9b\\xc1\\xbf\\xe0\\x80\\x9b"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf5\xff", "\\xf4\\x90\\x80\\x80\\xf5\\xff"},
      {"code page 437 bytes are no UTF-8", "Caf\x82", "Caf\\x82"},
      {"backslashes and quotes stand as they are", "C:\\\"x\"", "C:\\\"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(one_line_text(c.bytes), c.shown);
  }
}

// The UTF-8 of a code point below U+10000, made here on its own.
std::string utf8_of(char32_t code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  if (code < 0x800) {
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  }
  // For example, U+202E gives E2 80 AE: 2 goes into the lead byte, 0 into the middle byte and 2E
  // into the last.
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

// The format controls, which reorder or hide what a terminal shows, are
// written as \u{XXXX} in both host forms; the characters beside each
// range are not.
TEST(HostText, EscapesTheFormatControlsAndNothingBesideThem) {
  // The pairs sit on both sides of each range's ends, so a bound moved by one fails here: U+200A
  // and U+2010 stay, U+200B and U+200F are escaped.
  const std::pair<char32_t, bool> codes[] = {
      {0x061B, false}, {0x061C, true},  {0x061D, false},  // the Arabic letter mark
      {0x200A, false}, {0x200B, true},  {0x200D, true},  {0x200E, true},  {0x200F, true},
      {0x2010, false}, {0x2027, false}, {0x2028, true},  {0x2029, true},  {0x202A, true},
      {0x202E, true},  {0x202F, false}, {0x2065, false}, {0x2066, true},  {0x2069, true},
      {0x206A, false}, {0xFEFE, false}, {0xFEFF, true},  {0xFF00, false}, {0x00A0, false},
  };
  for (const auto& [code, escaped] : codes) {
    char hex[8];
    // Padded to four capital digits, as the escape is written: U+061C gives 061C. Codes below
    // U+10000 fit the buffer with their closing NUL.
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(code));
    SCOPED_TRACE(hex);
    const std::string character = utf8_of(code);
    const std::string shown = escaped ? "\\u{" + std::string(hex) + "}" : character;
    EXPECT_EQ(one_line_text("a" + character + "b"), "a" + shown + "b");
    EXPECT_EQ(printable_text(character), "\"" + shown + "\"");
  }
  // A reordered command, as a name might hold it, reads in its order.
  EXPECT_EQ(one_line_text("rm -rf /srv/\xe2\x80\xae/x\xe2\x81\xa6y\xe2\x81\xa9\xef\xbb\xbf"),
            "rm -rf /srv/\\u{202E}/x\\u{2066}y\\u{2069}\\u{FEFF}");
}

TEST(HostText, AsAValueItStandsInQuotes) {
  // Unlike in the one-line form, LF is \n here rather than \x0a, and a backslash is doubled so
  // that it can't be taken for the start of an escape.
  const ShownCase cases[] = {
      {"empty", "", "\"\""},
      {"a UTF-8 name", "\xc3\x9c", "\"Ü\""},
      {"the usual controls by name", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {"other controls and C1 codes", "\x1b\x9b\xc2\x9d", "\"\\x1b\\x9b\\xc2\\x9d\""},
      {"the quote and the backslash", "C:\\\"", "\"C:\\\\\\\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printable_text(c.bytes), c.shown);
  }
}

TEST(BoardText, DrawsCodePage437AndEscapesTheControlBytes) {
  // Board bytes are drawn one at a time and never joined into UTF-8 characters: C3 A9 comes out as
  // two glyphs, and 9B, a C1 code in host text, is a cent sign.
  const ShownCase cases[] = {
      {"plain text", "Here is your quote", "\"Here is your quote\""},
      {"code page 437 letters and boxes", "Caf\x82 \xcd\xb8\xb3", "\"Café ═╕│\""},
      {"UTF-8 as a caller sees it", "Caf\xc3\xa9 \xe2\x80\x94 d\xc3\xad" "a",
       "\"Caf├⌐ ΓÇö d├¡a\""},
      {"the bytes of C1 codes are letters here", "\x9b\x9d\xc2\x9b", "\"¢¥┬¢\""},
      {"controls escaped, not drawn as pictures", "\x01\x1b[2J\x07\x7f\x00"s,
       "\"\\x01\\x1b[2J\\x07\\x7f\\x00\""},
      {"the usual controls by name", "a\r\nb\t", "\"a\\r\\nb\\t\""},
      {"the quote and the backslash", "\"\\", "\"\\\"\\\\\""},
      {"byte 255 is a blank", "a\xff", "\"a \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(board_text(c.bytes), c.shown);
  }
}

// Every text of one and two bytes, and each byte before a C1 code's second
// byte: whatever the bytes, no form lets a control code through.
TEST(ShownText, NoFormCarriesAControlCode) {
  // A failed ASSERT leaves just this lambda, so the loops below go on to the next text. The
  // position is dereferenced only when a code was found.
  auto check = [](const std::string& bytes) {
    for (const std::string& shown :
         {one_line_text(bytes), printable_text(bytes), board_text(bytes)}) {
      auto at = testing::first_control_code(shown);
      ASSERT_FALSE(at) << "shown as " << shown << ", at " << *at;
    }
  };
  // The counters are int because an 8-bit one would wrap before reaching 256 and the loop would
  // not end.
  for (int first = 0; first < 256; ++first) {
    check(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 256; ++second) {
      // Braces make a string of these two characters; the parentheses above mean a count and a
      // character.
      check(std::string{static_cast<char>(first), static_cast<char>(second)});
    }
    // With E2 first, the broken lead byte must be escaped alone, so that C2 9B after it is still
    // seen as a C1 code.
    check(std::string{static_cast<char>(first), '\xc2', '\x9b'});
  }
  // The three-byte forms around the format controls.
  for (int lead : {0xe2, 0xef}) {
    for (int second = 0x80; second < 0xc0; ++second) {
      for (int third = 0x80; third < 0xc0; ++third) {
        check(std::string{static_cast<char>(lead), static_cast<char>(second),
                          static_cast<char>(third)});
      }
    }
  }
}

TEST(Utf8CharacterLength, TellsWellFormedCharactersOnly) {
  struct Case {
    std::string bytes;
    std::size_t length;
  };
  // Most rows pair a limit with its neighbour: ED 9F BF is the last character before the
  // surrogates and ED A0 80 the first surrogate; F4 8F BF BF is U+10FFFF and F4 90 80 80 lies just
  // above it. The last row shows that bytes after the first character don't count.
  const Case cases[] = {
      {"", 0},         {"a", 1},        {"\x7f", 1},     {"\xc2\x80", 2},     {"\xdf\xbf", 2},
      {"\xc1\xbf", 0}, {"\xc3", 0},     {"\xc3z", 0},    {"\xe0\xa0\x80", 3}, {"\xe0\x9f\xbf", 0},
      {"\xed\x9f\xbf", 3}, {"\xed\xa0\x80", 0}, {"\xef\xbf\xbf", 3}, {"\xf0\x90\x80\x80", 4},
      {"\xf0\x8f\xbf\xbf", 0}, {"\xf4\x8f\xbf\xbf", 4}, {"\xf4\x90\x80\x80", 0}, {"\xf8", 0},
      {"\x80", 0},     {"\xc3\xa9tail", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_character_length(c.bytes), c.length) << printable_text(c.bytes);
  }
}

}  // namespace
}  // namespace tarnivello
