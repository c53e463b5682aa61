#pragma once
// A quote list from a Linux text file: UTF-8 (a byte-order mark at the
// start dropped), LF or CR LF line ends, either one quote a line or
// fortune's form, where a line holding "%" alone ends each quote. Each
// quote becomes one line of code page 437 bytes that a run shows as
// written: no control byte, no CR, LF, 26 or NUL, at most 32,766 bytes.
//
// Every character is taken from the code page's own table (cp437.hpp),
// except those whose glyph is the picture of a control byte (§ is 21):
// a board would send the control byte, not the picture. A character the
// code page lacks is written as its plain form (plain_forms.hpp: ã a,
// € EUR, Что Chto; with Characters::exact only the punctuation written
// plainly since the first import: curly quotes straight, dashes "-", "…"
// "...", the wide and no-break spaces a blank). A quote holding anything
// else (a character without a form, a control character, invalid UTF-8),
// or longer than 32,766 bytes, is left out with one warning, at the first
// fault found.
//
// Both forms drop blanks at the ends of a quote and quotes that are blank;
// a tab is a blank. Fortune's form joins a quote's lines with a blank and
// makes every run of blanks one; the line form keeps the blanks inside a
// quote as they are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/translation/plain_forms.hpp"

namespace tarnivello::platform {

enum class ListForm {
  found,    // fortune's when any line holds "%" alone, else one quote a line
  lines,    // one quote a line
  fortune,  // quotes between lines holding "%" alone
};

// The longest line that a run reads as one quote.
inline constexpr std::size_t longest_quote = 32766;

// Why a quote is left out, and where: the line of the source (from 1) and
// the column in characters (from 1; a byte that is no UTF-8 counts as one).
// The text holds no control character, so it may reach a terminal as it is.
struct LeftOut {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string why;  // e.g. "U+20AC (€) has no code page 437 form; the quote is left out"
};

struct ConvertedList {
  ListForm form = ListForm::lines;  // the form read: lines or fortune
  std::vector<std::string> quotes;  // code page 437 bytes, without line ends
  std::vector<LeftOut> left_out;    // one a quote, in the order of the source
  std::size_t plain = 0;            // how many of the quotes hold a plain form
};

ConvertedList convert_list(std::string_view source, ListForm form = ListForm::found,
                           Characters characters = Characters::plain_forms);

}  // namespace tarnivello::platform
