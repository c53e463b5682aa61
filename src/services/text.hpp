#pragma once
// Texts are byte strings of 0 to 32767 bytes; no byte is ever translated.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnivello {

using Text = std::string;

inline constexpr std::size_t longest_text = 32767;
// A field or line being collected carries one end-marker byte with it.
inline constexpr std::size_t longest_item = longest_text - 1;

// The bytes that text files give a meaning to, for the reader and the line
// scan alike.
namespace text_bytes {
inline constexpr std::uint8_t nul = 0;  // dropped from what is read
inline constexpr std::uint8_t line_feed = 10;
inline constexpr std::uint8_t carriage_return = 13;  // ends a line
inline constexpr std::uint8_t end_mark = 26;         // ends a disk file's data
inline constexpr std::uint8_t blank = 32;
inline constexpr std::uint8_t double_quote = 34;
inline constexpr std::uint8_t comma = 44;
}  // namespace text_bytes

}  // namespace tarnivello
