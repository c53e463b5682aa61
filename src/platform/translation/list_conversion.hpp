#pragma once
// A quote list from a Linux text file: UTF-8 (a byte-order mark at the
// start dropped), LF or CR LF line ends, either one quote a line or
// fortune's form, where a line holding "%" alone (blanks after it allowed)
// ends each quote. Each quote becomes one line of code page 437 bytes that
// a run shows as written: no control byte but the row breaks below, no CR
// LF, 26 or NUL, at most 32,766 bytes.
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
// Rows kept (the default): a quote keeps its lines as rows, their blanks
// as written (a tab as blanks to the next multiple of eight), joined by
// LF CR, which a run reads as part of the line and a caller's terminal
// shows as the next row. Blank rows at a quote's start and end and blanks
// at a row's end are dropped; the line form also drops the blanks at a
// quote's start. A row wider than 79 columns is wrapped at its last blank
// within them (a word longer than 79 is broken), and a quote that then
// needs more rows than an 80 × 25 screen leaves it beside the title box,
// the saying and the closing line is left out.
//
// Rows joined (as before rows were kept): fortune's form joins a quote's
// lines with a blank and makes every run of blanks one; the line form keeps
// the blanks inside a quote as they are; a tab is one blank; no row limit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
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

enum class ListRows { kept, joined };

// The longest line that a run reads as one quote.
inline constexpr std::size_t longest_quote = 32766;
// The widest row a caller's 80-column terminal shows without wrapping it
// itself, and the most rows a quote may take: the ANSI screen puts the
// quote on row 8 (box, rule, saying and an empty row above it) and four
// rows below it (empty, rule, empty, the closing line) whose line end must
// not scroll row 1 off a 25-row screen.
inline constexpr std::size_t widest_row = 79;
inline constexpr std::size_t most_rows = 13;
// Between two rows of a quote: LF moves down a row, CR back to column 1;
// a run's reader ends no line at a CR that follows an LF.
inline constexpr std::string_view row_break = "\n\r";
// What a decoder of another encoding puts where the source holds no
// character of it: a byte that UTF-8 never holds.
inline constexpr char not_in_encoding = '\xFF';

enum class LeftOutKind {
  not_text,         // invalid UTF-8, a NUL or a control byte that no text holds
  control,          // another control character
  no_form,          // a character code page 437 lacks
  control_picture,  // a character code page 437 holds only as a control byte's picture
  too_long,         // longer than a run reads as one line
  too_tall,         // more rows than the screen leaves
  count
};
inline constexpr std::size_t left_out_kinds = static_cast<std::size_t>(LeftOutKind::count);

// Why a quote is left out, and where: the line of the source (from 1) and
// the column in characters (from 1; a byte that is no UTF-8 counts as one).
// The text holds no control character, so it may reach a terminal as it is.
struct LeftOut {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string why;  // e.g. "U+20AC (€) has no code page 437 form; the quote is left out"
  LeftOutKind kind = LeftOutKind::no_form;
};

struct ListOptions {
  ListForm form = ListForm::found;
  ListRows rows = ListRows::kept;
  Characters characters = Characters::plain_forms;
  // The source's encoding as the operator named it, for the warnings about
  // bytes that are none of it; empty for UTF-8.
  std::string encoding;
  // The warnings kept of each kind; the rest are only counted.
  std::size_t listed_per_kind = std::numeric_limits<std::size_t>::max();
};

struct ConvertedList {
  ListForm form = ListForm::lines;  // the form read: lines or fortune
  std::vector<std::string> quotes;  // code page 437 bytes, without line ends (not with a sink)
  std::uint64_t written = 0;        // quotes made
  std::uint64_t wrapped = 0;        // of them, those with a row wrapped
  std::uint64_t plain = 0;          // of them, those that hold a plain form
  std::array<std::uint64_t, left_out_kinds> left_out_count{};
  std::vector<LeftOut> left_out;  // in the order of the source, listed_per_kind of a kind

  std::uint64_t left_out_total() const;
  // The quotes the source holds, written or not.
  std::uint64_t quotes_read() const { return written + left_out_total(); }
};

// Each quote goes to the sink as it is made, in the order of the source.
using QuoteSink = std::function<void(std::string_view quote)>;

ConvertedList convert_list(std::string_view source, const ListOptions& options,
                           const QuoteSink& sink);
// The quotes kept in the list.
ConvertedList convert_list(std::string_view source, const ListOptions& options = {});
// Rows joined into one line, the quotes kept in the list: as a text typed
// at the terminal is converted.
ConvertedList convert_list(std::string_view source, ListForm form,
                           Characters characters = Characters::plain_forms);

// What bytes that are not UTF-8 text look like, for the cause that refuses
// them: "it looks like UTF-16 without a byte-order mark: ...". Tells how
// to name the encoding.
std::string what_the_bytes_look_like(std::string_view source);

}  // namespace tarnivello::platform
