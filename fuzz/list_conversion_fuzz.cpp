// A quote list from any bytes, in any form, either way with its rows,
// with plain forms or without: every quote is one line a run shows as
// written (code page 437 without control bytes but LF CR between rows, so
// no CR LF, 26 or NUL; no blank at a row's end; at most 32,766 bytes);
// with rows kept, no row is wider than 79 columns and no quote taller than
// the screen leaves it; every byte of it is a blank or comes from a
// character of the source, as itself or in its plain form; a quote of one
// row, drawn as UTF-8 and read again exactly, is the same quote; without
// plain forms no quote is counted as holding one; every warning is one
// line without a control character, at a place the source has; the
// counts add up.
#include <algorithm>

#include "testing/fuzz_bytes.hpp"
#include <bitset>

#include "platform/host/utf8.hpp"
#include "platform/translation/cp437.hpp"
#include "platform/translation/list_conversion.hpp"
#include "platform/translation/plain_forms.hpp"
#include "platform/translation/plain_forms_table.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 32 || byte == 127) return true;
    // U+0080 to U+009F, the C1 controls, in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

// The rows of a quote, split at LF CR.
std::vector<std::string_view> rows_of(std::string_view quote) {
  std::vector<std::string_view> rows;
  for (;;) {
    std::size_t at = quote.find(platform::row_break);
    rows.push_back(quote.substr(0, at));
    if (at == std::string_view::npos) return rows;
    quote.remove_prefix(at + platform::row_break.size());
  }
}

// The bytes a quote may hold: those of the source's characters, in code
// page 437 or in their plain forms (in small letters too, for a capital
// of several letters, u for a Greek upsilon, and the letters a combining
// mark makes), and the blank.
std::bitset<256> bytes_from(std::string_view source) {
  std::bitset<256> bytes;
  bytes.set(' ');
  auto add = [&](char c) { bytes.set(static_cast<std::uint8_t>(c)); };
  while (!source.empty()) {
    platform::Utf8Character character = platform::utf8_character(source);
    std::size_t length = character.length == 0 ? 1 : character.length;
    if (character.length != 0) {
      if (auto byte = platform::cp437_byte(source.substr(0, length))) add(static_cast<char>(*byte));
      if (auto form = platform::plain_form(character.code)) {
        for (char c : form->text()) {
          add(c);
          if (c >= 'A' && c <= 'Z') add(static_cast<char>(c - 'A' + 'a'));
        }
        if (form->sign != 0) add(static_cast<char>(form->sign));
        if (form->has(platform::PlainForm::greek_upsilon)) {
          add('u');
          add('U');
        }
        if (form->length == 0) {  // a mark, which may compose with the letter before
          namespace table = platform::plain_forms_table;
          for (std::size_t i = 0; i < table::composition_count; ++i) {
            if (table::compositions[i].mark == character.code) {
              add(static_cast<char>(table::compositions[i].composed));
            }
          }
        }
      }
    }
    source.remove_prefix(length);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  std::uint8_t choice = input.byte();
  platform::ListOptions options;
  options.form = static_cast<platform::ListForm>(choice % 3);
  options.rows = choice & 4 ? platform::ListRows::joined : platform::ListRows::kept;
  options.listed_per_kind = choice & 8 ? 2 : options.listed_per_kind;
  options.characters = (choice & 0x80) != 0 ? platform::Characters::exact
                                            : platform::Characters::plain_forms;
  const bool kept = options.rows == platform::ListRows::kept;
  std::string source = input.rest();
  platform::ConvertedList list = platform::convert_list(source, options);
  const std::bitset<256> allowed = bytes_from(source);

  std::uint64_t lines = static_cast<std::uint64_t>(std::count(source.begin(), source.end(), '\n')) + 1;
  expect(list.form != platform::ListForm::found, "the form read is told");
  expect(list.quotes.size() == list.written, "every quote made is counted");
  expect(list.quotes_read() <= lines, "no more quotes than lines");
  expect(list.left_out.size() <= list.left_out_total(), "no more warnings than quotes left out");
  expect(list.plain <= list.quotes.size(), "plain forms counted once a quote");
  expect(options.characters == platform::Characters::plain_forms || list.plain == 0,
         "no plain form without plain forms");
  for (const std::string& quote : list.quotes) {
    expect(!quote.empty() && quote.size() <= platform::longest_quote, "a quote fits a line");
    const std::vector<std::string_view> rows = rows_of(quote);
    expect(kept || rows.size() == 1, "rows joined: one row");
    expect(!kept || rows.size() <= platform::most_rows, "no quote taller than the screen");
    expect(!rows.front().empty() && !rows.back().empty(), "no blank row at the ends");
    for (std::string_view row : rows) {
      expect(!kept || row.size() <= platform::widest_row, "no row wider than the screen");
      expect(row.empty() || row.back() != ' ', "no blank at a row's end");
      for (char c : row) {
        auto byte = static_cast<std::uint8_t>(c);
        expect(byte >= 32 && byte != 127, "no control byte but the row breaks");
        expect(allowed.test(byte), "every byte from the source or its plain forms");
      }
    }
    if (rows.size() > 1 || quote.front() == ' ') continue;
    std::string drawn;
    for (char c : quote) drawn += platform::cp437_glyph(static_cast<std::uint8_t>(c));
    // Exactly: the code page's Greek signs side by side would read as a
    // Greek word, and be written in Latin.
    platform::ConvertedList again =
        platform::convert_list(drawn, platform::ListForm::lines, platform::Characters::exact);
    expect(again.quotes.size() == 1 && again.quotes[0] == quote && again.left_out.empty(),
           "a quote drawn and read again is the same quote");
  }
  std::uint64_t last_line = 0;
  for (const platform::LeftOut& left : list.left_out) {
    expect(left.line >= 1 && left.line <= lines && left.column >= 1, "a place in the source");
    expect(left.line >= last_line, "in the order of the source");
    last_line = left.line;
    expect(!has_control_character(left.why), "no control character in a warning");
    expect(left.why.ends_with("; the quote is left out"), "the warning says what happened");
  }
  return 0;
}
