/*
 * Edits settings from the command line: run_set hands the requests to set_settings, with
 * code_page_text as the converter for typed values.
 */
#include "app/set_command.hpp"

#include <algorithm>
#include <string>

#include "platform/posix/import_source.hpp"
#include "services/failure.hpp"

namespace tarnivello {

Text code_page_text(std::string_view utf8) {
  // Bytes of multi-byte UTF-8 characters are 128 or above, so they do not match here. One control
  // byte returns the whole text unconverted.
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && byte != '\t') || byte == 127;
      })) {
    return Text(utf8);
  }
  platform::ConvertedList list = platform::convert_typed_text(utf8);
  if (!list.left_out.empty()) {
    const platform::LeftOut& left = list.left_out.front();
    std::string why = left.why;
    // The import's words for a quote it leaves out; here nothing is written.
    constexpr std::string_view left_out = "; the quote is left out";
    if (why.ends_with(left_out)) why.resize(why.size() - left_out.size());
    raise_failure(FailureNumber::illegal_function_call,
                  {"", why + " (character " + std::to_string(left.column) + ")"});
  }
  // Text of blanks alone converts to no quote, which here means an empty value.
  return list.quotes.empty() ? Text() : list.quotes.front();
}

int run_set(platform::Host& host, std::span<const SettingRequest> requests, bool verbose) {
  return set_settings(host, requests, code_page_text, verbose);
}

}  // namespace tarnivello
