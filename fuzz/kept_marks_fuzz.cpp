// The kept marks' record over arbitrary bytes: a decode never reads past
// them or crashes, and what decodes encodes to exactly the bytes given and
// decodes again to the same marks.
#include <cstdint>
#include <vector>

#include "services/kept_marks.hpp"
#include "testing/fuzz_bytes.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the bytes, so that a look past them is caught.
  const std::vector<std::uint8_t> held(data, data + size);
  const auto decoded = decode_kept_marks(held);
  if (!decoded) return 0;
  expect(!decoded->marks.empty() && decoded->marks.size() <= most_kept_marks,
         "a record that decodes holds from 1 to the most marks");
  const std::vector<std::uint8_t> again = encode_kept_marks(*decoded);
  expect(again == held, "what decodes encodes to the same bytes");
  const auto twice = decode_kept_marks(again);
  expect(twice && *twice == *decoded, "decode(encode(x)) == x");
  return 0;
}
