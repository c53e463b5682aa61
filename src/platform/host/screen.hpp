#pragma once
// The PC colour text screen: 80 by 25 cells of a code page 437 byte and a
// colour attribute, and the cursor. The console services change it; the
// terminal shows it.
#include <array>
#include <cstdint>

namespace tarnivello::platform {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;

// Attribute bits: 0-3 foreground, 4-6 background, 7 blinking.
struct Cell {
  std::uint8_t byte = 32;
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { underline, half_block };

struct Screen {
  std::array<Cell, screen_rows * screen_columns> cells{};
  int cursor_row = 1;     // 1 to 25
  int cursor_column = 1;  // 1 to 80: where the cursor is shown
  CursorShape cursor_shape = CursorShape::underline;

  Cell& at(int row, int column) { return cells[(row - 1) * screen_columns + (column - 1)]; }
  const Cell& at(int row, int column) const {
    return cells[(row - 1) * screen_columns + (column - 1)];
  }
};

}  // namespace tarnivello::platform
