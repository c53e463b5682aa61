#pragma once
// Turns the PC screen into the bytes that show it on an ANSI terminal. The
// screen sits at the terminal's top-left corner; on a smaller terminal only
// the cells that fit are drawn. Each call sends only the cells that changed
// since the last one (everything on the first call, after reset(), and
// when the terminal's size changed), the colours as SGR attributes, the
// cursor where the screen has it and its shape, and ends in the terminal's
// own colours so bytes written straight to it afterwards look plain.
#include <optional>
#include <string>

#include "platform/host/screen.hpp"

namespace tarnivello::platform {

struct TerminalSize {
  int rows = screen_rows;
  int columns = screen_columns;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class ScreenRenderer {
 public:
  std::string render(const Screen& screen, TerminalSize size);
  // The terminal's contents are unknown: the next render draws everything.
  void reset();
  // Something else moved the terminal's cursor: the next render places it
  // again even when the screen's cursor did not move.
  void forget_cursor() { cursor_placed_ = false; }
  bool drawn() const { return shown_.has_value(); }
  // The screen as last rendered; only while drawn().
  const Screen& shown() const { return *shown_; }

  // The SGR sequence of a PC attribute (ESC[0;fg;bg m, with 5 for blink).
  static std::string attribute_sequence(std::uint8_t attribute);
  // The terminal position of the screen's cursor, kept inside the terminal.
  static std::string cursor_position(const Screen& screen, TerminalSize size);

 private:
  std::optional<Screen> shown_;
  TerminalSize size_{};
  bool cursor_placed_ = false;
};

}  // namespace tarnivello::platform
