/*
 * Drives a Console over a fake terminal and checks both sides: the cursor the console keeps, and
 * the cells, cursor, bells and output bytes the terminal records. Rows and columns count from 1;
 * rows 1 to 24 are the printing area, which scrolls, and row 25 stands apart. Column 81 means a
 * full row whose move to the next one is still pending. With redirected output the bytes are
 * compared as one string instead.
 */
#include "services/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/fakes/fake_terminal.hpp"
#include "services/failure.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

using platform::Cell;
using testing::failure_of;

// Distinct printable bytes, so that a cell shows which byte of an item it holds.
Text item_of(std::size_t length) {
  Text item;
  // The letters repeat after 26 bytes but a row holds 80: index 80 gives 80 % 26 = 2, so a wrapped
  // item starts its second row with 'C', not with 'A' again.
  for (std::size_t i = 0; i < length; ++i) item += static_cast<char>('A' + i % 26);
  return item;
}

class ConsoleTest : public ::testing::Test {
 protected:
  platform::FakeTerminal terminal;
  Console console{terminal};

  const Cell& shown(int row, int column) const { return terminal.shown.at(row, column); }
  void expect_cursor(int row, int column) const {
    EXPECT_EQ(console.cursor_row(), row);
    EXPECT_EQ(console.cursor_column(), column);
  }
  // Marks each row with its number in column 1.
  void mark_rows() {
    // Uses print_text, since a line end on row 24 or 25 would scroll the marks already made.
    for (int row = 1; row <= platform::screen_rows; ++row) {
      console.move_cursor(row, 1);
      console.print_text(std::to_string(row));
    }
  }
};

struct FitCase {
  const char* name;
  int column;
  std::size_t length;
  bool line_end;
  int first_row, first_column;  // where the item's first byte lands
  int last_row, last_column;    // and its last
  int cursor_row, cursor_column;
};

// An item that would pass column 80 starts on the next row, unless it begins at column 1. From
// column 66, 15 bytes end at 66 + 15 - 1 = 80 and stay; from 71 they would end at 85 and move.
// Longer items then wrap: 256 bytes from row 6 fill three rows and leave 16 on row 9.
TEST_F(ConsoleTest, PrintingKeepsToTheFitRuleAndWraps) {
  const FitCase cases[] = {
      {"fits to column 80, cursor pending", 66, 15, false, 5, 66, 5, 80, 5, 81},
      {"does not fit from column 71", 71, 15, false, 6, 1, 6, 15, 6, 16},
      {"80 bytes fill one row", 1, 80, true, 5, 1, 5, 80, 6, 1},
      {"100 bytes wrap onto the next row", 1, 100, true, 5, 1, 6, 20, 7, 1},
      {"banner line in place", 25, 22, true, 5, 25, 5, 46, 6, 1},
      {"longer than a row, not from column 1", 10, 90, false, 6, 1, 7, 10, 7, 11},
      {"256 bytes never fit in the rest", 80, 256, false, 6, 1, 9, 16, 9, 17},
      {"a row-long item from column 1 starts in place", 1, 300, false, 5, 1, 8, 60, 8, 61},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.clear_screen();
    console.move_cursor(5, c.column);
    Text item = item_of(c.length);
    // After exactly 80 bytes the line end uses up the pending move, so the cursor goes to row 6,
    // not to row 7.
    if (c.line_end) {
      console.print_line(item);
    } else {
      console.print_text(item);
    }
    EXPECT_EQ(shown(c.first_row, c.first_column).byte, static_cast<std::uint8_t>(item.front()));
    EXPECT_EQ(shown(c.last_row, c.last_column).byte, static_cast<std::uint8_t>(item.back()));
    expect_cursor(c.cursor_row, c.cursor_column);
    // The terminal has no column 81, so a pending cursor is expected to show at column 80.
    EXPECT_EQ(terminal.shown.cursor_column, std::min(c.cursor_column, 80));
  }
}

TEST_F(ConsoleTest, PendingColumnMovesToTheNextRowOnlyForTheNextByte) {
  console.print_text(item_of(80));
  expect_cursor(1, 81);
  // An empty item has no byte to place, so the move to row 2 must stay pending.
  console.print_text("");
  expect_cursor(1, 81);
  console.print_text("x");
  EXPECT_EQ(shown(2, 1).byte, 'x');
  expect_cursor(2, 2);
}

