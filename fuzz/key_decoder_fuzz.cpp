// The key decoder over arbitrary terminal bytes, fed in pieces chosen by
// the input: every key it gives uses up at least one byte (so draining it
// always ends), once the escape wait has passed it gives up every byte then
// held without waiting again, and a code page character typed as UTF-8,
// whatever came before it, is exactly one key with its byte.
#include "testing/fuzz_bytes.hpp"
#include "platform/translation/cp437.hpp"
#include "platform/translation/key_decoder.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

class DecoderUnderTest {
 public:
  void feed(std::string_view bytes) {
    for (char c : bytes) decoder_.feed(static_cast<std::uint8_t>(c));
    fed_ += bytes.size();
  }

  void drain(bool flush_escape) {
    std::optional<platform::Key> key = decoder_.next(flush_escape);
    for (; key; key = decoder_.next()) {
      ++keys_;
      expect(keys_ <= fed_, "every key uses up at least one byte");
      if (key->name == platform::KeyName::function_key)
        expect(key->function_number >= 1 && key->function_number <= 12,
               "function keys are F1 to F12");
    }
    if (flush_escape) expect(decoder_.empty(), "after the escape wait every byte is given up");
  }

  // Types the character that code page 437 draws for `byte`, its UTF-8
  // bytes in two pieces split at `split`, after whatever is left is given up.
  void type_character(std::uint8_t byte, std::size_t split) {
    drain(true);
    std::string_view glyph = platform::cp437_glyph(byte);
    split %= glyph.size();
    feed(glyph.substr(0, split));
    if (split > 0) expect(!decoder_.next(), "a character cut short waits for its rest");
    feed(glyph.substr(split));
    std::optional<platform::Key> key = decoder_.next();
    ++keys_;
    using platform::Key;
    Key expected = Key::of_byte(byte);
    if (byte == 0 || byte == 255) expected = Key::of_byte(32);  // drawn as the blank
    if ((byte > 0 && byte < 32) || byte == 127) expected = Key::named(platform::KeyName::no_use);
    expect(key == expected, "a code page character is the key of its byte");
    expect(decoder_.empty(), "a code page character is one key");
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
  // Each piece: a head byte, then either that many bytes as the head's low
  // five bits tell, or (bit 6 set) a code page byte whose character is
  // typed. The head's top bit asks for the escape wait to pass after it.
  while (!input.empty()) {
    std::uint8_t head = input.byte();
    if ((head & 0x40) != 0) {
      decoder.type_character(input.byte(), head & 0x03);
    } else {
      decoder.feed(input.bytes(head & 0x1F));
    }
    decoder.drain((head & 0x80) != 0);
  }
  decoder.drain(true);
  return 0;
}
