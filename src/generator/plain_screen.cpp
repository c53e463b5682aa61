/*
 * Writes the quote screen without colour to channel 3, one traced step per line or piece. It only
 * reads the run's settings, centring column and quote, apart from the shared loop counter that the
 * centring loop overwrites.
 */
#include "generator/plain_screen.hpp"

#include "generator/screen_text.hpp"

namespace tarnivello {

namespace {

constexpr int plain_channel = 3;
constexpr int box_inside = 35;  // columns between the box's edges
constexpr int rule_width = 78;

Text blanks(int count) { return repeat(count, ' '); }

Text box_edge(char left, char right) {
  return blanks(box_indent) + left + repeat(box_inside, double_rule) + right;
}

Text box_row(const Text& inside) { return blanks(box_indent) + vertical + inside + vertical; }

}  // namespace

void write_plain_screen(Program& p) {
  RunState& s = p.state;
  TextWriter& w = p.writer;
  auto line = [&](const Text& item) { w.write_line(plain_channel, item); };
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(plain_segment, offset, body); };

  at(0x0010, [&] { line(box_edge(box_top_left, box_top_right)); });
  // The paddings fill the box's 35 columns: 10 + 16 for the title + 9, and below 11 + 13 for the
  // author + 11. A longer text needs less padding, or the right edge moves.
  at(0x0018, [&] { line(box_row(blanks(10) + screen_title + blanks(9))); });
  at(0x0020, [&] { line(box_row(blanks(11) + banner_author + blanks(11))); });
  at(0x0028, [&] { line(box_edge(box_bottom_left, box_bottom_right)); });
  at(0x0030, [&] { line(repeat(rule_width, single_rule)); });
  // The spaces go out without a line end, so the saying follows on the same line. A column below 1
  // writes none.
  p.counted_loop(plain_segment, 0x0038, 0x0048, s.centring_column,
                 [&] { at(0x0040, [&] { w.write_text(plain_channel, " "); }); });
  at(0x0050, [&] { line(s.settings.saying); });
  at(0x0058, [&] { line(""); });
  at(0x0060, [&] { line(s.quote); });
  at(0x0068, [&] { line(""); });
  at(0x0070, [&] { line(repeat(rule_width, single_rule)); });
  at(0x0078, [&] {
    w.write_text(plain_channel, Text(press_text) + key_sign + continue_text);
    line(text_from_byte(closing_byte));
  });
}

}  // namespace tarnivello
