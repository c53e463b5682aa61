#include "generator/ansi_screen.hpp"

#include "generator/colour_codes.hpp"
#include "generator/screen_text.hpp"

namespace tarnivello {

namespace {

constexpr int ansi_channel = 2;

Text repeat(int count, char byte) { return Text(static_cast<std::size_t>(count), byte); }

const Text esc = "\x1b";
const char box_top_left = '\xD5';      // 213
const char box_top_right = '\xB8';     // 184
const char box_bottom_left = '\xD4';   // 212
const char box_bottom_right = '\xBE';  // 190
const char double_rule = '\xCD';       // 205
const char single_rule = '\xC4';       // 196
const char vertical = '\xB3';          // 179
const char key_corner = '\xD9';        // 217

}  // namespace

void write_ansi_screen(Program& p) {
  RunState& s = p.state;
  const auto& slot = s.settings.colour_slots;
  TextWriter& w = p.writer;
  const Text& colour = s.colour_escape;
  auto text = [&](const Text& item) { w.write_text(ansi_channel, item); };
  auto line = [&](const Text& item) { w.write_line(ansi_channel, item); };
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(ansi_segment, offset, body); };

  // Line 1 and 2: the top edge, in two pieces on one row.
  look_up_colour(p, slot[0]);
  at(0x0010, [&] {
    text(esc + "[2J");
    text(colour);
    line(esc + "[21C" + box_top_left + repeat(22, double_rule));
  });
  at(0x0014, [&] { line(esc + "[A" + esc + "[44C" + repeat(13, double_rule) + box_top_right); });
  at(0x0016, [&] { text(esc + "[21C" + vertical + esc + "[9C" + esc + "[0m"); });
  // Line 3: the title.
  look_up_colour(p, slot[1]);
  at(0x0018, [&] {
    text(colour);
    line("Tarnivello! v1.5" + esc + "[10C");
  });
  // Line 4: the right edge of the title row.
  look_up_colour(p, slot[0]);
  at(0x0020, [&] {
    text(colour);
    line(esc + "[A" + esc + "[57C" + vertical);
  });
  // Line 5: the author; its left edge keeps the colour of line 4.
  look_up_colour(p, slot[2]);
  at(0x0028, [&] {
    text(esc + "[21C" + vertical);
    text(colour);
    line(esc + "[11C" + banner_author + esc + "[11C");
  });
  // Lines 6 to 8: the right edge of the author row and the bottom edge are
  // always blue.
  look_up_colour(p, 1);
  at(0x0030, [&] {
    text(colour);
    line(esc + "[A" + esc + "[57C" + vertical);
  });
  at(0x0038, [&] { line(esc + "[21C" + box_bottom_left + repeat(31, double_rule)); });
  at(0x0040, [&] { line(esc + "[A" + esc + "[53C" + repeat(4, double_rule) + box_bottom_right); });
  // Line 9: the first rule.
  look_up_colour(p, slot[3]);
  at(0x0048, [&] {
    text(colour);
    line(repeat(72, single_rule) + esc + "[0m");
  });
  // Line 10: the saying, centred.
  look_up_colour(p, slot[4]);
  p.counted_loop(ansi_segment, 0x0050, 0x0060, s.centring_column,
                 [&] { at(0x0058, [&] { text(" "); }); });
  at(0x0068, [&] {
    text(colour);
    line(s.settings.saying);
  });
  at(0x006C, [&] { line(""); });
  // Line 12: the quote.
  look_up_colour(p, slot[5]);
  at(0x0070, [&] {
    text(colour);
    line(s.quote);
  });
  at(0x0074, [&] { line(""); });
  // Line 14: the second rule.
  look_up_colour(p, slot[3]);
  at(0x0078, [&] {
    text(colour);
    line(repeat(72, single_rule) + esc + "[0m");
  });
  at(0x007C, [&] { line(""); });
  // Line 16: the closing line.
  look_up_colour(p, slot[7]);
  at(0x0080, [&] {
    text(colour);
    text("Press (");
  });
  look_up_colour(p, slot[8]);
  at(0x0088, [&] {
    text(colour);
    text(Text("<") + single_rule + key_corner);
  });
  look_up_colour(p, slot[7]);
  at(0x0090, [&] {
    text(colour);
    text(") To Continue ");
    line(text_from_byte(1));
  });
}

}  // namespace tarnivello