TEST_F(ConsoleTest, EndingALineOnRow24ScrollsTheRowsAboveAndKeepsRow25) {
  mark_rows();
  console.set_colour(12);
  console.move_cursor(24, 5);
  console.print_line("X");
  EXPECT_EQ(terminal.row_text(1).substr(0, 2), "2 ");
  EXPECT_EQ(terminal.row_text(23).substr(0, 5), "24  X");
  EXPECT_EQ(terminal.row_text(24), std::string(80, ' '));
  EXPECT_EQ(shown(24, 1).attribute, 12);
  EXPECT_EQ(shown(24, 80).attribute, 12);
  EXPECT_EQ(terminal.row_text(25).substr(0, 3), "25 ");
  expect_cursor(24, 1);
}

TEST_F(ConsoleTest, EndingALineOnRow25ScrollsThePrintingArea) {
  mark_rows();
  console.move_cursor(25, 10);
  console.print_line("Y");
  EXPECT_EQ(terminal.row_text(23).substr(0, 2), "24");
  EXPECT_EQ(terminal.row_text(24), std::string(80, ' '));
  EXPECT_EQ(terminal.row_text(25).substr(0, 10), "25       Y");
  expect_cursor(24, 1);
}

// Colours 0 to 15 are the attribute itself; 16 to 31 give the colour less 16 plus 128, so 28
// becomes 12 + 128 = 140. The values outside raise failure 5 and leave the colour as it was.
TEST_F(ConsoleTest, SetColourFormsTheAttributeAndRefusesOutOfRange) {
  const struct {
    int foreground;
    int failure;
    int attribute;
  } cases[] = {{0, 0, 0}, {12, 0, 12}, {15, 0, 15}, {16, 0, 128},
               {28, 0, 140}, {31, 0, 143}, {32, 5, 140}, {-1, 5, 140}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.foreground);
    if (c.failure == 0) {
      console.set_colour(c.foreground);
    } else {
      console.set_colour(28);
      EXPECT_EQ(failure_of([&] { console.set_colour(c.foreground); }), c.failure);
      EXPECT_EQ(console.foreground(), 28);
    }
    EXPECT_EQ(console.attribute(), c.attribute);
    console.print_text("a");
    EXPECT_EQ(shown(console.cursor_row(), console.cursor_column() - 1).attribute, c.attribute);
  }
}

TEST_F(ConsoleTest, MoveCursorAcceptsThePrintingAreaAndRow25Only) {
  const struct {
    int row, column;
    bool accepted;
  } cases[] = {{1, 1, true},   {24, 80, true}, {25, 1, true},  {26, 1, false},
               {0, 1, false},  {-3, 1, false}, {5, 0, false},  {5, 81, false},
               {5, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    console.move_cursor(3, 7);
    if (c.accepted) {
      console.move_cursor(c.row, c.column);
      expect_cursor(c.row, c.column);
    } else {
      EXPECT_EQ(failure_of([&] { console.move_cursor(c.row, c.column); }), 5);
      expect_cursor(3, 7);
    }
  }
  // Row 25 was accepted in the table above; while the function key line occupies it, the same move
  // is refused.
  console.set_function_key_line(true);
  EXPECT_EQ(failure_of([&] { console.move_cursor(25, 1); }), 5);
}

TEST_F(ConsoleTest, ClearScreenBlanksAll25RowsInTheCurrentColours) {
  mark_rows();
  console.set_colour(28);
  console.clear_screen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The parentheses around Cell keep the macro from splitting its arguments at the comma
      // between the braces.
      ASSERT_EQ(shown(row, column), (Cell{32, 140})) << row << "," << column;
    }
  }
  expect_cursor(1, 1);
  EXPECT_EQ(terminal.shown.cursor_row, 1);
}

