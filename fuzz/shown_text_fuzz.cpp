// Any bytes shown to the operator, in either form: what reaches their
// terminal is well-formed UTF-8 with no control code in it (no C0 byte, no
// DEL, no C1 code raw or as UTF-8); host text keeps well-formed UTF-8
// without control codes as it is, and board bytes are drawn one glyph each.
#include "testing/fuzz_bytes.hpp"
#include "testing/control_codes.hpp"
#include "services/shown_text.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  std::string bytes = input.rest();
  std::string host = one_line_text(bytes);
  std::string value = printable_text(bytes);
  std::string board = board_text(bytes);
  expect(!testing::first_control_code(host), "host text carries no control code");
  expect(!testing::first_control_code(value), "a quoted value carries no control code");
  expect(!testing::first_control_code(board), "board bytes carry no control code");
  expect(one_line_text(host) == host, "host text shown again stays as it is");
  if (!testing::first_control_code(bytes)) expect(host == bytes, "clean UTF-8 stays as it is");
  expect(value.size() >= 2 && value.front() == '"' && value.back() == '"', "a value is quoted");
  expect(board.size() >= bytes.size() + 2, "every board byte is shown");
  return 0;
}
