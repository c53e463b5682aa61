#include "platform/translation/screen_file_view.hpp"

#include <cstdint>

#include "platform/translation/cp437.hpp"

namespace tarnivello::platform {

namespace {

constexpr char escape = '\x1b';
// Longer parameter lists than this are no part of a quote screen.
constexpr std::size_t longest_parameters = 32;
// The final bytes passed on: SGR, the cursor moves and positions, the
// clears of the screen and the line, and the saved cursor.
constexpr std::string_view passed_finals = "mABCDHfJKsu";

// The clears pass only as a screen uses them: to the end, from the start or
// all of the screen or the line (no parameter, 0, 1 or 2). Any other, such
// as 3 for the terminal's scrollback, is shown.
bool passed_clear(std::string_view parameters) {
  std::size_t value = 0;
  for (char c : parameters) {
    if (c == ';') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value > 2) return false;
  }
  return true;
}

}  // namespace

std::size_t passed_sequence_length(std::string_view bytes) noexcept {
  if (bytes.size() < 3 || bytes[0] != escape || bytes[1] != '[') return 0;
  for (std::size_t at = 2; at < bytes.size() && at - 2 <= longest_parameters; ++at) {
    char c = bytes[at];
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (passed_finals.find(c) == std::string_view::npos) return 0;
    if ((c == 'J' || c == 'K') && !passed_clear(bytes.substr(2, at - 2))) return 0;
    return at + 1;
  }
  return 0;
}

std::string screen_file_for_terminal(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size() * 2 + 8);
  for (std::size_t at = 0; at < bytes.size();) {
    auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte == '\r' || byte == '\n') {
      shown += static_cast<char>(byte);
      ++at;
      continue;
    }
    if (std::size_t length = passed_sequence_length(bytes.substr(at))) {
      shown.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    if (byte < 32 || byte == 127) {
      // ^@ to ^_, and ^? for DEL; an ESC shows as ^[ and what follows it
      // as text.
      shown += "\x1b[7m^";
      shown += static_cast<char>(byte ^ 0x40);
      shown += "\x1b[27m";
    } else {
      shown.append(cp437_glyph(byte));
    }
    ++at;
  }
  shown += "\x1b[0m";
  return shown;
}

}  // namespace tarnivello::platform
