/*
 * Drives whole line entries through a fake terminal: keys are queued, input_line runs until Enter,
 * a failure or the end of the run, and the returned text, the bells, the screen cells, the cursor
 * and the redirected output are compared. The fixture keeps one terminal and one console for a
 * whole test, so a later entry in the same test starts with the screen and cursor the earlier one
 * left. Queued keys must therefore be used up or cleared before the next case, and counters reset.
 */
#include "services/line_entry.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/channel_table.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

using platform::CursorShape;
using platform::Key;
using platform::KeyName;
using platform::Modifier;
using testing::failure_of;
using testing::status_of;

// Enter, Backspace, Tab and Esc are plain control bytes and pass through the byte table of
// edit_action; the cursor-pad keys below are named keys and may carry a modifier.
const Key enter = Key::of_byte(13);
const Key backspace = Key::of_byte(8);
const Key tab = Key::of_byte(9);
const Key esc = Key::of_byte(27);
const Key left = Key::named(KeyName::left);
const Key right = Key::named(KeyName::right);
const Key home = Key::named(KeyName::home);
const Key end = Key::named(KeyName::end);
const Key ins = Key::named(KeyName::insert);
const Key del = Key::named(KeyName::del);
const Key up = Key::named(KeyName::up);
const Key ctrl_left = Key::named(KeyName::left, Modifier::ctrl);
const Key ctrl_right = Key::named(KeyName::right, Modifier::ctrl);
const Key ctrl_end = Key::named(KeyName::end, Modifier::ctrl);
const Key ctrl_home = Key::named(KeyName::home, Modifier::ctrl);
const Key ctrl_t = Key::of_byte(20);
// The character travels in the byte field, where alt_action looks to tell a bell key from a silent
// one.
Key alt(char c) { return Key{KeyName::alt_key, static_cast<std::uint8_t>(c), 0, Modifier::alt}; }

// A run of keys written as typed text and single keys.
struct Piece {
  // One piece of typed text gives many keys, a single key gives one; the implicit constructors let
  // both stand side by side in one braced list.
  std::vector<Key> keys;
  Piece(const char* typed) {  // NOLINT: implicit on purpose
    for (const char* c = typed; *c != '\0'; ++c) {
      keys.push_back(Key::of_byte(static_cast<std::uint8_t>(*c)));
    }
  }
  // Goes through c_str(), so a zero byte in the string would end the typed text there; byte 0 has
  // to be given as a Key.
  Piece(const std::string& typed) : Piece(typed.c_str()) {}  // NOLINT
  Piece(Key key) : keys{key} {}                               // NOLINT
};

std::vector<Key> keys_of(std::initializer_list<Piece> pieces) {
  std::vector<Key> keys;
  for (const Piece& piece : pieces) keys.insert(keys.end(), piece.keys.begin(), piece.keys.end());
  return keys;
}

// Notes, for each key read, the cursor shape shown and whether key input
// was on.
class RecordingTerminal : public platform::FakeTerminal {
 public:
  // Noted before the key is handed over, so the element at index n is the shape shown after n keys
  // were handled, and the first one is the shape at the start of the entry.
  std::vector<CursorShape> shapes;
  bool read_outside_key_input = false;
  std::optional<Key> read_key() override {
    shapes.push_back(shown.cursor_shape);
    // Stays set once a single read happens with key input off, so one check at the end of a test
    // covers the reads before it.
    if (!in_key_input) read_outside_key_input = true;
    return FakeTerminal::read_key();
  }
};

// Member order matters: the channel table is built on the files, the console on the terminal, and
// the trap on both the channels and the terminal, so each must be declared after what it uses.
class LineEntryTest : public ::testing::Test {
 protected:
  platform::MemoryFileSystem files;
  ChannelTable channels{files};
  RecordingTerminal terminal;
  Console console{terminal};
  FailureTrap trap{channels, terminal};

  // Adds no Enter. A caller presses it separately, or follows with enter_line({}), which adds only
  // the Enter.
  void queue(std::initializer_list<Piece> pieces) {
    for (const Key& key : keys_of(pieces)) terminal.press(key);
  }
  // Queues the keys and Enter, and takes the line.
  Text enter_line(std::initializer_list<Piece> pieces) {
    queue(pieces);
    terminal.press(enter);
    return input_line(console, trap);
  }
  int failure_of_entry() {
    return failure_of([&] { input_line(console, trap); });
  }
  // True when the run ended with a status, false when input_line came back normally.
  bool entry_ends_run() {
    return status_of([&] { input_line(console, trap); }).has_value();
  }
  // Screen columns count from 1 and string indexes from 0, hence the subtraction.
  std::string shown_row(int row, int column, std::size_t length) const {
    return terminal.row_text(row).substr(static_cast<std::size_t>(column - 1), length);
  }
};

