/*
 * Feeds short UTF-8 sources to the list converter and compares the quotes, the form read, the
 * counts and the warnings that come back. Tables of Case rows go through expect_conversion, which
 * makes one conversion a row; the tests for exhaustive ranges, counts and the sink call
 * convert_list themselves. A Case joins rows unless told otherwise, so the ListConversion tests
 * cover one-line quotes, while kept() builds the rows that check line breaks, tabs, wrapping and
 * height. The last test takes its expected bytes from to_cp437 instead of a table, which holds the
 * converter's quick path to the same results as the plain forms' own converter.
 */
#include "platform/translation/list_conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/utf8.hpp"
#include "platform/translation/cp437.hpp"

namespace tarnivello::platform {
namespace {

using namespace std::string_literals;
using Quotes = std::vector<std::string>;

// An expected warning. Both positions count from 1, and the column counts characters of the source
// line, not bytes: in "\xC3\xA9\x80x" the stray 0x80 is the third byte but column 2.
struct Fault {
  std::uint64_t line;
  std::uint64_t column;
  std::string why;  // the warning without "; the quote is left out"
};

// One source and what must come of it. The tables fill it by position, so a new field belongs at
// the end, or every row that reaches past it changes meaning.
struct Case {
  const char* what;
  std::string source;
  // Expected bytes in code page 437, not UTF-8: é stands here as \x82.
  Quotes quotes;
  std::vector<Fault> faults = {};
  ListForm form = ListForm::found;
  // The form that the result must report. It is lines or fortune even where `form` asks for found,
  // because the converter settles that before it reads the first quote.
  ListForm read_as = ListForm::lines;
  Characters characters = Characters::plain_forms;
  std::size_t plain = 0;  // quotes with plain forms
  // The opposite of the default in ListOptions, which keeps rows; a case about rows has to say so,
  // as kept() does.
  ListRows rows = ListRows::joined;
};

// The options are filled by position: form, rows, characters, an empty encoding (so bad bytes are
// reported as invalid UTF-8) and at most 100 warnings a kind, far above what a table row expects.
// The trace puts the case's name into each failure.
void expect_conversion(const Case& c) {
  SCOPED_TRACE(c.what);
  ConvertedList list = convert_list(c.source, {c.form, c.rows, c.characters, "", 100});
  EXPECT_EQ(list.quotes, c.quotes);
  EXPECT_EQ(list.plain, c.plain);
  EXPECT_EQ(list.form, c.read_as);
  // Stops here when the counts differ, because the loop below indexes both vectors by the same
  // number. Only this function returns; the caller's loop goes on to the next case.
  ASSERT_EQ(list.left_out.size(), c.faults.size());
  for (std::size_t i = 0; i < c.faults.size(); ++i) {
    EXPECT_EQ(list.left_out[i].line, c.faults[i].line) << i;
    EXPECT_EQ(list.left_out[i].column, c.faults[i].column) << i;
    EXPECT_EQ(list.left_out[i].why, c.faults[i].why + "; the quote is left out") << i;
  }
}

// Blanks wait until a character follows them, which explains the sentence case: two leading blanks
// come while the quote is still empty and are dropped, the two inside are written, and the tab at
// the end is never followed. A blank line makes neither a quote nor a warning. In the percent case
// no line is "%" with only blanks after it, so the source stays one quote a line.
TEST(ListConversion, LinesEndsAndBlanks) {
  const Case cases[] = {
      {"LF ends", "One\nTwo\n", {"One", "Two"}},
      {"CR LF ends", "One\r\nTwo\r\n", {"One", "Two"}},
      {"mixed ends, the last line without one", "One\r\nTwo\nThree", {"One", "Two", "Three"}},
      {"a byte-order mark at the start dropped", "\xEF\xBB\xBFOne\r\n", {"One"}},
      {"blank lines left out", "One\n\n \t \r\n\nTwo\n", {"One", "Two"}},
      {"blanks at the ends dropped, those inside kept, a tab one blank",
       "  Sentence.  -- Author\t\n\tsay\t\tit \n", {"Sentence.  -- Author", "say  it"}},
      {"an empty source", "", {}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"line ends alone", "\r\n\n\r\n", {}},
      {"a percent sign that is not alone on its line", "50 %\n%%\n% x\n",
       {"50 %", "%%", "% x"}},
  };
  for (const Case& c : cases) expect_conversion(c);
}

// In joined fortune form a line end counts as a blank and any run of blanks collapses to one, so
// "Second", then "  quote  " gives "Second quote". After a fault the rest of that quote is skipped
// until the next separator begins a new one, which is why "fine" survives. The literal "b\x01"
// "ad" is split because a hex escape would otherwise swallow the letters after it.
TEST(ListConversion, FortuneForm) {
  const ListForm fortune = ListForm::fortune;
  const Case cases[] = {
      {"multi-line quotes joined with one blank",
       "A banker is a fellow\nwho lends you his umbrella.\n\t\t-- Mark Twain\n%\n"
       "Second\r\n  quote  \r\n%\r\n",
       {"A banker is a fellow who lends you his umbrella. -- Mark Twain", "Second quote"},
       {}, ListForm::found, fortune},
      {"a blank line inside a quote, runs of blanks one",
       "Soon.\n\nBuy   the\t \tnegatives.\n%\n", {"Soon. Buy the negatives."}, {},
       ListForm::found, fortune},
      {"blank quotes left out, the text after the last % a quote",
       "%\n%\n  \n%\nA\n%\n\n%\nB", {"A", "B"}, {}, ListForm::found, fortune},
      {"no-break spaces are blanks there too", "a\xC2\xA0 \xE2\x80\x83" "b\n%\n", {"a b"},
       {}, ListForm::found, fortune},
      {"asked for without any % line: the whole source one quote", "One\nTwo\n",
       {"One Two"}, {}, fortune, fortune},
      {"one quote a line asked for: % is a quote", "One\n%\nTwo\n", {"One", "%", "Two"}, {},
       ListForm::lines, ListForm::lines},
      {"a fault on a later line of a quote leaves out that quote alone",
       "ok\nb\x01" "ad\n%\nfine\n", {"fine"}, {{2, 2, "U+0001 (Ctrl-A) is a control character"}},
       ListForm::found, fortune},
  };
  for (const Case& c : cases) expect_conversion(c);
}

// Cases that expect a warning for a character such as € ask for Characters::exact, since with
// plain forms it would be written as EUR and the quote kept. Columns count characters: in "Price:
// é€" the two-byte é is column 8 and € column 9. The control case needs the s suffix, or the
// string would end at its NUL. In "c\r\r\n" the last CR belongs to the line end and only the one
// at column 2 is a fault.
TEST(ListConversion, Characters) {
  const Case cases[] = {
      {"characters of code page 437",
       "Caf\xC3\xA9 na\xC3\xAFve \xC2\xBD \xC2\xAB\xC3\xBC\xC2\xBB \xE2\x96\x91 \xCF\x80",
       {"Caf\x82 na\x8Bve \xAB \xAE\x81\xAF \xB0 \xE3"}},
      {"punctuation written the plain way",
       "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\x98it\xE2\x80\x99s\xE2\x80\x99 "
       "\xE2\x80\x94 so\xE2\x80\xA6 5\xE2\x80\xB2 \xE2\x80\xB9x\xE2\x80\xBA \xE2\x88\x92" "1",
       {"\"Quoted\" - 'it's' - so... 5' <x> -1"}},
      {"a no-break space a blank, a soft hyphen dropped", "a\xC2\xA0" "b co\xC2\xAD" "op",
       {"a b coop"}},
      {"a character without a form, columns in characters", "Price: \xC3\xA9\xE2\x82\xAC 5\nOK\n",
       {"OK"}, {{1, 9, "U+20AC (\xE2\x82\xAC) has no code page 437 form"}}, ListForm::found,
       ListForm::lines, Characters::exact},
      {"one warning a quote", "\xE2\x82\xAC and \xE2\x82\xAC\n", {},
       {{1, 1, "U+20AC (\xE2\x82\xAC) has no code page 437 form"}}, ListForm::found,
       ListForm::lines, Characters::exact},
      {"pictures of control bytes",
       "\xC2\xA7 1\n\xC2\xB6\n\xE2\x99\xAA\n\xE2\x97\x99\n\xE2\x86\x92\nx\xE2\x8C\x82\n", {},
       {{1, 1, "U+00A7 (\xC2\xA7) is in code page 437 only as the picture of control byte 21"},
        {2, 1, "U+00B6 (\xC2\xB6) is in code page 437 only as the picture of control byte 20"},
        {3, 1, "U+266A (\xE2\x99\xAA) is in code page 437 only as the picture of control byte 13"},
        {4, 1, "U+25D9 (\xE2\x97\x99) is in code page 437 only as the picture of control byte 10"},
        {5, 1, "U+2192 (\xE2\x86\x92) is in code page 437 only as the picture of control byte 26"},
        {6, 2,
         "U+2302 (\xE2\x8C\x82) is in code page 437 only as the picture of control byte 127"}},
       ListForm::found, ListForm::lines, Characters::exact},
      {"control characters", "_\b_\nnul\0\nesc\x1b[1m\n\x7f\n\xC2\x9B\n"s, {},
       {{1, 2, "U+0008 (Ctrl-H) is a control character"},
        {2, 4, "U+0000 (Ctrl-@) is a control character"},
        {3, 4, "U+001B (Ctrl-[) is a control character"},
        {4, 1, "U+007F is a control character"},
        {5, 1, "U+009B is a control character"}},
       ListForm::found, ListForm::lines, Characters::exact},
      {"byte 26", "end\x1Ahere\nnext\n", {"next"},
       {{1, 4, "U+001A (Ctrl-Z) would end the list there"}}},
      {"a CR that ends no line", "a\rb\nc\r\r\n", {},
       {{1, 2, "U+000D (Ctrl-M), a CR without its LF, is a control character"},
        {2, 2, "U+000D (Ctrl-M), a CR without its LF, is a control character"}}},
      // The source's last byte: no line end follows to take it for one.
      {"a CR that ends the source", "one\r\ntwo\r", {"one"},
       {{2, 4, "U+000D (Ctrl-M), a CR without its LF, is a control character"}}},
      {"a byte-order mark after the start", "One\n\xEF\xBB\xBFTwo\n", {"One"},
       {{2, 1, "U+FEFF has no code page 437 form"}}},
      {"characters that draw nothing or turn text are named, not shown",
       "a\xE2\x80\xAE" "b\n\xF3\xA0\x81\x81\n\xCC\x88\n", {},
       {{1, 2, "U+202E has no code page 437 form"},
        {2, 1, "U+E0041 has no code page 437 form"},
        {3, 1, "U+0308 has no code page 437 form"}},
       ListForm::found, ListForm::lines, Characters::exact},
  };
  for (const Case& c : cases) expect_conversion(c);
}

// The warning shows the byte where the bad sequence begins, not the one where it breaks off:
// "ab\xE2\x82" cut by the line end reports 0xE2 at column 3. The last case marks the upper bound:
// U+10FFFD decodes, so its fault is the missing form, and it is no noncharacter, so the warning
// may show it.
TEST(ListConversion, InvalidUtf8) {
  const Case cases[] = {
      {"Latin-1", "caf\xE9\n", {}, {{1, 4, "invalid UTF-8 (byte 0xE9)"}}},
      {"a continuation byte alone", "\xC3\xA9\x80x\n", {}, {{1, 2, "invalid UTF-8 (byte 0x80)"}}},
      {"an overlong form", "\xC0\xAF\n", {}, {{1, 1, "invalid UTF-8 (byte 0xC0)"}}},
      {"an overlong three-byte form", "\xE0\x80\xAF\n", {}, {{1, 1, "invalid UTF-8 (byte 0xE0)"}}},
      {"a surrogate", "\xED\xA0\x80\n", {}, {{1, 1, "invalid UTF-8 (byte 0xED)"}}},
      {"past U+10FFFF", "\xF4\x90\x80\x80\n", {}, {{1, 1, "invalid UTF-8 (byte 0xF4)"}}},
      {"cut short by the line end", "ab\xE2\x82\nnext\n", {"next"},
       {{1, 3, "invalid UTF-8 (byte 0xE2)"}}},
      {"cut short by the end of the source", "ab\xF0\x9F\x98", {},
       {{1, 3, "invalid UTF-8 (byte 0xF0)"}}},
      {"the largest character is valid UTF-8", "\xF4\x8F\xBF\xBD\n", {},
       {{1, 1, "U+10FFFD (\xF4\x8F\xBF\xBD) has no code page 437 form"}}},
  };
  for (const Case& c : cases) expect_conversion(c);
}

// The limit applies to the converted quote after blanks at its end are dropped, not to the bytes
// of the source.
TEST(ListConversion, LongestQuote) {
  const std::string longest(longest_quote, 'x');
  const std::string half(longest_quote / 2, 'x');
  std::string ellipses, dashes;
  // 32,766 / 3 + 1 is 10,923 ellipses; each becomes three dots, 32,769 bytes in all.
  for (std::size_t i = 0; i < longest_quote / 3 + 1; ++i) ellipses += "\xE2\x80\xA6";
  // Three bytes each in the source, 98,298 together, yet one byte each when written, so the quote
  // just fits.
  for (std::size_t i = 0; i < longest_quote; ++i) dashes += "\xE2\x80\x93";
  // The wording for joined rows; with rows kept the same excess is reported as too tall, in other
  // words.
  auto too_long = [](std::size_t size) {
    return "the quote is " + std::to_string(size) +
           " bytes long in code page 437, more than the 32766 a run reads as one line";
  };
  const Case cases[] = {
      {"the longest kept", longest + "\n", {longest}},
      {"one byte more left out", longest + "x\nnext\n", {"next"}, {{1, 1, too_long(32767)}}},
      {"blanks after it dropped first", longest + "     \n", {longest}},
      {"counted in code page 437 bytes: a dash is one", dashes + "\n",
       {std::string(longest_quote, '-')}},
      {"counted in code page 437 bytes: an ellipsis is three", ellipses + "\n", {},
       {{1, 1, too_long(32769)}}},
      {"fortune lines joined past it, told at the quote's first line",
       "%\n" + half + "\n" + half + "\n%\n", {}, {{2, 1, too_long(32767)}}, ListForm::found,
       ListForm::fortune},
  };
  for (const Case& c : cases) expect_conversion(c);
}

// A character that draws nothing or turns the text around it is named in
// a warning, never shown: the first and the last code of each such range.
TEST(ListConversion, UnseenCharactersAreNamedNotShown) {
  // Encodes codes from U+0080 up, with no branch for ASCII. Each branch writes the lead byte and
  // any middle bytes, and the return adds the last six bits: U+0300 gives 0xCC, then 0x80.
  auto utf8 = [](char32_t code) {
    std::string text;
    if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    return text + static_cast<char>(0x80 | (code & 0x3F));
  };
  struct Unseen {
    char32_t code;
    const char* name;
    bool dropped_as_a_mark = false;  // with plain forms the quote is kept without it
  };
  // The names are written out by hand, so that the expected text does not depend on the
  // converter's own hex digits. U+FFFE, U+1FFFF and U+10FFFF lie in no range of its table: they
  // are caught as noncharacters by their low 16 bits.
  const Unseen codes[] = {
      {0x0300, "U+0300", true}, {0x036F, "U+036F", true}, {0x061C, "U+061C"},
      {0x115F, "U+115F"},       {0x1160, "U+1160"},       {0x17B4, "U+17B4"},
      {0x17B5, "U+17B5"},       {0x180B, "U+180B"},       {0x180F, "U+180F"},
      {0x200B, "U+200B"},       {0x200F, "U+200F"},       {0x2028, "U+2028"},
      {0x202E, "U+202E"},       {0x2060, "U+2060"},       {0x206F, "U+206F"},
      {0x3164, "U+3164"},       {0xFDD0, "U+FDD0"},       {0xFDEF, "U+FDEF"},
      {0xFE00, "U+FE00"},       {0xFE0F, "U+FE0F"},       {0xFEFF, "U+FEFF"},
      {0xFFA0, "U+FFA0"},       {0xFFF0, "U+FFF0"},       {0xFFFB, "U+FFFB"},
      {0xFFFE, "U+FFFE"},       {0x1FFFF, "U+1FFFF"},     {0xE0000, "U+E0000"},
      {0xE0FFF, "U+E0FFF"},     {0x10FFFF, "U+10FFFF"},
  };
  for (Characters characters : {Characters::exact, Characters::plain_forms}) {
    for (const Unseen& unseen : codes) {
      SCOPED_TRACE(unseen.name);
      // The leading x makes the fault column 2, and keeps U+FEFF from standing at the start of the
      // source, where it would be dropped as a byte-order mark.
      ConvertedList list =
          convert_list("x" + utf8(unseen.code) + "b\n", ListForm::lines, characters);
      if (characters == Characters::plain_forms && unseen.dropped_as_a_mark) {
        EXPECT_EQ(list.quotes, Quotes{"xb"});
        continue;
      }
      EXPECT_EQ(list.quotes, Quotes{});
      // The checks below read the first warning, so the test ends here when there is none.
      ASSERT_EQ(list.left_out.size(), 1u);
      EXPECT_EQ(list.left_out[0].column, 2u);
      EXPECT_EQ(list.left_out[0].why,
                std::string(unseen.name) + " has no code page 437 form; the quote is left out");
    }
  }
}

// Every glyph of the code page, typed as UTF-8, is its byte; a picture of
// a control byte is left out, or written as its plain form where it has one
// (→ ->), but never as the control byte.
TEST(ListConversion, EveryGlyphOfTheTable) {
  for (Characters characters : {Characters::exact, Characters::plain_forms}) {
    // Stops before 255, the no-break space of the code page: it is written as an ordinary blank
    // and would not come back as its own byte.
    for (int byte = 1; byte < 255; ++byte) {
      if (byte == 32) continue;  // the blank, which the ends drop
      SCOPED_TRACE(testing::Message() << byte << (characters == Characters::exact ? " exact" : ""));
      std::string glyph(cp437_glyph(static_cast<std::uint8_t>(byte)));
      // The brackets keep the glyph away from the ends of the quote and, for byte 37, keep "%"
      // from standing alone on its line, which the found form would take for a separator.
      ConvertedList list = convert_list("<" + glyph + ">\n", ListForm::found, characters);
      // Bytes from 32 up, other than 127, stand for their glyph and must come back unchanged in
      // both modes. The rest are pictures of control bytes and take the two ways below.
      if (byte >= 32 && byte != 127) {
        EXPECT_EQ(list.quotes, Quotes{"<" + std::string(1, static_cast<char>(byte)) + ">"});
        EXPECT_TRUE(list.left_out.empty());
        continue;
      }
      // Looked up by the glyph's character, since the forms are kept by code and not by code page
      // byte. Without a form, the picture is left out in plain mode just as in exact mode.
      std::optional<PlainForm> plain = plain_form(utf8_character(glyph).code);
      if (characters == Characters::plain_forms && plain) {
        EXPECT_EQ(list.quotes, Quotes{"<" + std::string(plain->text()) + ">"});
        EXPECT_EQ(list.plain, 1u);
      } else {
        EXPECT_EQ(list.quotes, Quotes{});
        ASSERT_EQ(list.left_out.size(), 1u);
        EXPECT_EQ(list.left_out[0].column, 2u);
      }
    }
  }
}

}  // namespace
}  // namespace tarnivello::platform

