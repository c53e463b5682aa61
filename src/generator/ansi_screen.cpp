#include "generator/ansi_screen.hpp"

#include <string>

#include "generator/colour_codes.hpp"
#include "generator/screen_text.hpp"

namespace tarnivello {

namespace {

constexpr int ansi_channel = 2;

// Literals, so that no text is built before the run starts.
constexpr char clear[] = "\x1b[2J";
constexpr char up[] = "\x1b[A";
constexpr char reset[] = "\x1b[0m";

// The cursor moved right by that many columns.
Text forward(int columns) { return "\x1b[" + std::to_string(columns) + "C"; }

// How each part of the screen writes: text and lines on the screen's
// channel. Each statement of a part is a step of the screen's segment.
struct AnsiWriter {
  Program& p;
  void text(const Text& item) { p.writer.write_text(ansi_channel, item); }
  void line(const Text& item) { p.writer.write_line(ansi_channel, item); }
};

// Lines 1 to 8: the box with the title and the author.
void write_box(AnsiWriter& a) {
  Program& p = a.p;
  const auto& slot = p.state.settings.colour_slots;
  const Text& colour = p.state.colour_escape;
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(ansi_segment, offset, body); };
  // Line 1 and 2: the top edge, in two pieces on one row.
  look_up_colour(p, slot[0]);
  at(0x0010, [&] {
    a.text(clear);
    a.text(colour);
    a.line(forward(box_indent) + box_top_left + repeat(22, double_rule));
  });
  at(0x0014, [&] { a.line(up + forward(44) + repeat(13, double_rule) + box_top_right); });
  at(0x0016, [&] { a.text(forward(box_indent) + vertical + forward(9) + reset); });
  // Line 3: the title.
  look_up_colour(p, slot[1]);
  at(0x0018, [&] {
    a.text(colour);
    a.line(screen_title + forward(10));
  });
  // Line 4: the right edge of the title row.
  look_up_colour(p, slot[0]);
  at(0x0020, [&] {
    a.text(colour);
    a.line(up + forward(57) + vertical);
  });
  // Line 5: the author; its left edge keeps the colour of line 4.
  look_up_colour(p, slot[2]);
  at(0x0028, [&] {
    a.text(forward(box_indent) + vertical);
    a.text(colour);
    a.line(forward(11) + banner_author + forward(11));
  });
  // Lines 6 to 8: the right edge of the author row and the bottom edge are
  // always blue.
  look_up_colour(p, 1);
  at(0x0030, [&] {
    a.text(colour);
    a.line(up + forward(57) + vertical);
  });
  at(0x0038, [&] { a.line(forward(box_indent) + box_bottom_left + repeat(31, double_rule)); });
  at(0x0040, [&] { a.line(up + forward(53) + repeat(4, double_rule) + box_bottom_right); });
}

// Lines 9 to 15: the saying and the quote between two rules.
void write_saying_and_quote(AnsiWriter& a) {
  Program& p = a.p;
  RunState& s = p.state;
  const auto& slot = s.settings.colour_slots;
  const Text& colour = s.colour_escape;
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(ansi_segment, offset, body); };
  // Line 9: the first rule.
  look_up_colour(p, slot[3]);
  at(0x0048, [&] {
    a.text(colour);
    a.line(repeat(72, single_rule) + reset);
  });
  // Line 10: the saying, centred.
  look_up_colour(p, slot[4]);
  p.counted_loop(ansi_segment, 0x0050, 0x0060, s.centring_column,
                 [&] { at(0x0058, [&] { a.text(" "); }); });
  at(0x0068, [&] {
    a.text(colour);
    a.line(s.settings.saying);
  });
  at(0x006C, [&] { a.line(""); });
  // Line 12: the quote.
  look_up_colour(p, slot[5]);
  at(0x0070, [&] {
    a.text(colour);
    a.line(s.quote);
  });
  at(0x0074, [&] { a.line(""); });
  // Line 14: the second rule.
  look_up_colour(p, slot[3]);
  at(0x0078, [&] {
    a.text(colour);
    a.line(repeat(72, single_rule) + reset);
  });
  at(0x007C, [&] { a.line(""); });
}

// Line 16: the closing line, the key sign in a colour of its own.
void write_closing_line(AnsiWriter& a) {
  Program& p = a.p;
  const auto& slot = p.state.settings.colour_slots;
  const Text& colour = p.state.colour_escape;
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(ansi_segment, offset, body); };
  look_up_colour(p, slot[7]);
  at(0x0080, [&] {
    a.text(colour);
    a.text(press_text);
  });
  look_up_colour(p, slot[8]);
  at(0x0088, [&] {
    a.text(colour);
    a.text(key_sign);
  });
  look_up_colour(p, slot[7]);
  at(0x0090, [&] {
    a.text(colour);
    a.text(continue_text);
    a.line(text_from_byte(closing_byte));
  });
}

}  // namespace

void write_ansi_screen(Program& p) {
  AnsiWriter a{p};
  write_box(a);
  write_saying_and_quote(a);
  write_closing_line(a);
}

}  // namespace tarnivello
