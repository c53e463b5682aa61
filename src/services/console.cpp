#include "services/console.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "services/failure.hpp"

namespace tarnivello {

namespace {

constexpr std::uint8_t blank = 32;
constexpr int tab_stop = 8;
// Items this long never fit in the rest of a row.
constexpr std::size_t unfitting_length = 256;

// The column after a tab: the next multiple of 8 plus 1.
int column_after_tab(int column) { return ((column - 1) / tab_stop + 1) * tab_stop + 1; }

bool fits(std::size_t length, int column) {
  // Column 1 accepts any length, since a fresh row would give no more room. Elsewhere the bytes,
  // control bytes included, must fit in 81 minus the column: at column 71 an item of 10 fits, one
  // of 11 does not.
  if (column == 1 || length == 0) return true;
  return length < unfitting_length &&
         static_cast<long>(length) <= static_cast<long>(pending_column - column);
}

}  // namespace

Console::Console(platform::Terminal& terminal) : terminal_(terminal) {}

void Console::present() {
  screen_.cursor_row = row_;
  // A pending column 81 lies off the screen, so the cursor is shown on column 80.
  screen_.cursor_column = std::min(column_, platform::screen_columns);
  terminal_.present(screen_);
}

void Console::blank_row(int row) {
  for (int column = 1; column <= platform::screen_columns; ++column) put_cell(row, column, blank);
}

void Console::draw_function_key_line() {
  for (int field = 0; field < platform::screen_columns / function_key_field; ++field) {
    std::string number = std::to_string(field + 1);
    for (int cell = 0; cell < function_key_field; ++cell) {
      platform::Cell& target = screen_.at(function_key_row, field * function_key_field + cell + 1);
      auto index = static_cast<std::size_t>(cell);
      // The digits narrow the label: field 1 has one digit and six label cells, field 10 two
      // digits and five.
      if (index < number.size()) {
        target = {static_cast<std::uint8_t>(number[index]), function_key_number_attribute};
      } else if (cell < function_key_field - 1) {
        target = {blank, function_key_label_attribute};
      } else {
        target = {blank, function_key_number_attribute};
      }
    }
  }
}

void Console::clear_screen() {
  clear_cells();
  present();
}

void Console::clear_cells() {
  for (int row = 1; row <= platform::screen_rows; ++row) blank_row(row);
  if (function_key_line_) draw_function_key_line();
  row_ = 1;
  column_ = 1;
}

void Console::set_colour(int foreground) {
  if (foreground < 0 || foreground > 31) {
    raise_failure(FailureNumber::illegal_function_call, {"", "colour " + std::to_string(foreground) + " is not from 0 to 31"});
  }
  foreground_ = foreground;
  // Foregrounds 16 to 31 are 0 to 15 with the top bit set: 20 on background 0 gives 0 + 4 + 128 =
  // 132. The sum never passes 255, so it fits a cell's byte.
  attribute_ = (background_ % 8) * 16 + foreground % 16 + (foreground >= 16 ? 128 : 0);
  present();
}

void Console::move_cursor(int row, int column) {
  // The test precedes any change, so a refused move leaves the cursor where it was.
  bool row_allowed =
      (row >= 1 && row <= printing_rows) || (row == function_key_row && !function_key_line_);
  if (!row_allowed || column < 1 || column > platform::screen_columns) {
    raise_failure(FailureNumber::illegal_function_call, {"", "row " + std::to_string(row) + ", column " + std::to_string(column) +
                              " is off the screen"});
  }
  row_ = row;
  column_ = column;
  present();
}

void Console::print_text(const Text& item) {
  print_item(item, false);
  present();
}

void Console::print_line(const Text& item) {
  print_item(item, true);
  present();
}

void Console::print_item(const Text& item, bool line_end) {
  if (output_redirected()) {
    print_item_redirected(item, line_end);
    return;
  }
  print_item_on_screen(item);
  if (line_end) end_line();
}

void Console::print_item_on_screen(const Text& item) {
  if (!fits(item.size(), column_)) end_line();
  for (char c : item) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32) {
      act_on_control(byte);
    } else {
      draw_byte(byte);
    }
  }
}

