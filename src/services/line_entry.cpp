#include "services/line_entry.hpp"

#include <algorithm>
#include <optional>

#include "platform/terminal.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "services/line_keys.hpp"

namespace tarnivello {

namespace {

constexpr std::size_t longest_group = 16;
constexpr std::size_t tab_stop = 8;
constexpr int columns = platform::screen_columns;

bool is_word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Keys are read only while this lives; every road out ends key input.
class KeyInput {
 public:
  explicit KeyInput(platform::Terminal& terminal) : terminal_(terminal) {
    terminal_.begin_key_input();
  }
  ~KeyInput() { end(); }
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;
  void end() {
    if (!active_) return;
    active_ = false;
    terminal_.end_key_input();
  }

 private:
  platform::Terminal& terminal_;
  bool active_ = true;
};

class LineEditor {
 public:
  LineEditor(Console& console, FailureTrap& trap)
      : console_(console),
        terminal_(console.terminal()),
        trap_(trap),
        // With both streams redirected nothing is echoed at all.
        echo_(terminal_.input_is_console() || terminal_.output_is_console()),
        on_last_row_(console.cursor_row() == function_key_row),
        // Below row 25 lies nothing: the text's next row is row 25 again
        // until the first line end scrolls the printing area.
        start_row_(on_last_row_ ? printing_rows : console.cursor_row()),
        start_column_(console.cursor_column()) {}

  Text run();

 private:
  platform::Key next_key(KeyInput& input);
  void type_group(std::uint8_t first, KeyInput& input);
  void act(EditAction action);
  void place(const Text& bytes);
  void erase(std::size_t from, std::size_t count);
  void redraw_from(std::size_t from, std::size_t old_length);
  void draw_at(std::size_t index, std::uint8_t byte);
  void show_cursor();
  void leave(KeyInput& input);
  std::size_t word_start_before() const;
  std::size_t word_start_after() const;
  int row_of(int text_row) const;

