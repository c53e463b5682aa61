/*
 * Queues fed bytes and gives each back as a key, oldest first.
 */
#include "platform/key_decoder.hpp"

namespace tarnivello::platform {

// STUB
void KeyDecoder::feed(std::uint8_t byte) { bytes_.push_back(byte); }
std::optional<Key> KeyDecoder::next(bool) {
  // Calling front() on an empty deque is undefined.
  if (bytes_.empty()) return std::nullopt;
  auto b = bytes_.front();
  bytes_.pop_front();
  return Key::of_byte(b);
}

}  // namespace tarnivello::platform
