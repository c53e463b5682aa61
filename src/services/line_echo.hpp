#pragma once
// The line being typed as the console shows it: drawn from where the
// cursor stood when the entry began, wrapping at column 80 and scrolling
// the printing area as printing does. With standard output redirected the
// finished line also goes there.
#include <cstddef>
#include <cstdint>

#include "services/line_text.hpp"

namespace tarnivello {

class Console;

class LineEcho {
 public:
  explicit LineEcho(Console& console);

  // Draws the text from the changed part to its end and blanks the cells
  // that it covered before and covers no longer.
  void redraw(const LineText& line, TextChange change);
  // The cursor at the editing position, in the shape of the mode, shown.
  void show_cursor(const LineText& line);
  // The entry's line end; redirected standard output gets the text from
  // the position to its end, then the whole text.
  void end_line(const LineText& line);
  // The underline cursor again, shown, as the entry is left.
  void leave();

 private:
  void draw_at(std::size_t index, std::uint8_t byte);
  int row_of(int text_row) const;

  Console& console_;
  bool drawing_;      // false with both streams redirected: nothing is echoed
  bool on_last_row_;  // begun on row 25: the first row of the text stays there
  int start_row_;     // the row of the text's first row, but see on_last_row_
  int start_column_;  // 1 to 81 (81: byte 0 goes to the next row)
};

}  // namespace tarnivello