struct EditCase {
  const char* name;
  std::vector<Key> keys;  // Enter follows
  Text text;
  int bells;
};

TEST_F(LineEntryTest, KeysEditTheLine) {
  // Exactly as long as an entry may be: one more byte is refused, while overwriting within the
  // text is still allowed.
  const std::string letters(255, 'q');
  // Insert mode shows in where x lands: after "abc", Home, Ins and Right the position is 1 and the
  // move has ended insert mode, so x replaces b and gives "axc". For the Tab at the limit, 250
  // letters leave position 250, which is 2 past a multiple of 8; the 6 blanks would make 256, so
  // none is placed and the bell sounds once.
  const EditCase cases[] = {
      {"nothing typed", {}, "", 0},
      {"arrows do not change the text", keys_of({"abc", left, left}), "abc", 0},
      {"overwrite at the start", keys_of({"abc", home, "x"}), "xbc", 0},
      {"insert at the start", keys_of({"abc", home, ins, "x"}), "xabc", 0},
      {"Ctrl-R switches insert mode", keys_of({"abc", home, Key::of_byte(18), "x"}), "xabc", 0},
      {"Ins twice is overwrite again", keys_of({"abc", home, ins, ins, "x"}), "xbc", 0},
      {"a move ends insert mode", keys_of({"abc", home, ins, right, "x"}), "axc", 0},
      {"Ctrl-J ends insert mode", keys_of({"abc", home, ins, Key::of_byte(10), "x"}), "xbc", 0},
      {"Del keeps insert mode", keys_of({"abc", home, ins, del, "x"}), "xbc", 0},
      {"Tab keeps insert mode", keys_of({"ab", home, ins, tab, "x"}), "        xab", 0},
      {"a useless key keeps insert mode", keys_of({"ab", home, ins, up, "x"}), "xab", 1},
      {"End", keys_of({"abc", home, end, "d"}), "abcd", 0},
      {"Ctrl-K and Ctrl-N", keys_of({"abc", Key::of_byte(11), "x", Key::of_byte(14), "y"}),
       "xbcy", 0},
      {"Left at position 0 stays", keys_of({"abc", home, left, "x"}), "xbc", 0},
      {"Ctrl-] and Ctrl-\\", keys_of({"abc", Key::of_byte(29), Key::of_byte(29),
                                      Key::of_byte(28), "x"}),
       "abx", 0},
      {"Right at the end types a blank", keys_of({"ab", right, "c"}), "ab c", 0},
      {"Ctrl-\\ at the end types a blank", keys_of({"ab", Key::of_byte(28)}), "ab ", 0},
      {"word left to the nearest word start", keys_of({"one two three", ctrl_left, "X"}),
       "one two Xhree", 0},
      {"word left twice", keys_of({"one two three", ctrl_left, ctrl_left, "X"}),
       "one Xwo three", 0},
      {"word left from inside the first word", keys_of({"ab cd", home, right, ctrl_left, "X"}),
       "Xb cd", 0},
      {"word left with no word before", keys_of({"  ab", home, right, ctrl_left, "X"}),
       "X ab", 0},
      {"only letters and digits make words", keys_of({"a_b-9", Key::of_byte(2), "X"}),
       "a_b-X", 0},
      {"word right", keys_of({"one two", home, ctrl_right, "X"}), "one Xwo", 0},
      {"word right past the last word", keys_of({"one two", home, ctrl_right,
                                                 Key::of_byte(6), "X"}),
       "one twoX", 0},
      {"Ctrl-End deletes to the end", keys_of({"abcdef", home, right, right, ctrl_end}), "ab",
       0},
      {"Ctrl-E deletes to the end", keys_of({"abcdef", left, left, Key::of_byte(5), "x"}),
       "abcdx", 0},
      {"Esc deletes everything", keys_of({"abc", left, esc, "x"}), "x", 0},
      {"Ctrl-U deletes everything", keys_of({"abc", Key::of_byte(21)}), "", 0},
      {"Backspace", keys_of({"abc", backspace}), "ab", 0},
      {"Backspace inside", keys_of({"abc", left, backspace}), "ac", 0},
      {"Backspace at 0 deletes the first byte", keys_of({"abc", home, backspace}), "bc", 0},
      {"Backspace on nothing", keys_of({backspace}), "", 0},
      {"Del at the position", keys_of({"abc", home, del}), "bc", 0},
      {"Del at the end does nothing", keys_of({"abc", del}), "abc", 0},
      {"Tab to the next multiple of 8", keys_of({"ab", tab, "x"}), "ab      x", 0},
      {"Tab from a multiple of 8", keys_of({"12345678", tab, "x"}), "12345678        x", 0},
      {"Tab overwrites", keys_of({"abcdefghij", home, tab}), "        ij", 0},
      {"bell keys", keys_of({"a", up, ctrl_home, Key::function(3, Modifier::shift),
                             Key::of_byte(7), Key::of_byte(12), Key::of_byte(30),
                             alt('x'), alt('Q'), alt('7'), alt('-'), alt('='),
                             Key::named(KeyName::no_use), "b"}),
       "ab", 12},
      {"silent keys", keys_of({"a", Key::function(1), Key::function(12),
                               Key::named(KeyName::left, Modifier::alt), alt('['), alt(';'),
                               alt('/'), "b"}),
       "ab", 0},
      {"Ctrl letters and 127 are typed", keys_of({Key::of_byte(1), Key::of_byte(4),
                                                  Key::of_byte(26), Key::of_byte(127),
                                                  Key::of_byte(255)}),
       "\x01\x04\x1a\x7f\xff", 0},
      {"Ctrl-T leaves the text alone", keys_of({"a", ctrl_t, "b", ctrl_t}), "ab", 0},
      {"255 bytes and one more", keys_of({letters, "z"}), letters, 1},
      {"overwriting at the limit is allowed", keys_of({letters, home, "z"}),
       "z" + letters.substr(1), 0},
      {"inserting at the limit is refused", keys_of({letters, home, ins, "z"}), letters, 1},
      {"Right at the limit is refused", keys_of({letters, right}), letters, 1},
      {"Tab past the limit is refused whole", keys_of({letters.substr(5), tab}),
       letters.substr(5), 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The terminal is shared by the cases, so bells from the last one must not be counted again.
    terminal.bells = 0;
    for (const Key& key : c.keys) terminal.press(key);
    terminal.press(enter);
    EXPECT_EQ(input_line(console, trap), c.text);
    EXPECT_EQ(terminal.bells, c.bells);
    // A key left unread would become the first key of the next case.
    EXPECT_TRUE(terminal.keys.empty());
  }
}

TEST_F(LineEntryTest, WaitingBytesArePlacedInGroupsOfSixteen) {
  // Makes queued console keys count as already waiting; without it the bytes would be placed one
  // at a time and the line would fill up to 255.
  terminal.keys_waiting = true;
  // 15 groups of 16 fit; the 16th would reach 256 and is refused whole;
  // the last 4 bytes fit again.
  EXPECT_EQ(enter_line({std::string(260, 'w')}), std::string(244, 'w'));
  // One bell for the whole refused group, not one for each of its 16 bytes.
  EXPECT_EQ(terminal.bells, 1);
  // Another key ends a group and is acted on after it.
  EXPECT_EQ(enter_line({"abc", home, "xy"}), "xyc");
}

TEST_F(LineEntryTest, EchoIsDrawnInTheCurrentColoursAndTheLineEnds) {
  console.set_colour(14);
  console.move_cursor(3, 5);
  EXPECT_EQ(enter_line({"abc"}), "abc");
  EXPECT_EQ(shown_row(3, 5, 4), "abc ");
  // The echo takes the colour set before the entry began.
  EXPECT_EQ(terminal.shown.at(3, 5).attribute, 14);
  EXPECT_EQ(console.cursor_row(), 4);
  EXPECT_EQ(console.cursor_column(), 1);
  EXPECT_FALSE(terminal.in_key_input);
  EXPECT_FALSE(terminal.read_outside_key_input);
}

TEST_F(LineEntryTest, EchoRunsIntoTheNextRow) {
  // Column 75 leaves six cells on row 3, so byte 6 is the first on row 4. After Left the position
  // is 9, still on row 4, and Enter therefore goes to row 5.
  console.move_cursor(3, 75);
  queue({"0123456789", left});
  terminal.press(enter);
  input_line(console, trap);
  EXPECT_EQ(shown_row(3, 75, 6), "012345");
  EXPECT_EQ(shown_row(4, 1, 5), "6789 ");
  EXPECT_EQ(console.cursor_row(), 5);
}

TEST_F(LineEntryTest, EchoScrollsThePrintingAreaAtRow24AndKeepsRow25) {
  console.move_cursor(1, 1);
  console.print_text("top");
  console.move_cursor(25, 1);
  console.print_text("bottom");
  // Byte 6 would fall on row 25, so the printing area scrolls once and the start of the text moves
  // from row 24 to row 23.
  console.move_cursor(24, 75);
  // Enter from the first row of the text, now row 23, needs no scrolling.
  EXPECT_EQ(enter_line({"0123456789", home}), "0123456789");
  EXPECT_EQ(shown_row(23, 75, 6), "012345");
  EXPECT_EQ(shown_row(24, 1, 5), "6789 ");
  EXPECT_EQ(shown_row(25, 1, 6), "bottom");
  // The single scroll pushed "top" off row 1, while row 25 kept its text.
  EXPECT_EQ(shown_row(1, 1, 3), "   ");
  EXPECT_EQ(console.cursor_row(), 24);
  // Enter from row 24 scrolls once more.
  console.move_cursor(24, 1);
  EXPECT_EQ(enter_line({"z"}), "z");
  // z was drawn over the 6 of "6789" on row 24, and the scroll at Enter then carried that row up
  // to 23.
  EXPECT_EQ(shown_row(23, 1, 4), "z789");  // only the entry's own cells change
  EXPECT_EQ(shown_row(22, 75, 6), "012345");
  EXPECT_EQ(console.cursor_row(), 24);
}

TEST_F(LineEntryTest, EchoBegunOnRow25WrapsOntoRow24AfterOneScroll) {
  // Each row carries its own number, so the labels found later tell how far a row has moved.
  for (int row = 1; row <= platform::screen_rows; ++row) {
    console.move_cursor(row, 1);
    console.print_text(std::to_string(row));
  }
  console.move_cursor(25, 75);
  // Row 25 keeps the first six bytes; the wrap scrolls the printing area
  // once and the rest goes to row 24. Enter, from row 25, scrolls once more.
  EXPECT_EQ(enter_line({"0123456789", home, "X"}), "X123456789");
  EXPECT_EQ(shown_row(25, 1, 2), "25");
  EXPECT_EQ(shown_row(25, 75, 6), "X12345");
  // These bytes were drawn on row 24 after the wrap; the scroll at Enter moved them up one row.
  EXPECT_EQ(shown_row(23, 1, 5), "6789 ");
  // The label of row 24 has moved up twice, once for the wrap and once for Enter.
  EXPECT_EQ(shown_row(22, 1, 3), "24 ");
  EXPECT_EQ(console.cursor_row(), 24);
  EXPECT_EQ(console.cursor_column(), 1);
}

TEST_F(LineEntryTest, DeletingBlanksTheCellsTheTextLeaves) {
  // Three cells remain on row 2, so "def" starts out on row 3. After two deletions only "f"
  // belongs there, and the two cells behind it have to be blanked.
  console.move_cursor(2, 78);
  queue({"abcdef", home, del, del});
  EXPECT_EQ(enter_line({}), "cdef");
  EXPECT_EQ(shown_row(2, 78, 3), "cde");
  EXPECT_EQ(shown_row(3, 1, 4), "f   ");
  console.move_cursor(6, 1);
  // Esc empties the text, so the redraw has nothing but old cells to cover: all six become blanks.
  EXPECT_EQ(enter_line({"abcdef", esc}), "");
  EXPECT_EQ(shown_row(6, 1, 6), "      ");
}

TEST_F(LineEntryTest, EnterEndsTheLineFromTheRowOfTheCursor) {
  const struct {
    const char* name;
    std::vector<Key> keys;
    int row;
  } cases[] = {
      {"cursor on the first of two rows", keys_of({std::string(20, 'k'), home}), 11},
      {"cursor on the second row", keys_of({std::string(20, 'k')}), 12},
      {"text ending in column 80, cursor pending", keys_of({std::string(10, 'k')}), 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ten cells remain on row 10. Twenty bytes fill them and ten more on row 11, so Enter from the
    // end leads to row 12, but after Home to row 11. Ten bytes end exactly in column 80 with the
    // cursor still pending on row 10, so Enter gives row 11 and not 12.
    console.move_cursor(10, 71);
    for (const Key& key : c.keys) terminal.press(key);
    terminal.press(enter);
    input_line(console, trap);
    EXPECT_EQ(console.cursor_row(), c.row);
    EXPECT_EQ(console.cursor_column(), 1);
  }
}

TEST_F(LineEntryTest, EntryFromThePendingColumnStartsOnTheNextRow) {
  console.move_cursor(5, 1);
  // Eighty bytes fill row 5 and leave the cursor pending in column 81, so the first byte of the
  // entry belongs in column 1 of row 6.
  console.print_text(std::string(80, '-'));
  EXPECT_EQ(enter_line({"ab"}), "ab");
  EXPECT_EQ(shown_row(6, 1, 3), "ab ");
  EXPECT_EQ(console.cursor_row(), 7);
}

TEST_F(LineEntryTest, CursorShapeShowsInsertMode) {
  queue({"a", ins, "b", home, "c"});
  EXPECT_EQ(enter_line({}), "cb");
  // One shape for each of the six reads, Enter included: Ins turns the half block on before "b" is
  // read, typing "b" keeps it, and Home brings the underline back before "c".
  const std::vector<CursorShape> expected = {
      CursorShape::underline,  CursorShape::underline,  CursorShape::half_block,
      CursorShape::half_block, CursorShape::underline, CursorShape::underline};
  EXPECT_EQ(terminal.shapes, expected);
  EXPECT_EQ(terminal.shown.cursor_shape, CursorShape::underline);
  // Insert mode does not carry over to the next entry.
  EXPECT_EQ(enter_line({"ab", home, ins}), "ab");
  // Drops the shapes of the earlier entries, so that front() is the one shown before the first key
  // of the next entry.
  terminal.shapes.clear();
  EXPECT_EQ(enter_line({"ab", home, "x"}), "xb");
  EXPECT_EQ(terminal.shapes.front(), CursorShape::underline);
}

TEST_F(LineEntryTest, CtrlTSwitchesTheFunctionKeyLine) {
  // The switch acts at once, in the middle of an entry, and adds nothing to the text.
  EXPECT_EQ(enter_line({"a", ctrl_t}), "a");
  EXPECT_TRUE(console.function_key_line());
  EXPECT_EQ(shown_row(25, 1, 10), "1       2 ");
  EXPECT_EQ(enter_line({ctrl_t}), "");
  EXPECT_FALSE(console.function_key_line());
  // Switching the line off blanks the whole of row 25.
  EXPECT_EQ(terminal.row_text(25), std::string(80, ' '));
}

TEST_F(LineEntryTest, RedirectedInputGivesBytesAsKeys) {
  terminal.input_console = false;
  // The LF after each CR is left for the next entry, where it only turns insert mode off and adds
  // no text. In the second line Backspace leaves "a", x makes "ax", and the tab from position 2
  // adds 6 blanks. The last literal is split because "\x1bcd" would be read as one longer hex
  // escape.
  terminal.type("C:\\TXT\r\nab\x08x\tq\r\n\x1b" "cd\r");
  EXPECT_EQ(input_line(console, trap), "C:\\TXT");
  EXPECT_EQ(input_line(console, trap), "ax      q");
  EXPECT_EQ(input_line(console, trap), "cd");
  // Redirected input always counts as waiting, so bytes come in groups.
  terminal.type(std::string(260, 'r') + "\r");
  EXPECT_EQ(input_line(console, trap).size(), 244u);
}

TEST_F(LineEntryTest, RedirectedInputThatEndsBeforeCrFailsWith62) {
  terminal.input_console = false;
  // No input at all fails in the same way as input that breaks off.
  EXPECT_EQ(failure_of_entry(), 62);
  EXPECT_FALSE(terminal.in_key_input);
  // Three typed bytes and an LF still make no finished answer, so the text is not returned.
  terminal.type("abc\n");
  EXPECT_EQ(failure_of_entry(), 62);
  EXPECT_FALSE(terminal.in_key_input);
  EXPECT_EQ(terminal.shown.cursor_shape, CursorShape::underline);
  // The cause says where the answer was to come from.
  for (bool on_console : {false, true}) {
    // The queue is empty in both rounds; only the origin of the input differs, and with it the
    // reason given.
    terminal.input_console = on_console;
    auto failure = testing::caught([&] { input_line(console, trap); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause().reason,
              on_console ? "the terminal closed before the answer was complete"
                      : "standard input ended before the answer was complete; an answer ends "
                        "with CR (an LF alone is ignored)");
  }
}

TEST_F(LineEntryTest, BreakEndsTheRun) {
  const struct {
    const char* name;
    bool input_console;
    Key break_key;
  } cases[] = {
      {"Ctrl-C", true, Key::of_byte(3)},
      {"Ctrl-Break", true, Key::named(KeyName::ctrl_break)},
      {"byte 3 from redirected input", false, Key::of_byte(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The break message is looked for at the very start of the output, so nothing from an earlier
    // case may stand before it.
    terminal.output.clear();
    terminal.keys.clear();
    terminal.input_console = c.input_console;
    // The keys after the break must not be acted on; they show whether what was waiting is
    // discarded or left in place.
    queue({"ab", c.break_key, "cd", enter});
    EXPECT_TRUE(entry_ends_run());
    EXPECT_EQ(terminal.output.substr(0, 7), "*Break*");
    EXPECT_FALSE(terminal.in_key_input);
    // Keys still waiting are discarded from the keyboard.
    EXPECT_EQ(terminal.keys.empty(), c.input_console);
  }
}

TEST_F(LineEntryTest, TerminationSignalEndsTheRun) {
  terminal.signal = 15;
  queue({"a", enter});
  // The end status is 128 plus the signal number, here 143, although an Enter was queued.
  EXPECT_EQ(status_of([&] { input_line(console, trap); }), 128 + 15);
  // next_key does not call leave() when a signal ends the run, so the destructor of KeyInput has
  // to cover this road.
  EXPECT_FALSE(terminal.in_key_input);
}

TEST_F(LineEntryTest, RedirectedOutputGetsTheTailAndThenTheWholeText) {
  const struct {
    const char* name;
    std::vector<Key> keys;
    std::string output;
  } cases[] = {
      {"Enter at the end", keys_of({"abc"}), "abc\r\n"},
      {"Enter inside", keys_of({"abcdef", left, left}), "efabcdef\r\n"},
      {"Enter at the start", keys_of({"abc", home}), "abcabc\r\n"},
      {"nothing typed", {}, "\r\n"},
  };
  // Only the output is redirected; the input is still a console, so the echo goes on drawing.
  terminal.output_console = false;
  // With "abcdef" and two Lefts the position is 4, so "ef" comes out before the whole text. The
  // last case types nothing, so row 4 still holds what the cases before it drew.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminal.output.clear();
    console.move_cursor(4, 1);
    for (const Key& key : c.keys) terminal.press(key);
    terminal.press(enter);
    input_line(console, trap);
    EXPECT_EQ(terminal.output, c.output);
    EXPECT_EQ(console.cursor_row(), 5);
  }
  // The echo stays on the screen model.
  EXPECT_EQ(shown_row(4, 1, 3), "abc");
}

TEST_F(LineEntryTest, NothingIsEchoedWhenBothStreamsAreRedirected) {
  terminal.output_console = false;
  terminal.input_console = false;
  console.move_cursor(4, 1);
  // 70 bytes here and 15 later make 85, more than a row of 80, so a line end would appear between
  // them if the entry had not started a fresh output line.
  console.print_text(std::string(70, 'p'));
  terminal.type("abc\r\n");
  EXPECT_EQ(input_line(console, trap), "abc");
  // Neither the printed text nor the echo reaches the screen cells, yet the cursor row still moves
  // on.
  EXPECT_EQ(terminal.row_text(4), std::string(80, ' '));
  EXPECT_EQ(console.cursor_row(), 5);
  // The entry's line end starts a fresh output line: 15 more bytes fit
  // after it, with no line end put in front of them.
  console.print_text(std::string(15, 'y'));
  EXPECT_EQ(terminal.output, std::string(70, 'p') + "abc\r\n" + std::string(15, 'y'));
}

}  // namespace
}  // namespace tarnivello