  Console& console_;
  platform::Terminal& terminal_;
  FailureTrap& trap_;
  bool echo_;
  bool on_last_row_;  // begun on row 25: the first row of the text stays there
  int start_row_;     // the row of the text's first row, but see on_last_row_
  int start_column_;  // 1 to 81 (81: byte 0 goes to the next row)
  Text text_;
  std::size_t position_ = 0;
  bool insert_ = false;
  std::optional<platform::Key> held_;  // read while collecting a group
};

Text LineEditor::run() {
  KeyInput input(terminal_);
  show_cursor();
  for (;;) {
    platform::Key key = next_key(input);
    EditAction action = edit_action(key);
    if (action == EditAction::type) {
      type_group(key.byte, input);
    } else if (action == EditAction::break_run) {
      leave(input);
      trap_.end_with_break();
    } else if (action == EditAction::enter) {
      break;
    } else {
      act(action);
    }
    show_cursor();
  }
  if (console_.output_redirected()) {
    console_.write_output_line(text_.substr(position_) + text_);
  }
  console_.end_line();
  leave(input);
  return text_;
}

platform::Key LineEditor::next_key(KeyInput& input) {
  if (held_) {
    platform::Key key = *held_;
    held_.reset();
    return key;
  }
  std::optional<platform::Key> key = terminal_.read_key();
  trap_.check_signals();
  if (!key) {
    leave(input);
    raise_failure(62);
  }
  return *key;
}

// Typed bytes already waiting are placed together, up to 16; a key of
// another kind ends the group and is acted on next.
void LineEditor::type_group(std::uint8_t first, KeyInput& input) {
  Text group(1, static_cast<char>(first));
  while (group.size() < longest_group && terminal_.key_waiting()) {
    platform::Key key = next_key(input);
    if (edit_action(key) != EditAction::type) {
      held_ = key;
      break;
    }
    group += static_cast<char>(key.byte);
  }
  place(group);
}

void LineEditor::act(EditAction action) {
  const std::size_t length = text_.size();
  switch (action) {
    case EditAction::backspace:
      if (position_ > 0) {
        --position_;
        erase(position_, 1);
      } else {
        erase(0, 1);
      }
      break;
    case EditAction::delete_at:
      erase(position_, 1);
      break;
    case EditAction::left:
      if (position_ > 0) --position_;
      break;
    case EditAction::right:
      if (position_ < length) {
        ++position_;
      } else {
        place(" ");
      }
      break;
    case EditAction::home:
      position_ = 0;
      break;
    case EditAction::end:
      position_ = length;
      break;
    case EditAction::word_left:
      position_ = word_start_before();
      break;
    case EditAction::word_right:
      position_ = word_start_after();
      break;
    case EditAction::delete_to_end:
      erase(position_, length - position_);
      break;
    case EditAction::erase:
      position_ = 0;
      erase(0, length);
      break;
    case EditAction::tab:
      place(Text(tab_stop - position_ % tab_stop, ' '));
      break;
    case EditAction::toggle_insert:
      insert_ = !insert_;
      break;
    case EditAction::toggle_function_keys:
      console_.set_function_key_line(!console_.function_key_line());
      break;
    case EditAction::bell:
      console_.bell();
      break;
    default:
      break;
  }
  if (!keeps_insert_mode(action)) insert_ = false;
}

// Puts bytes at the position as typing does; refused whole, with the bell,
// when the text would grow past its limit.
void LineEditor::place(const Text& bytes) {
  const std::size_t old_length = text_.size();
  std::size_t new_length =
      insert_ ? old_length + bytes.size() : std::max(old_length, position_ + bytes.size());
  if (new_length > longest_entry) {
    console_.bell();
    return;
  }
  if (insert_) {
    text_.insert(position_, bytes);
  } else {
    text_.replace(position_, std::min(bytes.size(), old_length - position_), bytes);
  }
  redraw_from(position_, old_length);
  position_ += bytes.size();
}

void LineEditor::erase(std::size_t from, std::size_t count) {
  if (from >= text_.size() || count == 0) return;
  const std::size_t old_length = text_.size();
  text_.erase(from, count);
  redraw_from(from, old_length);
}

// Draws the text from a changed place to its end and blanks the cells that
// it covered before and covers no longer.
void LineEditor::redraw_from(std::size_t from, std::size_t old_length) {
  if (!echo_) return;
  const std::size_t end = std::max(text_.size(), old_length);
  for (std::size_t index = from; index < end; ++index) {
    draw_at(index, index < text_.size() ? static_cast<std::uint8_t>(text_[index]) : 32);
  }
}

void LineEditor::draw_at(std::size_t index, std::uint8_t byte) {
  const int offset = start_column_ - 1 + static_cast<int>(index);
  // A text that runs past the bottom of the printing area scrolls it, as
  // printing does; an entry begun on row 25 keeps its first row there.
  while (row_of(offset / columns) > printing_rows && !(on_last_row_ && offset < columns)) {
    console_.scroll_printing_area();
    --start_row_;
  }
  console_.put_cell(row_of(offset / columns), offset % columns + 1, byte);
}

int LineEditor::row_of(int text_row) const {
  if (on_last_row_ && text_row == 0) return function_key_row;
  return start_row_ + text_row;
}

// The cursor at the editing position; after a byte in column 80 at the
// end of the text it is pending in column 81, as in printing.
void LineEditor::show_cursor() {
  if (echo_) {
    const int offset = start_column_ - 1 + static_cast<int>(position_);
    if (position_ == text_.size() && offset > 0 && offset % columns == 0) {
      console_.place_cursor(row_of(offset / columns - 1), pending_column);
    } else {
      console_.place_cursor(row_of(offset / columns), offset % columns + 1);
    }
  }
  console_.set_cursor_shape(insert_ ? platform::CursorShape::half_block
                                    : platform::CursorShape::underline);
  console_.present();
}

void LineEditor::leave(KeyInput& input) {
  console_.set_cursor_shape(platform::CursorShape::underline);
  console_.present();
  input.end();
}

std::size_t LineEditor::word_start_before() const {
  for (std::size_t index = position_; index > 0; --index) {
    std::size_t start = index - 1;
    if (is_word_byte(text_[start]) && (start == 0 || !is_word_byte(text_[start - 1]))) {
      return start;
    }
  }
  return 0;
}

std::size_t LineEditor::word_start_after() const {
  for (std::size_t index = position_ + 1; index < text_.size(); ++index) {
    if (is_word_byte(text_[index]) && !is_word_byte(text_[index - 1])) return index;
  }
  return text_.size();
}

}  // namespace

Text input_line(Console& console, FailureTrap& trap) {
  LineEditor editor(console, trap);
  return editor.run();
}

}  // namespace tarnivello