namespace tarnivello::platform {
namespace {

// The row break as a std::string, so that + can join it to literals and to other strings in the
// expected quotes.
const std::string row = std::string(row_break);

// Builds a Case with rows kept and the form left to be found. The expected form defaults to
// fortune, so a source without a separator line must pass ListForm::lines. No quote with a plain
// form is expected, so a source that needs one does not fit here.
Case kept(const char* what, std::string source, Quotes quotes, std::vector<Fault> faults = {},
          ListForm read_as = ListForm::fortune) {
  return {what,     std::move(source), std::move(quotes), std::move(faults), ListForm::found,
          read_as,  Characters::plain_forms, 0, ListRows::kept};
}

// A tab's width depends on the column it starts in: after "ab" it adds 8 - 2 = 6 blanks, and two
// tabs at a row's start add 16. Row breaks wait for a row with content, so the two blank rows
// after "One" come out as three breaks before "Two", while those before "One" and after "Two"
// vanish.
TEST(ListConversionRows, AFortuneKeepsItsLinesAsRows) {
  const Case cases[] = {
      kept("verse and the author's line, a tab to the next multiple of eight",
           "Roses are red,\n  violets blue.\n\t\t-- Anon\n%\n",
           {"Roses are red," + row + "  violets blue." + row + std::string(16, ' ') + "-- Anon"}),
      kept("a tab after text reaches the next multiple of eight", "ab\tc\n%\n",
           {"ab      c"}),
      kept("blank rows inside kept, at the ends dropped, blanks at a row's end dropped",
           "\n \nOne  \n\n\nTwo\n \n%\n", {"One" + row + row + row + "Two"}),
      kept("the first row's indent kept, for ASCII art", "   /\\\n  /  \\\n%\n",
           {"   /\\" + row + "  /  \\"}),
      kept("a separator may have blanks after it", "A\n% \nB\n%\t\nC\n", {"A", "B", "C"}),
      kept("the line form drops blanks at a quote's start", "  Hello\tthere  \n",
           {"Hello   there"}, {}, ListForm::lines),
  };
  for (const Case& c : cases) expect_conversion(c);
}

// The search for a break also looks at the blank just after column 79, because that blank is
// dropped and the row still fits. With 70 a's, a blank, 7 b's and a blank, the break falls after
// 78 columns. Blanks of an indent do not count as a break: 4 of them leave room for 75 of the 90
// i's, and 15 go to the next row.
TEST(ListConversionRows, WideRowsWrapWithinTheScreen) {
  const std::string word8 = "abcdefg ";  // eight columns with its blank
  std::string eighty_eight;
  for (int i = 0; i < 11; ++i) eighty_eight += word8;  // 88 columns, ending in a blank
  const Case cases[] = {
      kept("79 columns stay one row", std::string(79, 'x') + "\n", {std::string(79, 'x')}, {},
           ListForm::lines),
      kept("at the last blank within 79 columns, the blanks there dropped",
           eighty_eight + " end\n",
           {"abcdefg abcdefg abcdefg abcdefg abcdefg abcdefg abcdefg abcdefg abcdefg abcdefg" +
            row + "abcdefg  end"},
           {}, ListForm::lines),
      kept("the last blank within 79 columns, not the first past them",
           std::string(70, 'a') + " " + std::string(7, 'b') + " " + std::string(9, 'c') + "\n",
           {std::string(70, 'a') + " " + std::string(7, 'b') + row + std::string(9, 'c')}, {},
           ListForm::lines),
      kept("a blank just past 79 columns is a break too",
           std::string(79, 'y') + " z\n", {std::string(79, 'y') + row + "z"}, {},
           ListForm::lines),
      kept("a word of exactly 79 after a blank goes to a row of its own",
           "a " + std::string(79, 'v') + "\n", {"a" + row + std::string(79, 'v')}, {},
           ListForm::lines),
      kept("a word longer than 79 is broken", std::string(170, 'w') + "\n",
           {std::string(79, 'w') + row + std::string(79, 'w') + row + std::string(12, 'w')}, {},
           ListForm::lines),
      kept("an indent is no break", "    " + std::string(90, 'i') + "\n%\n",
           {"    " + std::string(75, 'i') + row + std::string(15, 'i')}),
  };
  for (const Case& c : cases) expect_conversion(c);
  // The first line loses its last blank and is 87 columns wide, so it wraps; the second does not.
  // The count is of quotes with a wrapped row, not of the breaks made.
  ConvertedList list = convert_list(eighty_eight + "\nshort\n", ListOptions{});
  EXPECT_EQ(list.written, 2u);
  EXPECT_EQ(list.wrapped, 1u);
}

// Height is counted after wrapping: 13 * 79 + 1 = 1,028 columns without a blank need 14 rows. A
// quote past 32,766 bytes is no longer wrapped, so no row count exists for it and the warning
// gives its size instead, still under the too-tall kind.
TEST(ListConversionRows, AQuoteTallerThanTheScreenIsLeftOut) {
  std::string thirteen, fourteen;
  for (int i = 1; i <= 13; ++i) thirteen += "row " + std::to_string(i) + "\n";
  fourteen = thirteen + "row 14\n";
  std::string thirteen_kept;
  // Breaks go between rows only, hence none before the first.
  for (int i = 1; i <= 13; ++i) thirteen_kept += (i > 1 ? row : "") + "row " + std::to_string(i);
  const std::string too_tall =
      "the quote needs 14 rows of at most 79 columns, more than the 13 an 80 x 25 screen "
      "leaves for it";
  const Case cases[] = {
      kept("13 rows fit", "%\n" + thirteen + "%\n", {thirteen_kept}),
      kept("14 rows do not, told at the quote's first line", "%\n" + fourteen + "%\nok\n",
           {"ok"}, {{2, 1, too_tall}}),
      kept("rows made by wrapping count", std::string(13 * 79 + 1, 'x') + "\n", {},
           {{1, 1, too_tall}}, ListForm::lines),
      kept("far longer than a line, told by its size", std::string(40000, 'x') + "\n", {},
           {{1, 1, "the quote is 40000 bytes long in code page 437, far more than the 13 rows "
                   "of 79 columns an 80 x 25 screen leaves for it"}},
           ListForm::lines),
  };
  for (const Case& c : cases) expect_conversion(c);
  // The same 14 rows that fail above pass when joined, because the height check applies to kept
  // rows alone. The separators in the source make the form fortune, against the default of Case.
  Case joined = {"rows joined: no row limit", "%\n" + fourteen + "%\n", {}};
  joined.read_as = ListForm::fortune;
  std::string one_line;
  for (int i = 1; i <= 14; ++i) one_line += (i > 1 ? " row " : "row ") + std::to_string(i);
  joined.quotes = {one_line};
  expect_conversion(joined);
}

// The limit holds for each kind by itself: of 15 characters without a form 10 are listed, and the
// two other kinds add one each, 12 in all, while the counts still reach 17. The backspace counts
// as control and not as not_text, because texts do hold it for overstrike. Quotes read are the 17
// left out and the one written.
TEST(ListConversionRows, LeftOutsAreCountedByKindAndListedUpToTheLimit) {
  std::string source;
  for (int i = 0; i < 15; ++i) source += "\xE2\x98\x83\n";  // no form
  source += "caf\xE9\nb\b\nfine\n";
  ListOptions options;
  options.listed_per_kind = 10;
  ConvertedList list = convert_list(source, options);
  EXPECT_EQ(list.written, 1u);
  EXPECT_EQ(list.left_out_count[static_cast<std::size_t>(LeftOutKind::no_form)], 15u);
  EXPECT_EQ(list.left_out_count[static_cast<std::size_t>(LeftOutKind::not_text)], 1u);
  EXPECT_EQ(list.left_out_count[static_cast<std::size_t>(LeftOutKind::control)], 1u);
  EXPECT_EQ(list.left_out_total(), 17u);
  EXPECT_EQ(list.quotes_read(), 18u);
  ASSERT_EQ(list.left_out.size(), 12u);
  EXPECT_EQ(list.left_out[10].kind, LeftOutKind::not_text);
  EXPECT_EQ(list.left_out[10].line, 16u);
  EXPECT_EQ(list.left_out[11].kind, LeftOutKind::control);
}

// Quotes go to the sink as they are made, and none is held.
TEST(ListConversionRows, ASinkGetsEachQuoteInOrder) {
  std::vector<std::string> got;
  // The sink has to copy the quote: the view shows the converter's own buffer, which is cleared
  // when the next quote begins.
  ConvertedList list = convert_list("a\n%\nb\n", ListOptions{},
                                    [&](std::string_view quote) { got.emplace_back(quote); });
  // The parentheses keep the macro from taking the comma inside the braces for one between its
  // arguments.
  EXPECT_EQ(got, (Quotes{"a", "b"}));
  EXPECT_TRUE(list.quotes.empty());
  EXPECT_EQ(list.written, 2u);
}

}  // namespace
}  // namespace tarnivello::platform

