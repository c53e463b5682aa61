// A quote list from any bytes, in any form: every quote is one line a run
// shows as written (code page 437 without control bytes, so no CR, LF, 26
// or NUL; no blank at either end; at most 32,766 bytes), drawn as UTF-8
// and read again it is the same quote; every warning is one line without a
// control character, at a place the source has.
#include <algorithm>

#include "testing/fuzz_bytes.hpp"
#include "platform/translation/cp437.hpp"
#include "platform/translation/list_conversion.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  auto form = static_cast<platform::ListForm>(input.byte() % 3);
  std::string source = input.rest();
  platform::ConvertedList list = platform::convert_list(source, form);

  std::uint64_t lines = static_cast<std::uint64_t>(std::count(source.begin(), source.end(), '\n')) + 1;
  expect(list.form != platform::ListForm::found, "the form read is told");
  expect(list.quotes.size() + list.left_out.size() <= lines, "no more quotes than lines");
  for (const std::string& quote : list.quotes) {
    expect(!quote.empty() && quote.size() <= platform::longest_quote, "a quote fits a line");
    expect(quote.front() != ' ' && quote.back() != ' ', "no blank at the ends");
    std::string drawn;
    for (char c : quote) {
      auto byte = static_cast<std::uint8_t>(c);
      expect(byte >= 32 && byte != 127, "no control byte");
      drawn += platform::cp437_glyph(byte);
    }
    platform::ConvertedList again = platform::convert_list(drawn, platform::ListForm::lines);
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