void Console::act_on_control(std::uint8_t byte) {
  switch (byte) {
    case 7:
      bell();
      break;
    case 9: {
      // At least one blank, then up to the next tab stop.
      do {
        // From column 73 this stops at 81 with the wrap pending; from 81 the first blank wraps and
        // the rest run to column 9.
        draw_byte(blank);
      } while ((column_ - 1) % tab_stop != 0);
      break;
    }
    // CR and LF each end a line, so the pair moves down two rows.
    case 10:
    case 13:
      end_line();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clear_cells();
      break;
    case 28:
      move_within_printing_area(0, 1);
      break;
    case 29:
      move_within_printing_area(0, -1);
      break;
    case 30:
      move_within_printing_area(-1, 0);
      break;
    case 31:
      move_within_printing_area(1, 0);
      break;
    default:
      draw_byte(byte);
      break;
  }
}

// The cursor keys of printing move from the visible cursor and stop at the
// edges of the printing area.
void Console::move_within_printing_area(int row_step, int column_step) {
  // A pending 81 counts as 80, so a step left lands on 79. The row clamp below also brings a
  // cursor on row 25 back to 24, even for a sideways step.
  int column = std::min(column_, platform::screen_columns) + column_step;
  int row = row_ + row_step;
  column_ = std::clamp(column, 1, platform::screen_columns);
  row_ = std::clamp(row, 1, printing_rows);
}

void Console::print_item_redirected(const Text& item, bool line_end) {
  std::string bytes;
  bytes.reserve(item.size() + 4);
  if (!fits(item.size(), output_column_)) {
    bytes += "\r\n";
    output_column_ = 1;
  }
  for (char c : item) {
    if (c == '\n' || c == '\r') {
      bytes += "\r\n";
      output_column_ = 1;
    } else {
      bytes += c;
      output_column_ = c == '\t' ? column_after_tab(output_column_) : output_column_ + 1;
    }
  }
  if (line_end) {
    bytes += "\r\n";
    output_column_ = 1;
  }
  // One write for the item and its line ends.
  terminal_.write_output(bytes);
}

void Console::end_output_line() {
  terminal_.write_output("\r\n");
  output_column_ = 1;
}

void Console::write_output_line(const Text& bytes) {
  terminal_.write_output(bytes + "\r\n");
  output_column_ = 1;
}

void Console::end_line() {
  if (row_ >= printing_rows) {
    scroll_printing_area();
    row_ = printing_rows;
  } else {
    ++row_;
  }
  column_ = 1;
}

void Console::scroll_printing_area() {
  auto row_start = [](int row) {
    return static_cast<std::ptrdiff_t>((row - 1) * platform::screen_columns);
  };
  auto first = screen_.cells.begin();
  // Rows 2 to 24 move onto 1 to 23. The ranges overlap, and a forward copy is right because the
  // destination starts before the source.
  std::copy(first + row_start(2), first + row_start(printing_rows + 1), first + row_start(1));
  blank_row(printing_rows);
}

void Console::draw_byte(std::uint8_t byte) {
  // The wrap waits for the next byte, so a row filled to column 80 and then ended by end_line
  // leaves no empty row below it.
  if (column_ == pending_column) end_line();
  put_cell(row_, column_, byte);
  ++column_;
}

void Console::put_cell(int row, int column, std::uint8_t byte) {
  screen_.at(row, column) = {byte, static_cast<std::uint8_t>(attribute_)};
}

void Console::place_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void Console::set_function_key_line(bool on) {
  function_key_line_ = on;
  if (on) {
    draw_function_key_line();
  } else {
    blank_row(function_key_row);
  }
}

void Console::set_cursor_shape(platform::CursorShape shape) { screen_.cursor_shape = shape; }

void Console::finish() {
  // With the line already off, row 25 is left alone, which keeps any text placed there.
  if (function_key_line_) set_function_key_line(false);
  present();
}

}  // namespace tarnivello