namespace tarnivello::platform {
namespace {

// Three bytes at most, enough for codes up to U+FFFF, and the caller stays below U+3100. U+0416,
// for example, gives 0xD0 0x96.
std::string utf8_of(char32_t code) {
  std::string text;
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
  } else {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  return text + static_cast<char>(0x80 | (code & 0x3F));
}

// A line is taken character by character where no character needs its
// neighbours, and by the plain forms' converter otherwise: both ways give
// the same bytes, for every character below U+3100 among letters, among
// capitals and beside the code page's own letters.
TEST(ListConversionRows, EveryCharacterIsWrittenAsThePlainFormsWriteIt) {
  std::size_t compared = 0;
  for (Characters characters : {Characters::plain_forms, Characters::exact}) {
    for (char32_t code = 0xA0; code < 0x3100; ++code) {
      if (code >= 0xD800 && code < 0xE000) continue;
      // Three kinds of neighbours, since a form may depend on them: between small letters, after
      // capitals, and between é and a curly quote, both of which can be written alone.
      for (const std::string& line : {"x" + utf8_of(code) + "y", "AB" + utf8_of(code),
                                      "\xC3\xA9" + utf8_of(code) + "\xE2\x80\x9C"}) {
        Cp437Text expected = to_cp437(line, characters);
        // Lines with a fault have no bytes to compare. Those with blanks are passed over because
        // convert_list trims them: "AB" with a no-break space converts to "AB " but becomes the
        // quote "AB".
        if (expected.fault || expected.bytes.find_first_of(" \t") != std::string::npos) continue;
        ListOptions options;
        options.form = ListForm::lines;
        options.characters = characters;
        ConvertedList list = convert_list(line, options);
        ASSERT_EQ(list.quotes, Quotes{expected.bytes}) << std::hex << static_cast<unsigned>(code);
        // The quick path does not mark a quote as plain, so this holds only while the characters
        // it takes are ones that the converter does not report as plain either.
        ASSERT_EQ(list.plain, expected.plain ? 1u : 0u) << std::hex << static_cast<unsigned>(code);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 5000u);  // the letters of Latin, Greek and Cyrillic among them
}

}  // namespace
}  // namespace tarnivello::platform
