#include "generator/settings.hpp"

#include <string>
#include <vector>

namespace tarnivello {

namespace {

// What TN.CFG's line ends did to its values, said in a cause about TN.CFG
// itself ("its lines ...") or about a file after it ("TN.CFG's lines ...").
std::string line_end_trouble(const LineShape& shape, bool said_of_tn_cfg) {
  if (!shape.lone_line_feed) return "";
  if (shape.line_ends == 0) {
    return std::string(said_of_tn_cfg ? "its" : "TN.CFG's") +
           " lines end in LF alone, and TN.CFG needs CR LF line ends";
  }
  return std::string(said_of_tn_cfg ? "it" : "TN.CFG") +
         " holds an LF without CR, which ends no line";
}

constexpr char en_dash[] = "\xE2\x80\x93";  // between the ends of a range, in UTF-8

std::string lines_text(std::uint64_t first, std::uint64_t last) {
  if (first == last) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + en_dash + std::to_string(last);
}

}  // namespace

std::string early_end_reason(std::size_t line, const LineShape& shape) {
  std::string reason = "the file ends at line " + std::to_string(shape.line_ends + 1) +
                       ", before the value of line " + std::to_string(line) + ", " +
                       setting_names[line - 1];
  std::string trouble = line_end_trouble(shape, true);
  return trouble.empty() ? reason : reason + "; " + trouble;
}

std::string settings_cause_note(const LineShape& shape) { return line_end_trouble(shape, false); }

bool read_from_line_before(std::span<const std::uint64_t> read_from, std::size_t line) {
  return line >= 2 && line <= read_from.size() && read_from[line - 1] != 0 &&
         read_from[line - 1] == read_from[line - 2];
}

std::vector<std::string> split_value_warnings(const Settings& settings,
                                              const SettingsReading& reading) {
  const auto& lines = reading.lines;
  std::vector<std::string> warnings;
  const std::string slots =
      std::string("colour slots 1") + en_dash + "9 come from " + lines_text(lines[4], lines[12]);
  for (std::size_t line : {3u, 4u}) {
    // The value of the line read from it, and the next value as well.
    if (lines[line - 1] != line || !read_from_line_before(lines, line + 1)) continue;
    const Text& value = line == 3 ? settings.output_directory : settings.saying;
    std::string warning = std::string(settings_file_name) + ":" + std::to_string(line) + ": " +
                          setting_names[line - 1] +
                          (reading.quoted[line - 1] ? " ends at its closing double quote"
                                                    : " ends at a comma") +
                          " and reads as \"" + value + "\"; ";
    if (line == 3) {
      warning += "the saying comes from line 3 too and reads as \"" + settings.saying +
                 "\", and " + slots;
    } else {
      warning += slots;
    }
    warnings.push_back(warning);
  }
  return warnings;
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
  SettingsReading& reading = p.state.settings_reading;
  TextReader& r = p.reader;
  // Each read notes the line it starts in, and whether a text began with a
  // double quote.
  auto text = [&](std::size_t line) {
    reading.lines[line - 1] = r.line_shape(1).line_ends + 1;
    Text value = read_field(p, line, [&] { return r.read_text_field(1); });
    reading.quoted[line - 1] = r.last_field_quoted();
    return value;
  };
  auto number = [&](std::size_t line) {
    reading.lines[line - 1] = r.line_shape(1).line_ends + 1;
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
  // Every cause from here on says what LF-only line ends did to the values.
  reading.shape = r.line_shape(1);
  p.trap.note_every_cause(settings_cause_note(reading.shape));
}

}  // namespace tarnivello
