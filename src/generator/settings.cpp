#include "generator/settings.hpp"

#include <string>

namespace tarnivello {

std::string early_end_reason(std::size_t line, const LineShape& shape) {
  std::string reason = "the file ends at line " + std::to_string(shape.line_ends + 1) +
                       ", before the value of line " + std::to_string(line) + ", " +
                       setting_names[line - 1];
  if (shape.lone_line_feed) {
    reason += shape.line_ends == 0
                  ? "; its lines end in LF alone, and TN.CFG needs CR LF line ends"
                  : "; it holds an LF without CR, which ends no line";
  }
  return reason;
}

namespace {

// One field read; a file that ends first says where and what was read.
template <class Read>
auto read_field(Program& p, std::size_t line, Read&& read) {
  try {
    return read();
  } catch (const Failure& failure) {
    Channel* channel = p.channels.find(1);
    if (!failure.is(FailureNumber::input_past_end_of_file) || !channel ||
        channel->mode != ChannelMode::input) {
      throw;
    }
    raise_with_cause(failure,
                     {failure.cause().path, early_end_reason(line, p.reader.line_shape(1))});
  }
}

}  // namespace

void read_settings(Program& p) {
  Settings& s = p.state.settings;
  TextReader& r = p.reader;
  auto text = [&](std::size_t line) {
    return read_field(p, line, [&] { return r.read_text_field(1); });
  };
  auto number = [&](std::size_t line) {
    return read_field(p, line, [&] { return r.read_number_field(1); });
  };
  p.step(settings_segment, 0x0010, [&] { s.reserved_text = text(1); });
  p.step(settings_segment, 0x0018, [&] { s.reserved_number = number(2); });
  p.step(settings_segment, 0x0020, [&] { s.output_directory = text(3); });
  p.step(settings_segment, 0x0028, [&] { s.saying = text(4); });
  for (std::uint16_t slot = 0; slot < s.colour_slots.size(); ++slot) {
    p.step(settings_segment, static_cast<std::uint16_t>(0x0030 + 8 * slot),
           [&] { s.colour_slots[slot] = number(5u + slot); });
  }
}

}  // namespace tarnivello
