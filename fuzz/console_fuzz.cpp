// The console's screen model driven by an arbitrary run of printing,
// colour and cursor operations: the cursor always stays on the screen
// (rows 1 to 25, columns 1 to 81), printing never fails, and only colours
// and cursor places out of range fail, with 5, changing nothing.
#include "testing/fuzz_bytes.hpp"
#include "platform/host/fakes/fake_terminal.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

// Turns fuzz bytes into printing, colour, cursor and clearing calls on a console over a fake
// terminal, and checks what each call leaves behind. Calls go through attempt, which turns a
// thrown Failure into its number, so success and refusal are both plain values to compare. To show
// that a refusal changes nothing, the state is read before the call. The entry point checks the
// cursor after every operation, so a bad cursor shows at the one that caused it.
class ConsoleUnderTest {
 public:
  explicit ConsoleUnderTest(bool redirected)
      : redirected_(redirected), console_(make_terminal(redirected)) {}

  void print(const std::string& item, bool line_end) {
    int failure = attempt([&] {
      if (line_end)
        console_.print_line(item);
      else
        console_.print_text(item);
    });
    expect(failure == 0, "printing never fails");
    // Redirected, printing goes to standard output and leaves the screen.
    if (line_end && !redirected_)
      expect(console_.cursor_column() == 1, "a printed line ends in column 1");
  }

  void set_colour(int foreground) {
    int attribute = console_.attribute();
    int failure = attempt([&] { console_.set_colour(foreground); });
    if (foreground < 0 || foreground > 31) {
      expect(failure == 5, "a colour out of 0 to 31 fails with 5");
      expect(console_.attribute() == attribute, "a refused colour changes nothing");
    } else {
      expect(failure == 0, "a colour of 0 to 31 is taken");
      // Colour 20, for example, must give 20 % 16 + 128 = 132, while colour 4 gives plain 4.
      expect(console_.attribute() == foreground % 16 + (foreground >= 16 ? 128 : 0),
             "the attribute is the colour, blinking from 16 on");
    }
  }

  void move_cursor(int row, int column) {
    int old_row = console_.cursor_row(), old_column = console_.cursor_column();
    int failure = attempt([&] { console_.move_cursor(row, column); });
    // The limit is column 80, one less than expect_cursor_on_screen allows, so a column read back
    // from the console may be one that a move must refuse.
    if (row >= 1 && row <= 25 && column >= 1 && column <= 80) {
      expect(failure == 0, "a place on the screen is taken");
      expect(console_.cursor_row() == row && console_.cursor_column() == column,
             "the cursor goes where it is moved");
    } else {
      expect(failure == 5, "a place off the screen fails with 5");
      expect(console_.cursor_row() == old_row && console_.cursor_column() == old_column,
             "a refused move leaves the cursor");
    }
  }

  void clear_screen() {
    expect(attempt([&] { console_.clear_screen(); }) == 0, "clearing never fails");
    expect(console_.cursor_row() == 1 && console_.cursor_column() == 1,
           "clearing homes the cursor");
  }

  void expect_cursor_on_screen() {
    expect(console_.cursor_row() >= 1 && console_.cursor_row() <= 25,
           "the cursor row lies in 1 to 25");
    expect(console_.cursor_column() >= 1 && console_.cursor_column() <= pending_column,
           "the cursor column lies in 1 to 81");
  }

 private:
  platform::FakeTerminal& make_terminal(bool redirected) {
    terminal_.output_console = !redirected;
    return terminal_;
  }

  // Catches Failure alone; an exception of another type passes through and is not counted as a
  // refusal.
  template <class Operation>
  static int attempt(Operation&& operation) {
    try {
      operation();
      return 0;
    } catch (const Failure& f) {
      return f.number();
    }
  }

  bool redirected_;
  // Must stay declared above console_: members are built in declaration order, and make_terminal
  // sets this one's flag while console_ is being initialised.
  platform::FakeTerminal terminal_;
  Console console_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  ConsoleUnderTest console((input.byte() & 1) != 0);
  while (!input.empty()) {
    switch (input.byte() % 5) {
      case 0: console.print(input.bytes(input.byte() % 120), false); break;
      case 1: console.print(input.bytes(input.byte() % 120), true); break;
      // Gives -8 to 247, which crosses both ends of the range 0 to 31.
      case 2: console.set_colour(static_cast<int>(input.byte()) - 8); break;
      case 3: {
        // Rows run from -3 to 28 and columns from -3 to 86, past every edge of the screen.
        // Separate statements fix which byte is the row; as arguments of one call their order
        // would be open.
        int row = input.byte() % 32 - 3;
        int column = input.byte() % 90 - 3;
        console.move_cursor(row, column);
        break;
      }
      default: console.clear_screen(); break;
    }
    console.expect_cursor_on_screen();
  }
  return 0;
}
