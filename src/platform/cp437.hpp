#pragma once
// The glyphs of code page 437, the PC's character set, as UTF-8: the
// pictures of the control bytes 1 to 31 and 127 included, and bytes 0 and
// 255 drawn as a blank.
#include <cstdint>
#include <string_view>

namespace tarnivello::platform {

std::string_view cp437_glyph(std::uint8_t byte) noexcept;

}  // namespace tarnivello::platform
