#pragma once
// The glyphs of code page 437, the PC's character set, as UTF-8: the
// pictures of the control bytes 1 to 31 and 127 included, and bytes 0 and
// 255 drawn as a blank (the table of platform/host/cp437_glyphs.hpp).
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnivello::platform {

std::string_view cp437_glyph(std::uint8_t byte) noexcept;

// The same table read the other way: the byte whose glyph is the given
// character (its UTF-8 bytes), or none when the code page cannot hold it.
// The blank is byte 32; bytes 0 and 255 only borrow its glyph.
std::optional<std::uint8_t> cp437_byte(std::string_view character) noexcept;

}  // namespace tarnivello::platform