// Ten fields of 8 columns fill the row. For key 1, column 1 holds the number, columns 2 to 7 the
// label in 0x70 and column 8 a gap in 0x07. Key 10 starts at 9 * 8 + 1 = 73, and its two digits
// push its label to 75.
TEST_F(ConsoleTest, FunctionKeyLineShowsTenNumberedBlankLabels) {
  console.set_function_key_line(true);
  console.clear_screen();  // draws the line again rather than blanking it
  std::string expected;
  for (int key = 1; key <= 10; ++key) {
    std::string number = std::to_string(key);
    expected += number + std::string(8 - number.size(), ' ');
  }
  EXPECT_EQ(terminal.row_text(25), expected);
  EXPECT_EQ(shown(25, 1).attribute, 0x07);
  EXPECT_EQ(shown(25, 2).attribute, 0x70);
  EXPECT_EQ(shown(25, 7).attribute, 0x70);
  EXPECT_EQ(shown(25, 8).attribute, 0x07);
  EXPECT_EQ(shown(25, 73).byte, '1');
  EXPECT_EQ(shown(25, 74).byte, '0');
  EXPECT_EQ(shown(25, 75).attribute, 0x70);
  console.set_function_key_line(false);
  console.present();
  EXPECT_EQ(terminal.row_text(25), std::string(80, ' '));
}

// A marker lies one column left of the final cursor, because drawing the x advances it.
struct ControlCase {
  const char* name;
  int row, column;  // start
  Text item;
  int cursor_row, cursor_column;
  int marker_row, marker_column;  // where "x" lands, or 0
};

// Tab stops lie 8 columns apart: from column 3 a tab goes to 9, and from 9, itself a stop, on to
// 17. The arrow bytes stop at the edges of the printing area. Left from the pending column counts
// from 80, so the x lands on 79.
TEST_F(ConsoleTest, TenControlBytesActAndTheOthersAreDrawn) {
  const ControlCase cases[] = {
      {"tab to the next stop", 3, 1, "ab\tx", 3, 10, 3, 9},
      {"tab from a stop moves a whole stop", 3, 1, "12345678\tx", 3, 18, 3, 17},
      {"tab just before a stop prints one blank", 3, 8, "\tx", 3, 10, 3, 9},
      {"tab from column 80 leaves the cursor pending", 3, 80, "\t", 3, 81, 0, 0},
      {"carriage return ends the line", 3, 5, "a\rx", 4, 2, 4, 1},
      {"line feed ends the line", 3, 5, "a\nx", 4, 2, 4, 1},
      {"home", 3, 5, "\x0bx", 1, 2, 1, 1},
      {"right", 3, 5, "\x1cx", 3, 7, 3, 6},
      {"left", 3, 5, "\x1dx", 3, 5, 3, 4},
      {"up", 3, 5, "\x1ex", 2, 6, 2, 5},
      {"down", 3, 5, "\x1fx", 4, 6, 4, 5},
      {"left stops at column 1", 3, 1, "\x1dx", 3, 2, 3, 1},
      {"right stops at column 80", 3, 80, "\x1c", 3, 80, 0, 0},
      {"up stops at row 1", 1, 5, "\x1ex", 1, 6, 1, 5},
      {"down stops at row 24", 24, 5, "\x1fx", 24, 6, 24, 5},
      {"down from row 25 goes into the printing area", 25, 5, "\x1f", 24, 5, 0, 0},
      {"left from the pending column", 3, 1, item_of(80) + "\x1dx", 3, 80, 3, 79},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.clear_screen();
    console.move_cursor(c.row, c.column);
    console.print_text(c.item);
    expect_cursor(c.cursor_row, c.cursor_column);
    if (c.marker_row != 0) {
      EXPECT_EQ(shown(c.marker_row, c.marker_column).byte, 'x');
    }
  }
}

TEST_F(ConsoleTest, BellClearAndGlyphBytes) {
  console.move_cursor(3, 3);
  // The literal is split because b is a hexadecimal digit and would be read as part of the \x07
  // escape.
  console.print_text("a\x07" "b");
  EXPECT_EQ(terminal.bells, 1);
  EXPECT_EQ(terminal.row_text(3).substr(2, 2), "ab");
  console.print_text("\x0c" "c");
  EXPECT_EQ(terminal.row_text(3), std::string(80, ' '));
  EXPECT_EQ(shown(1, 1).byte, 'c');
  // The length is needed because the bytes include a zero, at which a conversion from a plain
  // literal would stop.
  console.print_text(std::string("\x01\x1b\x00\x7f\xcd", 5));
  EXPECT_EQ(terminal.row_text(1).substr(0, 6), std::string("c\x01\x1b\x00\x7f\xcd", 6));
}

