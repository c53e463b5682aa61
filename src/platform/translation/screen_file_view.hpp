#pragma once
// A screen file drawn on the operator's own terminal, as `less -R` shows
// such files: the code page 437 bytes as their UTF-8 glyphs, CR and LF as
// controls, and only the sequences an ANSI quote screen uses passed on
// (colours, cursor moves and positions, clears, the saved cursor). Every
// other control byte, and an ESC that begins anything else (a title or
// clipboard write, a private mode, a device string), is shown in reverse
// video as ^X, so a quote list from elsewhere cannot drive the terminal.
// The colours are reset at the end.
#include <string>
#include <string_view>

namespace tarnivello::platform {

std::string screen_file_for_terminal(std::string_view bytes);

// The length of the passed sequence at the start of `bytes` (ESC [
// parameters and a final byte), or 0 when it is none of them.
std::size_t passed_sequence_length(std::string_view bytes) noexcept;

}  // namespace tarnivello::platform
