/*
 * Compares the renderer's output with exact escape sequences, or looks for pieces of it where the
 * whole is long. The DrawnRenderer tests start after a full draw, change the fixture's screen and
 * render it again, so each result holds the changes since the previous call. The first draw, the
 * small terminal and the new size use a renderer of their own, and the colour table needs none, as
 * attribute_sequence is static.
 */
#include "platform/translation/screen_renderer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnivello::platform {
namespace {

const std::string esc = "\x1b";

// A renderer that has already drawn a blank screen, so what follows shows
// the changes alone.
struct DrawnRenderer : ::testing::Test {
  ScreenRenderer renderer;
  Screen screen{};
  // The blank draw leaves the cursor at 1;1, the address expected below when a test changes cells
  // but not the cursor.
  void SetUp() override { renderer.render(screen, TerminalSize{}); }
  std::string render(TerminalSize size = {}) { return renderer.render(screen, size); }
};

TEST_F(DrawnRenderer, SmallChangeWritesOnlyThatCell) {
  // Attribute 12 is the bright form of colour 4, which ansi_colour turns into 1, hence 91.
  screen.at(5, 25) = Cell{'T', 12};
  EXPECT_EQ(render(), esc + "[?25l" + esc + "[5;25H" + esc + "[0;91;40mT" + esc + "[1;1H" +
                          esc + "[0m" + esc + "[?25h");
}

TEST_F(DrawnRenderer, NothingChangedWritesNothing) { EXPECT_EQ(render(), ""); }

TEST_F(DrawnRenderer, NeighbouringCellsShareOneAddressAndOneColour) {
  screen.at(6, 30) = Cell{'B', 10};
  screen.at(6, 31) = Cell{'y', 10};
  screen.cursor_row = 7;
  EXPECT_EQ(render(), esc + "[?25l" + esc + "[6;30H" + esc + "[0;92;40mBy" + esc + "[7;1H" +
                          esc + "[0m" + esc + "[?25h");
}

// These glyphs take several bytes each in UTF-8, so the renderer forgets its position after each
// one; the colour is still sent once.
TEST_F(DrawnRenderer, BoxCharactersAreDrawnAsTheirGlyphs) {
  const std::uint8_t box[] = {213, 205, 184, 179, 196, 217};
  for (int i = 0; i < 6; ++i) screen.at(2, 1 + i) = Cell{box[i], 7};
  std::string out = render();
  EXPECT_NE(out.find("╒"), std::string::npos);
  for (const char* glyph : {"╒", "═", "╕", "│", "─", "┘"}) {
    EXPECT_NE(out.find(glyph), std::string::npos) << glyph;
  }
  // Each glyph is addressed on its own, so a wide glyph cannot shift the row.
  EXPECT_NE(out.find(esc + "[2;1H" + esc + "[0;37;40m╒" + esc + "[2;2H═"), std::string::npos);
}

TEST(ScreenRendererColours, AttributesBecomeSgr) {
  struct Case {
    // An int, so a failure prints the number; a std::uint8_t would be printed as a character.
    int attribute;
    std::string sgr;
  };
  // 140 is 0x8C: bit 7 adds the 5, the background is 0 and the foreground 12 gives 91.
  const Case cases[] = {
      {0x07, "[0;37;40m"},   {0x01, "[0;34;40m"},   {0x03, "[0;36;40m"},
      {0x04, "[0;31;40m"},   {0x06, "[0;33;40m"},   {0x08, "[0;90;40m"},
      {0x0B, "[0;96;40m"},   {0x0D, "[0;95;40m"},   {0x0F, "[0;97;40m"},
      {0x1E, "[0;93;44m"},   {0x47, "[0;37;41m"},   {0x70, "[0;30;47m"},
      {140, "[0;91;40;5m"},  {0xFF, "[0;97;47;5m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenRenderer::attribute_sequence(static_cast<std::uint8_t>(c.attribute)),
              esc + c.sgr)
        << c.attribute;
  }
}

TEST_F(DrawnRenderer, CursorMoveAloneIsOnlyAnAddress) {
  screen.cursor_row = 10;
  screen.cursor_column = 40;
  EXPECT_EQ(render(), esc + "[10;40H");
  // Marks the position as unknown, so the same address goes out again without a move.
  renderer.forget_cursor();
  EXPECT_EQ(render(), esc + "[10;40H");
}

TEST_F(DrawnRenderer, CursorShapeIsSentOnlyWhenItChanges) {
  screen.cursor_shape = CursorShape::half_block;
  EXPECT_EQ(render(), esc + "[2 q");
  EXPECT_EQ(render(), "");
  screen.cursor_shape = CursorShape::underline;
  EXPECT_EQ(render(), esc + "[4 q");
}

TEST(ScreenRendererFirstDraw, DrawsEverythingAndEndsInPlainColours) {
  ScreenRenderer renderer;
  Screen screen{};
  screen.at(25, 80) = Cell{'Z', 0x1F};
  screen.cursor_row = 3;
  screen.cursor_column = 4;
  std::string out = renderer.render(screen, TerminalSize{});
  // Searching backwards from 0 can match only at the start.
  EXPECT_EQ(out.rfind(esc + "[?25l" + esc + "[0m" + esc + "[2J", 0), 0u);
  // Spaces are one byte each and share an attribute, so a whole row follows one address and one
  // colour sequence.
  EXPECT_NE(out.find(esc + "[1;1H" + esc + "[0;37;40m" + std::string(80, ' ')), std::string::npos);
  EXPECT_NE(out.find(esc + "[0;97;44mZ"), std::string::npos);
  std::string ending = esc + "[4 q" + esc + "[3;4H" + esc + "[0m" + esc + "[?25h";
  EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);  // never the alternate screen

