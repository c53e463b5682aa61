#include "services/line_echo.hpp"

#include <algorithm>

#include "platform/host/terminal.hpp"
#include "services/console.hpp"

namespace tarnivello {

namespace {

constexpr int columns = platform::screen_columns;

}  // namespace

LineEcho::LineEcho(Console& console)
    : console_(console),
      drawing_(console.terminal().input_is_console() || console.terminal().output_is_console()),
      on_last_row_(console.cursor_row() == function_key_row),
      // Below row 25 lies nothing: the text's next row is row 25 again
      // until the first line end scrolls the printing area.
      start_row_(on_last_row_ ? printing_rows : console.cursor_row()),
      start_column_(console.cursor_column()) {}

void LineEcho::redraw(const LineText& line, TextChange change) {
  if (!drawing_) return;
  const Text& text = line.text;
  const std::size_t end = std::max(text.size(), change.old_length);
  for (std::size_t index = change.from; index < end; ++index) {
    draw_at(index, index < text.size() ? static_cast<std::uint8_t>(text[index]) : 32);
  }
}

void LineEcho::draw_at(std::size_t index, std::uint8_t byte) {
  const int offset = start_column_ - 1 + static_cast<int>(index);
  // A text that runs past the bottom of the printing area scrolls it, as
  // printing does; an entry begun on row 25 keeps its first row there.
  while (row_of(offset / columns) > printing_rows && !(on_last_row_ && offset < columns)) {
    console_.scroll_printing_area();
    --start_row_;
  }
  console_.put_cell(row_of(offset / columns), offset % columns + 1, byte);
}

int LineEcho::row_of(int text_row) const {
  if (on_last_row_ && text_row == 0) return function_key_row;
  return start_row_ + text_row;
}

// After a byte in column 80 at the end of the text the cursor is pending in
// column 81, as in printing.
void LineEcho::show_cursor(const LineText& line) {
  if (drawing_) {
    const int offset = start_column_ - 1 + static_cast<int>(line.position);
    if (line.position == line.text.size() && offset > 0 && offset % columns == 0) {
      console_.place_cursor(row_of(offset / columns - 1), pending_column);
    } else {
      console_.place_cursor(row_of(offset / columns), offset % columns + 1);
    }
  }
  console_.set_cursor_shape(line.insert ? platform::CursorShape::half_block
                                        : platform::CursorShape::underline);
  console_.present();
}

void LineEcho::end_line(const LineText& line) {
  if (console_.output_redirected()) {
    console_.write_output_line(line.text.substr(line.position) + line.text);
  }
  console_.end_line();
}

void LineEcho::leave() {
  console_.set_cursor_shape(platform::CursorShape::underline);
  console_.present();
}

}  // namespace tarnivello
