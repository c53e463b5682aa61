/*
 * Draws by comparison: render walks the cells that fit, skips those equal to the copy in shown_
 * and gathers the bytes for the rest. Cursor shape and position follow the cells, and the new
 * screen then replaces the copy. That copy is right only while nothing else writes to the
 * terminal; otherwise reset or, for a moved cursor alone, forget_cursor has to come before the
 * next render.
 */
#include "platform/translation/screen_renderer.hpp"

#include <algorithm>

#include "platform/translation/cp437.hpp"

namespace tarnivello::platform {

namespace {

constexpr char escape = '\x1b';

// PC colour order (blue, green, cyan, red ...) onto ANSI order (red, green,
// yellow, blue ...).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string position(int row, int column) {
  return std::string(1, escape) + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string shape_sequence(CursorShape shape) {
  return std::string(1, escape) + (shape == CursorShape::underline ? "[4 q" : "[2 q");
}

}  // namespace

std::string ScreenRenderer::attribute_sequence(std::uint8_t attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  std::string text(1, escape);
  // The leading 0 clears a blink left by the cell before. For 0x1E the foreground 14 gives 90 + 3
  // and the background 1 gives 40 + 4, so the text is ESC[0;93;44m.
  text += "[0;";
  text += std::to_string(foreground < 8 ? 30 + ansi_colour[foreground]
                                        : 90 + ansi_colour[foreground - 8]);
  text += ";";
  text += std::to_string(40 + ansi_colour[background]);
  if ((attribute & 0x80) != 0) text += ";5";
  text += "m";
  return text;
}

std::string ScreenRenderer::cursor_position(const Screen& screen, TerminalSize size) {
  // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when it lies
  // below the lower one.
  int row = std::clamp(screen.cursor_row, 1, std::max(1, size.rows));
  int column = std::clamp(screen.cursor_column, 1, std::max(1, size.columns));
  return position(row, column);
}

void ScreenRenderer::reset() {
  shown_.reset();
  cursor_placed_ = false;
}

std::string ScreenRenderer::render(const Screen& screen, TerminalSize size) {
  bool everything = !shown_ || size != size_;
  int rows = std::min(screen_rows, size.rows);
  int columns = std::min(screen_columns, size.columns);

  std::string cells;
  if (everything) cells += std::string(1, escape) + "[0m" + escape + "[2J";
  // No attribute equals -1, so the first cell drawn in each call sends its colours; the call
  // before ended in ESC[0m.
  int current_attribute = -1;  // the terminal's own colours
  int at_row = 0;              // where the terminal's cursor is; 0: unknown
  int at_column = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.at(row, column);
      if (!everything && cell == shown_->at(row, column)) continue;
      if (row != at_row || column != at_column) cells += position(row, column);
      if (cell.attribute != current_attribute) {
        cells += attribute_sequence(cell.attribute);
        current_attribute = cell.attribute;
      }
      std::string_view glyph = cp437_glyph(cell.byte);
      cells += glyph;
      at_row = row;
      at_column = column + 1;
      // After the last column the terminal's cursor waits to wrap; after a
      // glyph beyond ASCII a terminal may take more than one cell. Either
      // way the next cell is addressed anew.
      if (column == size.columns || glyph.size() > 1) at_row = 0;
    }
  }

  std::string out;
  bool moved = !cells.empty();
  if (moved) out += std::string(1, escape) + "[?25l" + cells;
  // everything is tested first because shown_ may be empty then.
  bool shape_changed = everything || shown_->cursor_shape != screen.cursor_shape;
  if (shape_changed) out += shape_sequence(screen.cursor_shape);
  bool cursor_changed = everything || !cursor_placed_ || shown_->cursor_row != screen.cursor_row ||
                        shown_->cursor_column != screen.cursor_column;
  // Drawing cells moves the terminal's cursor, so it is put back even when the screen's own did
  // not move.
  if (moved || cursor_changed) out += cursor_position(screen, size);
  if (moved) out += std::string(1, escape) + "[0m" + escape + "[?25h";

  // Cells outside a small terminal are stored too; a change of size redraws everything, so they
  // are not missed later.
  shown_ = screen;
  size_ = size;
  cursor_placed_ = true;
  return out;
}

}  // namespace tarnivello::platform
