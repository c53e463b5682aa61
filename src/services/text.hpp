#pragma once
// Texts are byte strings of 0 to 32767 bytes; no byte is ever translated.
#include <cstddef>
#include <string>

namespace tarnivello {

using Text = std::string;

inline constexpr std::size_t longest_text = 32767;
// A field or line being collected carries one end-marker byte with it.
inline constexpr std::size_t longest_item = longest_text - 1;

}  // namespace tarnivello
