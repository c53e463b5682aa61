#pragma once
// The console: a PC colour text screen of 80 by 25 cells with a cursor.
// Printing starts an item on a fresh row when it does not fit in the rest
// of the current one, wraps at column 80 and scrolls rows 1 to 24; with
// standard output redirected it prints there instead.
#include <cstdint>

#include "platform/host/screen.hpp"
#include "platform/host/terminal.hpp"
#include "services/text.hpp"

namespace tarnivello {

inline constexpr int printing_rows = 24;
inline constexpr int pending_column = 81;
inline constexpr int function_key_row = 25;
// The function-key line: ten fields of eight columns, each the key's number,
// its (empty) label in reverse video and one blank.
inline constexpr int function_key_field = 8;
inline constexpr std::uint8_t function_key_number_attribute = 0x07;
inline constexpr std::uint8_t function_key_label_attribute = 0x70;

class Console {
 public:
  explicit Console(platform::Terminal& terminal);

  void clear_screen();
  void set_colour(int foreground);  // 0 to 31, else fails with 5
  void move_cursor(int row, int column);
  void print_text(const Text& item);
  void print_line(const Text& item);
  // Leaves the screen as the run ends: the function-key line off and the
  // model shown.
  void finish();

  // What the line entry needs of the console. These change the model
  // only; the caller presents when it has finished.
  platform::Terminal& terminal() { return terminal_; }
  platform::Screen& screen() { return screen_; }
  const platform::Screen& screen() const { return screen_; }
  int foreground() const { return foreground_; }
  int attribute() const { return attribute_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }  // 81 while pending
  void place_cursor(int row, int column);        // no checks
  // The line end of printing: the cursor to column 1 of the next row; from
  // row 24 or 25 it scrolls the printing area and stays on row 24.
  void end_line();
  // Scrolls rows 1 to 24 up by one; row 24 becomes blanks.
  void scroll_printing_area();
  // Draws one byte's glyph at the cursor, as printing does (no control
  // bytes acted on).
  void draw_byte(std::uint8_t byte);
  // Puts a byte into one cell in the current colours; the cursor stays.
  void put_cell(int row, int column, std::uint8_t byte);
  // Writes the bytes and CR LF to redirected standard output; the next
  // printed item starts a fresh output line.
  void write_output_line(const Text& bytes);
  bool function_key_line() const { return function_key_line_; }
  // On: row 25 shows the labels; off: row 25 is blanked.
  void set_function_key_line(bool on);
  void set_cursor_shape(platform::CursorShape shape);
  void bell() { terminal_.bell(); }
  bool output_redirected() const { return !terminal_.output_is_console(); }
  // Shows the screen model on the terminal (only what changed).
  void present();

 private:
  void print_item(const Text& item, bool line_end);
  void print_item_on_screen(const Text& item);
  void print_item_redirected(const Text& item, bool line_end);
  void act_on_control(std::uint8_t byte);
  void clear_cells();  // clear_screen without presenting
  void move_within_printing_area(int row_step, int column_step);
  void draw_function_key_line();
  void blank_row(int row);
  void end_output_line();

  platform::Terminal& terminal_;
  platform::Screen screen_{};
  int foreground_ = 7;
  int background_ = 0;
  int attribute_ = 7;
  int row_ = 1;
  int column_ = 1;
  bool function_key_line_ = false;
  int output_column_ = 1;  // column on redirected standard output
};

}  // namespace tarnivello
