#include "services/console.hpp"

#include "services/failure.hpp"
#include "services/failure_trap.hpp"

namespace tarnivello {

// STUB: prints to standard output only.
Console::Console(platform::Terminal& terminal) : terminal_(terminal) {}
void Console::clear_screen() {}
void Console::set_colour(int foreground) {
  if (foreground < 0 || foreground > 31) raise_failure(5);
  foreground_ = foreground;
}
void Console::move_cursor(int, int) {}
void Console::print_text(const Text& item) { terminal_.write_output(item); }
void Console::print_line(const Text& item) { terminal_.write_output(item + "\r\n"); }
void Console::end_run(FailureTrap& trap) { trap.end_run(); }
void Console::place_cursor(int row, int column) { row_ = row; column_ = column; }
void Console::end_line() {}
void Console::scroll_printing_area() {}
void Console::draw_byte(std::uint8_t) {}
void Console::set_function_key_line(bool on) { function_key_line_ = on; }
void Console::set_cursor_shape(platform::CursorShape) {}
void Console::present() {}

}  // namespace tarnivello
