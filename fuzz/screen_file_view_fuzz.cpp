// A screen file from anywhere, drawn for the operator's terminal: whatever
// the bytes, what reaches the terminal is UTF-8 whose only control bytes
// are CR, LF and the ESC of a sequence that is passed on (colours, cursor
// moves and positions, clears, the saved cursor) or of the reverse video
// that marks a shown control byte; and it ends with the colours reset.
#include "testing/fuzz_bytes.hpp"
#include "platform/translation/screen_file_view.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

// The length of a UTF-8 character at the start, or 0 when it is none.
std::size_t utf8_length(std::string_view text) {
  auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF               ? 3
                       : lead >= 0xF0 && lead <= 0xF4               ? 4
                                                                    : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  std::string bytes = input.rest();
  std::string shown = platform::screen_file_for_terminal(bytes);
  expect(shown.ends_with("\x1b[0m"), "the colours are reset at the end");
  std::string_view rest = shown;
  while (!rest.empty()) {
    auto byte = static_cast<std::uint8_t>(rest[0]);
    if (byte == 0x1b) {
      std::size_t length = platform::passed_sequence_length(rest);
      expect(length > 0, "an ESC only begins a sequence that is passed on");
      rest.remove_prefix(length);
      continue;
    }
    expect(byte >= 32 || byte == '\r' || byte == '\n', "no other control byte reaches it");
    expect(byte != 127, "no DEL reaches it");
    std::size_t length = utf8_length(rest);
    expect(length > 0, "the rest is UTF-8");
    rest.remove_prefix(length);
  }
  return 0;
}
