/*
 * Reads keys until Enter and builds one line of text, with the text, the position and the insert
 * flag kept together in one LineText. Each key is mapped to an action, the action changes the
 * line, and the echo draws the changed part and then the cursor before the next key is read. Typed
 * bytes already waiting are gathered and placed as one piece; the key that stops the gathering is
 * held and served first. Key input is on from the start of the entry, and on leaving, the
 * underline cursor comes back before key input is turned off.
 */
#include "services/line_entry.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/host/terminal.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "services/line_echo.hpp"
#include "services/line_keys.hpp"
#include "services/line_text.hpp"

namespace tarnivello {

namespace {

constexpr std::size_t longest_group = 16;
constexpr std::size_t tab_stop = 8;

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
  // True until the first end(). leave() ends key input early and the destructor then does nothing
  // more; when an exception skips leave(), the destructor is what ends it.
  bool active_ = true;
};

// The keys and what they do: each edits the line and has the echo show the
// change.
class LineEditor {
 public:
  LineEditor(Console& console, FailureTrap& trap)
      : console_(console), terminal_(console.terminal()), trap_(trap), echo_(console) {}

  Text run();

 private:
  platform::Key next_key(KeyInput& input);
  void type_group(std::uint8_t first, KeyInput& input);
  void act(EditAction action);
  void type(const Text& bytes);
  void erase_bytes(std::size_t from, std::size_t count);
  void leave(KeyInput& input);

  Console& console_;
  platform::Terminal& terminal_;
  FailureTrap& trap_;
  LineText line_;
  // Takes the cursor's place at construction as the start of the text, so the editor must be built
  // after the cursor is where the entry begins.
  LineEcho echo_;
  std::optional<platform::Key> held_;  // read while collecting a group
};

Text LineEditor::run() {
  KeyInput input(terminal_);
  echo_.show_cursor(line_);
  for (;;) {
    platform::Key key = next_key(input);
    EditAction action = edit_action(key);
    if (action == EditAction::type) {
      type_group(key.byte, input);
    } else if (action == EditAction::break_run) {
      // Cursor shape and key input are put back before the trap takes over, as control need not
      // return here.
      leave(input);
      trap_.end_with_break();
    } else if (action == EditAction::enter) {
      break;
    } else {
      act(action);
    }
    echo_.show_cursor(line_);
  }
  echo_.end_line(line_);
  leave(input);
  return line_.text;
}

platform::Key LineEditor::next_key(KeyInput& input) {
  // A held key was read, and signals checked, during the last group, so it is handed out without
  // touching the terminal.
  if (held_) {
    platform::Key key = *held_;
    held_.reset();
    return key;
  }
  std::optional<platform::Key> key = terminal_.read_key();
  // Signals are looked at before the empty result is, so a pending signal comes ahead of the
  // end-of-input failure.
  trap_.check_signals();
  if (!key) {
    leave(input);
    raise_failure(FailureNumber::input_past_end_of_file, {"", terminal_.input_is_console()
                               ? "the terminal closed before the answer was complete"
                               : "standard input ended before the answer was complete; an answer "
                                 "ends with CR (an LF alone is ignored)"});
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
      // The bytes gathered so far are still typed first: with "ab" and then Ctrl-C waiting, "ab"
      // enters the line and the break follows.
      held_ = key;
      break;
    }
    group += static_cast<char>(key.byte);
  }
  type(group);
}

void LineEditor::act(EditAction action) {
  std::size_t& position = line_.position;
  const std::size_t length = line_.text.size();
  switch (action) {
    case EditAction::backspace:
      if (position > 0) {
        --position;
        erase_bytes(position, 1);
      } else {
        erase_bytes(0, 1);
      }
      break;
    case EditAction::delete_at:
      erase_bytes(position, 1);
      break;
    case EditAction::left:
      if (position > 0) --position;
      break;
    case EditAction::right:
      if (position < length) {
        ++position;
      } else {
        type(" ");
      }
      break;
    case EditAction::home:
      position = 0;
      break;
    case EditAction::end:
      position = length;
      break;
    case EditAction::word_left:
      position = word_start_before(line_);
      break;
    case EditAction::word_right:
      position = word_start_after(line_);
      break;
    case EditAction::delete_to_end:
      erase_bytes(position, length - position);
      break;
    case EditAction::erase:
      position = 0;
      erase_bytes(0, length);
      break;
    case EditAction::tab:
      // From position 2 this is 6 blanks, from position 8 a full 8. They go in as one piece, so
      // they are placed or refused together.
      type(Text(tab_stop - position % tab_stop, ' '));
      break;
    case EditAction::toggle_insert:
      line_.insert = !line_.insert;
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
  // insert_off has no case above: clearing the flag here is all it does.
  if (!keeps_insert_mode(action)) line_.insert = false;
}

// Bytes that would make the text too long are refused with the bell.
void LineEditor::type(const Text& bytes) {
  if (std::optional<TextChange> change = place(line_, bytes)) {
    echo_.redraw(line_, *change);
  } else {
    console_.bell();
  }
}

void LineEditor::erase_bytes(std::size_t from, std::size_t count) {
  if (std::optional<TextChange> change = erase(line_, from, count)) echo_.redraw(line_, *change);
}

void LineEditor::leave(KeyInput& input) {
  echo_.leave();
  input.end();
}

}  // namespace

Text input_line(Console& console, FailureTrap& trap) {
  LineEditor editor(console, trap);
  return editor.run();
}

}  // namespace tarnivello