TEST_F(ConsoleTest, EveryOperationPresentsOnce) {
  // Taken as a base, so earlier presents do not matter; the five calls add five, however many rows
  // or control bytes one covers.
  int before = terminal.presents;
  console.print_line(item_of(200));
  console.clear_screen();
  console.set_colour(3);
  console.move_cursor(2, 2);
  console.print_text("\x0c\tab\r\n");
  EXPECT_EQ(terminal.presents, before + 5);
}

struct RedirectedCase {
  const char* name;
  std::vector<std::pair<Text, bool>> items;  // item, with a line end
  std::string output;
};

// The column is counted though nothing is drawn: 65 + 15 = 80 fits, while 70 + 15 = 85 puts CR LF
// before the second item. Two tabs reach column 17, which leaves room for exactly 64 bytes.
TEST_F(ConsoleTest, RedirectedOutputGetsTheBytesWithCrLfLineEnds) {
  const std::string x65(65, 'x'), x70(70, 'x'), y15(15, 'y');
  const RedirectedCase cases[] = {
      {"line", {{"abc", true}}, "abc\r\n"},
      {"empty line", {{"", true}}, "\r\n"},
      {"line end bytes", {{"a\nb\rc", false}}, "a\r\nb\r\nc"},
      {"other controls unchanged", {{"\x07\x0c\t\x1c", false}}, "\x07\x0c\t\x1c"},
      {"no wrapping", {{item_of(100), true}}, item_of(100) + "\r\n"},
      {"fits from column 66", {{x65, false}, {y15, false}}, x65 + y15},
      {"not from column 71", {{x70, false}, {y15, false}}, x70 + "\r\n" + y15},
      {"columns count since the last line end",
       {{"ab\r" + x65, false}, {y15, false}},
       "ab\r\n" + x65 + y15},
      {"tabs advance to a stop", {{"\t\t", false}, {Text(64, 'z'), false}},
       "\t\t" + Text(64, 'z')},
      {"tabs advance to a stop, one more", {{"\t\t", false}, {x65, false}},
       "\t\t\r\n" + x65},
      {"256 bytes never fit", {{"a", false}, {Text(256, 'q'), false}},
       "a\r\n" + Text(256, 'q')},
      {"past column 81 an empty item still fits", {{item_of(90), false}, {"", true}},
       item_of(90) + "\r\n"},
  };
  for (const RedirectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh terminal and console for each case, since output accumulates and the counted column
    // carries over between items.
    platform::FakeTerminal redirected;
    redirected.output_console = false;
    Console out(redirected);
    for (const auto& [item, line_end] : c.items) {
      if (line_end) {
        out.print_line(item);
      } else {
        out.print_text(item);
      }
    }
    EXPECT_EQ(redirected.output, c.output);
    EXPECT_EQ(redirected.row_text(1), std::string(80, ' '));
    EXPECT_EQ(redirected.bells, 0);
  }
}

TEST_F(ConsoleTest, RedirectedOutputStillMovesAndChecksTheModelCursor) {
  terminal.output_console = false;
  console.move_cursor(4, 9);
  // The text goes to the output alone, so the screen cursor stays at 4,9; the later clearing acts
  // on the screen and adds nothing to the output.
  console.print_line("abc");
  expect_cursor(4, 9);
  EXPECT_EQ(failure_of([&] { console.move_cursor(26, 1); }), 5);
  console.set_colour(13);
  console.clear_screen();
  EXPECT_EQ(shown(10, 10), (Cell{32, 13}));
  EXPECT_EQ(terminal.output, "abc\r\n");
}

TEST_F(ConsoleTest, FinishSwitchesTheFunctionKeyLineOffAndShowsTheScreen) {
  console.set_colour(28);
  console.move_cursor(10, 1);
  console.print_text("Done!");
  console.set_function_key_line(true);
  console.finish();
  EXPECT_EQ(terminal.row_text(25), std::string(80, ' '));
  EXPECT_EQ(terminal.row_text(10).substr(0, 5), "Done!");
  EXPECT_EQ(shown(10, 1).attribute, 140);
  EXPECT_FALSE(console.function_key_line());
  expect_cursor(10, 6);
  EXPECT_EQ(terminal.output, "");
  EXPECT_EQ(terminal.key_waits, 0);
}

}  // namespace
}  // namespace tarnivello
