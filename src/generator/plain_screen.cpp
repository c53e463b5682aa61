#include "generator/plain_screen.hpp"

#include "generator/screen_text.hpp"

namespace tarnivello {

namespace {

constexpr int plain_channel = 3;

Text repeat(int count, char byte) { return Text(static_cast<std::size_t>(count), byte); }

Text box_row(const Text& inside) { return repeat(21, ' ') + '\xB3' + inside + '\xB3'; }

}  // namespace

void write_plain_screen(Program& p) {
  RunState& s = p.state;
  TextWriter& w = p.writer;
  auto line = [&](const Text& item) { w.write_line(plain_channel, item); };
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(plain_segment, offset, body); };

  at(0x0010, [&] { line(repeat(21, ' ') + '\xD5' + repeat(35, '\xCD') + '\xB8'); });
  at(0x0018, [&] { line(box_row(repeat(10, ' ') + "Tarnivello! v1.5" + repeat(9, ' '))); });
  at(0x0020, [&] { line(box_row(repeat(11, ' ') + banner_author + repeat(11, ' '))); });
  at(0x0028, [&] { line(repeat(21, ' ') + '\xD4' + repeat(35, '\xCD') + '\xBE'); });
  at(0x0030, [&] { line(repeat(78, '\xC4')); });
  p.counted_loop(plain_segment, 0x0038, 0x0048, s.centring_column,
                 [&] { at(0x0040, [&] { w.write_text(plain_channel, " "); }); });
  at(0x0050, [&] { line(s.settings.saying); });
  at(0x0058, [&] { line(""); });
  at(0x0060, [&] { line(s.quote); });
  at(0x0068, [&] { line(""); });
  at(0x0070, [&] { line(repeat(78, '\xC4')); });
  at(0x0078, [&] {
    w.write_text(plain_channel, Text("Press (<") + '\xC4' + '\xD9' + ") To Continue ");
    line(text_from_byte(1));
  });
}

}  // namespace tarnivello
