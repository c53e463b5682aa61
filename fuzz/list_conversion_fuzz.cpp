// A quote list from any bytes, in any form, with plain forms or without:
// every quote is one line a run shows as written (code page 437 without
// control bytes, so no CR, LF, 26 or NUL; no blank at either end; at most
// 32,766 bytes), drawn as UTF-8 and read again exactly it is the same
// quote; every byte of it is a blank or comes from a character of the
// source, as itself or in its plain form; without plain forms no quote is
// counted as holding one; every warning is one line without a control
// character, at a place the source has.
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
  auto form = static_cast<platform::ListForm>(choice % 3);
  auto characters = (choice & 0x80) != 0 ? platform::Characters::exact
                                         : platform::Characters::plain_forms;
  std::string source = input.rest();
  platform::ConvertedList list = platform::convert_list(source, form, characters);
  const std::bitset<256> allowed = bytes_from(source);

  std::uint64_t lines = static_cast<std::uint64_t>(std::count(source.begin(), source.end(), '\n')) + 1;
  expect(list.form != platform::ListForm::found, "the form read is told");
  expect(list.quotes.size() + list.left_out.size() <= lines, "no more quotes than lines");
  expect(list.plain <= list.quotes.size(), "plain forms counted once a quote");
  expect(characters == platform::Characters::plain_forms || list.plain == 0,
         "no plain form without plain forms");
  for (const std::string& quote : list.quotes) {
    expect(!quote.empty() && quote.size() <= platform::longest_quote, "a quote fits a line");
    expect(quote.front() != ' ' && quote.back() != ' ', "no blank at the ends");
    std::string drawn;
    for (char c : quote) {
      auto byte = static_cast<std::uint8_t>(c);
      expect(byte >= 32 && byte != 127, "no control byte");
      expect(allowed.test(byte), "every byte from the source or its plain forms");
      drawn += platform::cp437_glyph(byte);
    }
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
