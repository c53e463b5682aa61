/*
 * Checks which bytes of a screen file reach the terminal as controls and which are made visible.
 * Both tests run screen_file_for_terminal over a table of cases and add the closing reset to what
 * each one expects. The second also asks passed_sequence_length directly, so that the decision and
 * the drawing are held to the same answer.
 */
#include "platform/translation/screen_file_view.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnivello::platform {
namespace {

// Ends every result, whether or not the file set a colour, so the cases leave it out and the
// comparison adds it.
const std::string reset = "\x1b[0m";

// Reverse video is switched off with 27 and not with 0, so colours the file has set remain in
// force after a marked byte.
std::string marked(const std::string& shown) { return "\x1b[7m" + shown + "\x1b[27m"; }

TEST(ScreenFileView, PassesTheSequencesOfQuoteScreensAndShowsTheRest) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;  // without the reset at the end
  };
  // The last case gives its length because the literal begins with a NUL, which would otherwise
  // end the string at once.
  const Case cases[] = {
      {"plain text", "Well begun.", "Well begun."},
      {"CR and LF kept", "a\r\nb\n", "a\r\nb\n"},
      {"code page 437 as UTF-8", "\xcd\xb8\xb3\x82", "═╕│é"},
      {"colours", "\x1b[0;1;35mQ\x1b[0m", "\x1b[0;1;35mQ\x1b[0m"},
      {"cursor moves and positions", "\x1b[A\x1b[21C\x1b[3B\x1b[2D\x1b[5;10H\x1b[1;1f",
       "\x1b[A\x1b[21C\x1b[3B\x1b[2D\x1b[5;10H\x1b[1;1f"},
      {"clears and the saved cursor", "\x1b[2J\x1b[K\x1b[s\x1b[u", "\x1b[2J\x1b[K\x1b[s\x1b[u"},
      // What a quote list from elsewhere may hold is shown, not done.
      {"a clipboard write", "\x1b]52;c;aGk=\x07", marked("^[") + "]52;c;aGk=" + marked("^G")},
      {"a title write ended by ST", "\x1b]0;x\x1b\\",
       marked("^[") + "]0;x" + marked("^[") + "\\"},
      {"a private mode", "\x1b[?1049h", marked("^[") + "[?1049h"},
      {"a device string", "\x1bP1$q\x1b\\", marked("^[") + "P1$q" + marked("^[") + "\\"},
      {"a sequence with another final byte", "\x1b[6n", marked("^[") + "[6n"},
      {"insert mode, which the closing reset leaves on", "\x1b[4h", marked("^[") + "[4h"},
      {"32 parameter bytes, the most a screen's sequence has",
       "\x1b[" + std::string(32, '1') + "m", "\x1b[" + std::string(32, '1') + "m"},
      {"33 parameter bytes", "\x1b[" + std::string(33, '1') + "m",
       marked("^[") + "[" + std::string(33, '1') + "m"},
      {"parameters too long for a screen", "\x1b[" + std::string(40, '1') + "m",
       marked("^[") + "[" + std::string(40, '1') + "m"},
      {"an ESC at the end", "a\x1b", "a" + marked("^[")},
      {"an ESC [ at the end", "a\x1b[", "a" + marked("^[") + "["},
      {"Ctrl-A of the closing line", "Continue \x01\r\n", "Continue " + marked("^A") + "\r\n"},
      {"other control bytes", std::string("\0\b\t\x7f", 4),
       marked("^@") + marked("^H") + marked("^I") + marked("^?")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(screen_file_for_terminal(c.bytes), c.shown + reset);
  }
}

// A clear passes as a quote screen uses it; one that reaches beyond the
// screen (3 erases the terminal's scrollback), or that a terminal could
// read another way, is shown as other refused sequences are.
TEST(ScreenFileView, PassesOnlyTheClearsOfTheScreenAndTheLine) {
  struct Case {
    const char* sequence;
    bool passed;
  };
  // The digits are read as a number: 02 is 2 and passes, 03 is 3 and does not, and 10 is refused
  // at its second digit. The long row of nines is refused at its first digit, so it cannot
  // overflow. A semicolon is refused even without a number.
  const Case cases[] = {
      {"\x1b[J", true},    {"\x1b[0J", true},  {"\x1b[1J", true},   {"\x1b[2J", true},
      {"\x1b[02J", true},  {"\x1b[K", true},   {"\x1b[1K", true},   {"\x1b[2K", true},
      {"\x1b[3J", false},  {"\x1b[3K", false}, {"\x1b[03J", false}, {"\x1b[10J", false},
      {"\x1b[22J", false}, {"\x1b[;J", false}, {"\x1b[2;3J", false},
      {"\x1b[99999999999999999999J", false},
  };
  for (const auto& c : cases) {
    // The Q shows that the length stops at the final byte and that text after the sequence is
    // kept.
    std::string bytes = std::string(c.sequence) + "Q";
    SCOPED_TRACE(bytes.substr(1));
    // A refused sequence loses only its ESC, which becomes ^[; the rest is drawn as text.
    std::string shown = c.passed ? bytes : marked("^[") + bytes.substr(1);
    EXPECT_EQ(screen_file_for_terminal(bytes), shown + reset);
    EXPECT_EQ(passed_sequence_length(bytes), c.passed ? bytes.size() - 1 : 0u);
  }
}

}  // namespace
}  // namespace tarnivello::platform
