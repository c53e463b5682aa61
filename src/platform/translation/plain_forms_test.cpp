/*
 * Checks the plain forms from two sides: plain_form, which looks up one character, and to_cp437,
 * which turns a whole UTF-8 text into code page 437 bytes. The first three tests go from the
 * hand-written rows to a walk over the generated table and then back from the code page's own
 * bytes, so a wrong entry, a wrong search and a wrong sign each show up. The last two feed texts
 * through to_cp437 and compare either the bytes with the plain flag, or the first fault with its
 * place. Each test runs over constant data or the table and shares no state with the others.
 */
#include "platform/translation/plain_forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/host/utf8.hpp"
#include "platform/translation/cp437.hpp"
#include "platform/translation/plain_forms_table.hpp"

namespace tarnivello::platform {
namespace {

using namespace std::string_literals;

// Marks a row that expects no form, which differs from an empty text: ь and the combining marks
// have a form that writes nothing. The value can serve as a mark because no row expects the byte
// FF as its text.
constexpr std::uint8_t none = 0xFF;  // no entry at all

// A row that leaves out flags expects none to be set, since the flags are compared whole; it does
// not mean that they go unchecked.
struct Row {
  const char* kind;
  char32_t code;
  std::string text;  // code page 437 bytes
  std::uint8_t flags = 0;
};

// Rows of each kind of the table, with both ends of its ranges.
TEST(PlainForms, TableRowsByKind) {
  // Short names so that a row can join its flags: Α is C | G | V, a capital, a Greek letter and a
  // vowel for the upsilon that may follow it.
  const std::uint8_t T = PlainForm::typographic, C = PlainForm::capital, G = PlainForm::greek,
                     V = PlainForm::greek_vowel, U = PlainForm::greek_upsilon;
  // Where a text goes on after a hex escape with a letter that is also a hex digit, the literal is
  // split: "\xF8" "C" is two bytes, while "\xF8C" would be read as one escape too large for a
  // char. ῼ carries no capital flag because it is a title case letter, unlike Ω.
  const Row rows[] = {
      {"a letter with marks as its base letter", 0x00E3, "a"},     // ã
      {"a letter with marks as its base letter", 0x0142, "l", 0},  // ł, no decomposition
      {"a letter with marks as its base letter", 0x00D3, "O", C},  // Ó: the code page has ó only
      {"a letter with marks as its base letter", 0x00F8, "o"},     // ø
      {"a letter with marks as its base letter", 0x00D8, "O", C},  // Ø
      {"a letter with marks as its base letter", 0x0105, "a"},     // ą
      {"a letter with marks as its base letter", 0x017C, "z"},     // ż
      {"a letter with marks as its base letter", 0x1EF9, "y"},     // ỹ, a last of its block
      {"marks taken off until the code page has it", 0x01D6, "\x81"},     // ǖ: ü
      {"marks taken off until the code page has it", 0x01FA, "\x8F", C},  // Ǻ: Å
      {"a letter the code page has has none", 0x00E9, ""s + char(none)},  // é
      {"a letter the code page has has none", 0x00DF, ""s + char(none)},  // ß
      {"a ligature as its letters", 0xFB01, "fi"},
      {"a ligature as its letters", 0x0152, "OE", C},
      {"a ligature as its letters", 0x01C4, "DZ", C},  // Ǆ: D and Ž
      {"a compatibility form", 0x00B3, "3"},
      {"a compatibility form", 0x00BE, "3/4"},
      {"a compatibility form", 0x2122, "TM"},
      {"a compatibility form", 0x2103,
       "\xF8"
       "C"},                                        // ℃: the degree sign is the code page's
      {"a compatibility form", 0x2126, "\xEA", C},  // the ohm sign is the code page's Ω
      {"a compatibility form", 0x2460, "1"},        // ①
      {"a compatibility form, a range counting up", 0xFF21, "A", C},  // Ａ
      {"a compatibility form, a range counting up", 0xFF3A, "Z", C},  // Ｚ
      {"a compatibility form, a range counting up", 0xFF41, "a"},
      {"a compatibility form, a range counting up", 0xFF5A, "z"},
      {"a compatibility form, a range counting up", 0x1D400, "A", C},  // 𝐀
      {"a compatibility form, a range counting up", 0x1D419, "Z", C},
      {"a symbol's ASCII spelling", 0x00A9, "(C)"},
      {"a symbol's ASCII spelling", 0x00AE, "(R)"},
      {"a symbol's ASCII spelling", 0x20AC, "EUR"},
      {"a symbol's ASCII spelling", 0x00D7, "x"},
      {"a symbol's ASCII spelling", 0x00B4, "'"},
      {"a symbol's ASCII spelling", 0x2192, "->"},  // the code page's picture of byte 26
      {"a symbol's ASCII spelling", 0x2022, "*"},   // the picture of byte 7
      {"punctuation written plainly", 0x00A0, " ", T},
      {"punctuation written plainly", 0x00AD, "", T},
      {"punctuation written plainly", 0x2000, " ", T},
      {"punctuation written plainly", 0x200A, " ", T},
      {"punctuation written plainly", 0x2010, "-", T},
      {"punctuation written plainly", 0x2015, "-", T},
      {"punctuation written plainly", 0x2018, "'", T},
      {"punctuation written plainly", 0x201B, "'", T},
      {"punctuation written plainly", 0x201C, "\"", T},
      {"punctuation written plainly", 0x201F, "\"", T},
      {"punctuation written plainly", 0x2026, "...", T},
      {"punctuation written plainly", 0x202F, " ", T},
      {"punctuation written plainly", 0x2039, "<", T},
      {"punctuation written plainly", 0x203A, ">", T},
      {"punctuation written plainly", 0x2212, "-", T},
      {"punctuation written plainly", 0x3000, " ", T},
      {"Cyrillic by ICAO", 0x0410, "A", C},           // А
      {"Cyrillic by ICAO", 0x0427, "CH", C},          // Ч
      {"Cyrillic by ICAO", 0x0447, "ch"},             // ч
      {"Cyrillic by ICAO", 0x0429, "SHCH", C},        // Щ
      {"Cyrillic by ICAO", 0x042A, "IE", C},          // Ъ
      {"Cyrillic by ICAO", 0x044C, ""},               // ь
      {"Cyrillic by ICAO", 0x042F, "IA", C},          // Я
      {"Cyrillic by ICAO", 0x044F, "ia"},             // я
      {"Cyrillic by ICAO", 0x0401, "E", C},           // Ё, by its decomposition
      {"Cyrillic by ICAO", 0x0439, "i"},              // й
      {"Cyrillic by ICAO", 0x0404, "IE", C},          // Є
      {"Cyrillic by ICAO", 0x0457, "i"},              // ї
      {"Cyrillic by ICAO", 0x0491, "g"},              // ґ
      {"Cyrillic by ICAO", 0x045E, "u"},              // ў
      {"Greek by ELOT 743", 0x0391, "A", C | G | V},  // Α
      {"Greek by ELOT 743", 0x0398, "TH", C | G},     // Θ, a sign of the code page too
      {"Greek by ELOT 743", 0x03A9, "O", C | G},      // Ω, the last capital
      {"Greek by ELOT 743", 0x03B1, "a", G | V},      // α, a sign of the code page too
      {"Greek by ELOT 743", 0x03C7, "ch", G},         // χ
      {"Greek by ELOT 743", 0x03C8, "ps", G},         // ψ
      {"Greek by ELOT 743", 0x03C2, "s", G},          // ς
      {"Greek by ELOT 743", 0x03C9, "o", G},          // ω, the last small letter
      {"Greek by ELOT 743", 0x03AD, "e", G | V},      // έ
      {"Greek by ELOT 743", 0x03CD, "y", G | U},      // ύ
      {"Greek by ELOT 743", 0x03CB, "y", G},          // ϋ: with dialytika no diphthong
      {"Greek by ELOT 743", 0x1F00, "a", G | V},      // ἀ, polytonic
      {"Greek by ELOT 743", 0x1FFC, "O", G},  // ῼ: title case, the last of its block
      {"a combining mark is dropped", 0x0300, ""},
      {"a combining mark is dropped", 0x036F, ""},
      {"no form", 0x4E00, ""s + char(none)},   // CJK
      {"no form", 0x1F600, ""s + char(none)},  // an emoji
      {"no form", 0xAC00, ""s + char(none)},   // Hangul
      {"no form", 0x00A7, ""s + char(none)},   // §, the picture of byte 21
      {"no form", 0x266A, ""s + char(none)},   // ♪, the picture of byte 13
      {"no form", 0x200B, ""s + char(none)},   // zero width space to right-to-left mark
      {"no form", 0x200F, ""s + char(none)},
      {"no form", 0x202A, ""s + char(none)},  // the embeddings and overrides
      {"no form", 0x202E, ""s + char(none)},
      {"no form", 0xFE0F, ""s + char(none)},  // a variation selector
      {"no form", 0xFEFF, ""s + char(none)},
      {"no form", 0xFE8D, ""s + char(none)},  // an Arabic positional form
      {"no form", 0xE000, ""s + char(none)},  // private use
      {"no form", 0x0008, ""s + char(none)},  // a control character
      {"no form", 0x10FFFF, ""s + char(none)},
  };
  // The loop variable is a reference because each row owns a std::string.
  for (const Row& row : rows) {
    // Every row runs in this one test, so the trace gives the kind and the code of the row that
    // failed.
    SCOPED_TRACE(testing::Message() << row.kind << ": U+" << std::hex << std::uppercase
                                    << static_cast<unsigned>(row.code));
    std::optional<PlainForm> form = plain_form(row.code);
    // The mark is compared as a one-byte string, the same that ""s + char(none) builds in the
    // rows. An empty text does not match it and goes on to the checks of a form.
    if (row.text == std::string(1, char(none))) {
      EXPECT_FALSE(form.has_value());
      // There is no form to read here; the checks below would dereference an empty optional.
      continue;
    }
    // ASSERT leaves the test at once, where EXPECT would go on to dereference the empty optional.
    // The rows after a missing form are then not tried.
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->text(), row.text);
    // Equality rather than a test of single bits, so a flag too many fails as well as one too few.
    EXPECT_EQ(form->flags, row.flags);
  }
}

// The lookup over the whole table: both ends of every range are found as
// the table gives them, and a code between two ranges has no form.
TEST(PlainForms, EveryRangeOfTheTable) {
  namespace table = plain_forms_table;
  // Goes by index because the end of the body also needs the entry after this one.
  for (std::size_t i = 0; i < table::entry_count; ++i) {
    const table::Entry& entry = table::entries[i];
    SCOPED_TRACE(testing::Message()
                 << "U+" << std::hex << std::uppercase << static_cast<unsigned>(entry.first));
    // The forms lie in one shared text without a separator to rely on, so the length must be
    // given; an entry of length 0 makes an empty string, the form that writes nothing.
    const std::string text(table::text + entry.offset, entry.length);
    // The span counts the characters after the first, so the end is inclusive: U+FF21 with a span
    // of 25 ends at U+FF3A, and a single character has span 0.
    const char32_t first = entry.first, last = first + entry.span;
    std::string last_text = text;
    // 32 is the step flag. With it the one byte counts up along the range: "A" with a span of 25
    // ends as "Z", 65 + 25 = 90. Without it, both ends share the same text.
    if ((entry.flags & 32) != 0) last_text[0] = static_cast<char>(last_text[0] + entry.span);
    // For a span of 0 both pairs are the same character, which is then merely looked up twice.
    for (auto [code, expected] : {std::pair{first, text}, std::pair{last, last_text}}) {
      std::optional<PlainForm> form = plain_form(code);
      ASSERT_TRUE(form.has_value());
      EXPECT_EQ(form->text(), expected);
      // The step flag only says how the table stores a range, so a form must come back without it;
      // the other flags pass through unchanged.
      EXPECT_EQ(form->flags, entry.flags & ~32);
    }
    // The last entry has no successor to compare with.
    if (i + 1 < table::entry_count) {
      const char32_t next = table::entries[i + 1].first;
      // Holds the table to its order, sorted and without overlap, for each neighbouring pair. A
      // failure ends the test, since the gap below would make no sense.
      ASSERT_LT(last, next);
      // Ranges may touch: when the next one begins at last + 1, that code has a form of its own.
      // Otherwise the first code of the gap stands for the whole gap.
      if (next > last + 1) {
        EXPECT_FALSE(plain_form(last + 1).has_value());
      }
    }
  }
}

// The code page's own characters have no entry but the Greek letters,
// which a Greek word writes in Latin.
TEST(PlainForms, OnlyTheCodePagesGreekLettersHaveForms) {
  // Byte 255 is left out because it is the no-break space in code page 437, and U+00A0 has a blank
  // as its form.
  for (int byte = 128; byte < 255; ++byte) {
    std::string_view glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
    // The glyph is UTF-8, so it is decoded back to its code point before the lookup; this ties the
    // table to the same glyphs that cp437_glyph gives.
    char32_t code = utf8_character(glyph).code;
    std::optional<PlainForm> form = plain_form(code);
    SCOPED_TRACE(byte);
    // The Greek and Coptic block. Signs outside it, such as ß, are written as they are and so need
    // no form.
    if (code >= 0x0370 && code <= 0x03FF) {
      ASSERT_TRUE(form.has_value());
      EXPECT_TRUE(form->has(PlainForm::greek));
      // The way back must reach the byte it came from: π is byte E3, and its form carries E3 as
      // the sign used when the letter stands alone.
      EXPECT_EQ(form->sign, byte);
    } else {
      EXPECT_FALSE(form.has_value());
    }
  }
}

// The last two fields have defaults for the common case, a text that needed plain forms and was
// allowed them. In these cases plain is false where only punctuation or blanks were rewritten, and
// in exact mode.
struct Conversion {
  const char* what;
  std::string utf8;
  std::string cp437;
  bool plain = true;
  Characters characters = Characters::plain_forms;
};

// Covers what a lookup of single characters cannot show, the rules that depend on neighbours. Щ
// alone or before a small letter gives Shch, but SHCH at the end of a word in capitals. Upsilon is
// u after a vowel and y at the start of a word: tou, yios.
TEST(PlainForms, Text) {
  const Characters exact = Characters::exact;
  // In the Greek cases, alone means without a Greek neighbour: μ before the Latin m is still the
  // sign E6, while β has no sign and becomes v. A soft hyphen writes nothing and does not part a
  // word, so π and Σ around one give pS and not two signs. A mark that cannot join what precedes
  // it is dropped, which leaves the two blanks in "x  Oe".
  const Conversion cases[] = {
      {"Portuguese", "N\xC3\xA3o h\xC3\xA1 p\xC3\xA3o, S\xC3\xA3o Jo\xC3\xA3o",
       "Nao h\xA0 pao, Sao Joao"},
      {"Polish, ó kept",
       "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84",
       "Zaz\xA2lc gesla jazn"},
      {"Russian, capitalised as the source",
       "\xD0\xA7\xD1\x82\xD0\xBE \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "Chto Moskva"},
      {"a capital beside capitals is capitals", "\xD0\xA7\xD0\xA2\xD0\x9E \xD0\xA9\xD0\x98",
       "CHTO SHCHI"},
      {"a capital at the end of a word in capitals", "\xD0\x9F\xD0\x9B\xD0\xAE\xD0\xA9!",
       "PLIUSHCH!"},
      {"a capital alone or before small letters",
       "\xD0\xA9 \xD0\xA9\xD0\xB8 \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "Shch Shchi Elka"},
      {"hard and soft signs",
       "\xD0\xBE\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBA\xD1\x82 \xD0\xBC\xD0\xB0\xD1\x82\xD1\x8C",
       "obieekt mat"},  // ICAO writes ъ ie
      {"a Greek word wholly in Latin",
       "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91",
       "Ellada ATHINA"},
      {"Greek signs of the code page inside a word", "\xCE\xB1\xCF\x80\xCF\x8C \xCE\xA3\xCE\xA4",
       "apo ST"},
      {"upsilon after a vowel",
       "\xCF\x84\xCE\xBF\xCF\x85 \xCE\x95\xCF\x85\xCF\x81\xCF\x8E\xCF\x80\xCE\xB7 "
       "\xCF\x85\xCE\xB9\xCF\x8C\xCF\x82",
       "tou Europi yios"},
      {"a Greek letter alone is the code page's sign", "\xCF\x80 = 3.14, 5 \xCE\xBCm, \xCE\xB2",
       "\xE3 = 3.14, 5 \xE6m, v"},
      {"ligatures and symbols",
       "\xEF\xAC\x81nal \xC5\x92uvre \xC5\x92UVRE \xC2\xA9 Foo\xE2\x84\xA2 5\xE2\x82\xAC",
       "final Oeuvre OEUVRE (C) FooTM 5EUR"},
      {"a mark after its letter is dropped", "na\xCC\x83o", "nao"},
      {"a mark after its letter makes the code page's letter",
       "Cafe\xCC\x81 U\xCC\x88"
       "ber",
       "Caf\x82 \x9A"
       "ber"},
      {"a second mark is dropped", "u\xCC\x88\xCC\x84 e\xCC\x81\xCC\x81", "\x81 \x82"},
      {"a mark after a blank or a form of two letters", "x \xCC\x81 \xC5\x92\xCC\x81", "x  Oe"},
      {"a Greek word in decomposed letters", "\xCE\xB1\xCC\x81\xCE\xBB\xCF\x86\xCE\xB1", "alfa"},
      {"a soft hyphen inside a Greek word", "\xCF\x80\xC2\xAD\xCE\xA3", "pS"},
      {"a soft sign before a capital", "\xD0\xA8\xD0\xAC\xD0\xAF", "SHIA"},
      {"overstrike: bold", "b\bbo\bol\bld\bd", "bold"},
      {"overstrike: underlined, either way round", "_\bu_\bn x\b_", "un x"},
      {"overstrike: struck more than twice", "x\bx\bx", "x"},
      {"overstrike of a letter the code page has", "_\b\xC3\xA9", "\x82"},
      {"punctuation alone is no plain form", "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\xA6",
       "\"Hi\" - ...", false},
      {"a tab stays a tab, a wide space a blank",
       "a\tb\xE2\x80\x83"
       "c",
       "a\tb c", false},
      {"exact: punctuation still plain", "\xE2\x80\x9CHi\xE2\x80\x9D", "\"Hi\"", false, exact},
      {"exact: the code page's Greek signs inside a word", "\xCE\xB1\xCF\x80", "\xE0\xE3", false,
       exact},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.what);
    Cp437Text text = to_cp437(c.utf8, c.characters);
    // Not an ASSERT, so the bytes and the flag are still compared and reported when a fault turns
    // up.
    EXPECT_FALSE(text.fault.has_value());
    EXPECT_EQ(text.bytes, c.cp437);
    EXPECT_EQ(text.plain, c.plain);
  }
}

// The column counts characters from 1, not bytes. The code is the character at fault, or the raw
// byte when the UTF-8 is invalid. The picture is the control byte whose picture the character is,
// and 0 for the other kinds.
struct Fault {
  const char* what;
  std::string utf8;
  TextFault::Kind kind;
  std::size_t column;
  char32_t code;
  Characters characters = Characters::plain_forms;
  std::uint8_t picture = 0;
};

// The first fault is the one reported: in "ok 日本" the two letters and the blank take columns 1 to
// 3, so 日 is at 4 and 本 is not mentioned. Several characters appear here only under exact, because
// plain forms would have rewritten them: an arrow becomes "->", and ã becomes a.
TEST(PlainForms, Faults) {
  using Kind = TextFault::Kind;
  const Characters exact = Characters::exact;
  // A backspace counts as a control unless it overstrikes: in "x\by" two different letters meet,
  // and the fault is the backspace in column 2. In "_\bx日" the underline is accepted, yet its
  // three characters all count, so 日 is in column 4.
  const Fault cases[] = {
      {"invalid UTF-8", "a\xE9", Kind::invalid_utf8, 2, 0xE9},
      {"CJK", "ok \xE6\x97\xA5\xE6\x9C\xAC", Kind::no_form, 4, 0x65E5},
      {"an emoji", "\xF0\x9F\x98\x80", Kind::no_form, 1, 0x1F600},
      {"a right-to-left override",
       "a\xE2\x80\xAE"
       "b",
       Kind::no_form, 2, 0x202E},
      {"a picture of a control byte without a form", "\xC2\xA7 5", Kind::control_picture, 1, 0xA7,
       Characters::plain_forms, 21},
      {"a backspace that draws nothing", "x\by", Kind::control, 2, 8},
      {"a backspace at the start", "\bx", Kind::control, 1, 8},
      {"ESC", "a\x1b[1m", Kind::control, 2, 0x1B},
      {"a C1 control", "\xC2\x9B", Kind::control, 1, 0x9B},
      {"columns count each character of an overstrike", "_\bx\xE6\x97\xA5", Kind::no_form, 4,
       0x65E5},
      {"exact: a letter with marks", "n\xC3\xA3o", Kind::no_form, 2, 0xE3, exact},
      {"exact: overstrike", "x\bx", Kind::control, 2, 8, exact},
      {"exact: a Greek word", "\xCE\x95\xCE\xBB", Kind::no_form, 1, 0x395, exact},
      {"exact: an arrow", "\xE2\x86\x92", Kind::control_picture, 1, 0x2192, exact, 26},
  };
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.what);
    Cp437Text text = to_cp437(c.utf8, c.characters);
    // The checks below read through the optional, so the test must stop here when there is no
    // fault.
    ASSERT_TRUE(text.fault.has_value());
    EXPECT_EQ(text.fault->kind, c.kind);
    EXPECT_EQ(text.fault->column, c.column);
    EXPECT_EQ(text.fault->code, c.code);
    EXPECT_EQ(text.fault->picture, c.picture);
  }
}

}  // namespace
}  // namespace tarnivello::platform