  renderer.reset();
  EXPECT_EQ(renderer.render(screen, TerminalSize{}), out);
}

TEST(ScreenRendererClipping, SmallerTerminalGetsTheCellsThatFit) {
  ScreenRenderer renderer;
  Screen screen{};
  screen.at(10, 40) = Cell{'a', 7};  // fits
  screen.at(10, 41) = Cell{'b', 7};  // right of the terminal
  screen.at(21, 1) = Cell{'c', 7};   // below it
  screen.cursor_row = 24;
  screen.cursor_column = 70;
  std::string out = renderer.render(screen, TerminalSize{20, 40});
  // None of the sequences sent contains a, b or c, so a letter found is a cell drawn.
  EXPECT_NE(out.find("a"), std::string::npos);
  EXPECT_EQ(out.find("b"), std::string::npos);
  EXPECT_EQ(out.find("c"), std::string::npos);
  EXPECT_EQ(out.find("[21;"), std::string::npos);
  EXPECT_EQ(out.find(";41H"), std::string::npos);
  EXPECT_NE(out.find(esc + "[20;40H" + esc + "[0m"), std::string::npos);  // cursor kept inside

  screen.at(10, 41) = Cell{'d', 7};  // a change outside is not drawn
  // Column 41 lies outside the loop over 40 columns, and the cursor, though clamped, is compared
  // by its unchanged screen position.
  EXPECT_EQ(renderer.render(screen, TerminalSize{20, 40}), "");
}

TEST(ScreenRendererResize, NewSizeRedrawsEverything) {
  ScreenRenderer renderer;
  Screen screen{};
  // A glyph that no control sequence holds, drawn again unchanged.
  screen.at(1, 1) = Cell{3, 7};
  renderer.render(screen, TerminalSize{20, 40});
  std::string out = renderer.render(screen, TerminalSize{30, 100});
  EXPECT_NE(out.find(esc + "[2J"), std::string::npos);
  // Row 25 did not fit in 20 rows, so its address shows that the new size is used.
  EXPECT_NE(out.find(esc + "[25;1H"), std::string::npos);
  EXPECT_NE(out.find("\u2665"), std::string::npos);
}

}  // namespace
}  // namespace tarnivello::platform
