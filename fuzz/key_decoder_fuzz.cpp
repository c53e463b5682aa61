// The key decoder over arbitrary terminal bytes, fed in pieces chosen by
// the input: every key it gives uses up at least one byte (so draining it
// always ends), and once the escape wait has passed it gives up every byte.
#include "fuzz_bytes.hpp"
#include "platform/key_decoder.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

class DecoderUnderTest {
 public:
  void feed(const std::string& bytes) {
    for (char c : bytes) decoder_.feed(static_cast<std::uint8_t>(c));
    fed_ += bytes.size();
  }

  void drain(bool flush_escape) {
    while (auto key = decoder_.next(flush_escape)) {
      ++keys_;
      expect(keys_ <= fed_, "every key uses up at least one byte");
      if (key->name == platform::KeyName::function_key)
        expect(key->function_number >= 1 && key->function_number <= 12,
               "function keys are F1 to F12");
    }
    if (flush_escape) expect(decoder_.empty(), "after the escape wait every byte is given up");
  }

 private:
  platform::KeyDecoder decoder_;
  std::size_t fed_ = 0;
  std::size_t keys_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  DecoderUnderTest decoder;
  // Each piece: a length byte whose top bit asks for the escape wait to
  // pass after it, then that many bytes.
  while (!input.empty()) {
    std::uint8_t head = input.byte();
    decoder.feed(input.bytes(head & 0x1F));
    decoder.drain((head & 0x80) != 0);
  }
  decoder.drain(true);
  return 0;
}
