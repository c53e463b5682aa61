#include "generator/settings.hpp"

#include <string>
#include <vector>

#include "platform/host/cp437_glyphs.hpp"
#include "platform/host/utf8.hpp"
#include "services/shown_text.hpp"

namespace tarnivello {

namespace {

// What TN.CFG's line ends did to its values, said in a cause about TN.CFG
// itself ("its lines ...") or about a file after it ("TN.CFG's lines ..."),
// with the command that mends them.
std::string line_end_trouble(const LineShape& shape, bool said_of_tn_cfg) {
  if (!shape.lone_line_feed) return "";
  const std::string mend = std::string(" (") + settings_line_end_mend + " mends them)";
  if (shape.line_ends == 0) {
    return std::string(said_of_tn_cfg ? "its" : "TN.CFG's") +
           " lines end in LF alone, and TN.CFG needs CR LF line ends" + mend;
  }
  // Here the command would make two lines of one: the LF goes, or gets its CR.
  return std::string(said_of_tn_cfg ? "it" : "TN.CFG") +
         " holds an LF without CR, which ends no line (take it out, or put a CR before it)";
}

constexpr char en_dash[] = "\xE2\x80\x93";  // between the ends of a range, in UTF-8

std::string lines_text(std::uint64_t first, std::uint64_t last) {
  if (first == last) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + en_dash + std::to_string(last);
}

// The text of line 3 or 4 as it stands, as one value: blanks at its ends
// and its double quotes dropped.
Text whole_value(const Text& line) {
  Text value;
  for (char c : line) {
    if (c != '"') value += c;
  }
  std::size_t start = value.find_first_not_of(" \t");
  if (start == Text::npos) return {};
  std::size_t end = value.find_last_not_of(' ');
  return value.substr(start, end + 1 - start);
}

// How to write line 3 or 4 so that it reads whole: in double quotes, or by
// --set. `line_text` is the line as it stands, or empty when not known.
std::string whole_line_mend(std::size_t line, const Text& line_text) {
  const Text value = whole_value(line_text);
  std::string argument = value.empty() ? std::string() : set_argument(line, value);
  if (argument.empty()) {
    return std::string("write it in double quotes or tarnivello --set ") +
           setting_set_names[line - 1] + "='\xE2\x80\xA6'";
  }
  const std::string unquoted = argument.substr(argument.find('=') + 1);
  // The double-quoted form, as the setup questions write a comma answer.
  std::string quoted = "\"" + unquoted.substr(1, unquoted.size() - 2) + "\"";
  for (std::size_t at = 0; (at = quoted.find("'\\''", at)) != std::string::npos;) {
    quoted.replace(at, 4, "'");
    ++at;
  }
  return "write it as " + quoted + " or tarnivello --set " + argument;
}

}  // namespace

std::string early_end_reason(std::size_t line, const LineShape& shape) {
  std::string reason = "the file ends at line " + std::to_string(shape.line_ends + 1) +
                       ", before the value of line " + std::to_string(line) + ", " +
                       setting_names[line - 1];
  // The line ends first: they are why the file ended early.
  std::string trouble = line_end_trouble(shape, true);
  return trouble.empty() ? reason : trouble + "; so " + reason;
}

std::string settings_cause_note(const LineShape& shape) { return line_end_trouble(shape, false); }

bool read_from_line_before(std::span<const std::uint64_t> read_from, std::size_t line) {
  return line >= 2 && line <= read_from.size() && read_from[line - 1] != 0 &&
         read_from[line - 1] == read_from[line - 2];
}

void place_on_editor_lines(SettingsReading& reading) {
  // A file of CRs alone: every CR is a line end to an editor too.
  if (reading.shape.line_feeds_after_cr == 0) return;
  for (std::size_t i = 0; i < settings_lines; ++i) {
    if (reading.lines[i] != 0) reading.lines[i] -= reading.lone_crs_before[i];
  }
}

namespace {

// Whether the value of `line` (1 to 13) is a text.
constexpr bool is_text_line(std::uint64_t line) { return line == 1 || line == 3 || line == 4; }

// Whether the value of `line` (2 to 13) began after a CR inside an
// editor's line: the CR ended the value before it.
bool after_lone_cr(const SettingsReading& reading, std::size_t line) {
  return reading.shape.line_feeds_after_cr > 0 &&
         reading.lone_crs_before[line - 1] > reading.lone_crs_before[line - 2];
}

}  // namespace

bool split_off_its_line(const SettingsReading& reading, std::size_t line) {
  return reading.lines[line - 1] == line && read_from_line_before(reading.lines, line + 1) &&
         !after_lone_cr(reading, line + 1);
}

std::string set_argument(std::size_t line, const Text& value) {
  std::string typed;
  if (platform::holds_utf8(value)) {
    typed = value;
  } else {
    for (char c : value) {
      auto byte = static_cast<std::uint8_t>(c);
      if (byte < 32 || byte == 127) return "";
      typed += platform::cp437_glyphs[byte];
    }
  }
  // Only what a terminal shows as it is: no control, no C1 code, no
  // format control (which the shown text would escape, and a shell would
  // not take back).
  if (one_line_text(typed) != typed) return "";
  std::string word = "'";
  for (char c : typed) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return std::string(setting_set_names[line - 1]) + "=" + word + "'";
}

std::vector<std::string> split_value_warnings(const Settings& settings,
                                              const SettingsReading& reading,
                                              const std::array<Text, 2>& whole_lines) {
  const auto& lines = reading.lines;
  std::vector<std::string> warnings;
  const std::string slots =
      std::string("colour slots 1") + en_dash + "9 come from " + lines_text(lines[4], lines[12]);
  for (std::size_t line : {3u, 4u}) {
    // The value of the line read from it, and the next value as well.
    if (!split_off_its_line(reading, line)) continue;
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
    warnings.push_back(warning + "; " + whole_line_mend(line, whole_lines[line - 3]));
  }
  return warnings;
}

std::vector<ShiftedValue> shifted_values(const SettingsReading& reading, std::size_t count,
                                         const std::array<Text, 2>& whole_lines) {
  std::vector<ShiftedValue> shifted;
  const auto& lines = reading.lines;
  // Where no line ends, every value after the first stands off its line
  // for that one reason, which the note of the line ends gives.
  if (reading.shape.lone_line_feed && reading.shape.line_ends == 0) return shifted;
  long long shift = 0;
  for (std::size_t i = 0; i < count && lines[i] != 0; ++i) {
    const std::size_t line = i + 1;
    long long now = static_cast<long long>(lines[i]) - static_cast<long long>(line);
    if (now == shift) continue;
    shift = now;
    // An extra value on a line starts a shift when the value before it was
    // the first read from that line and of the line's own kind (a number
    // from a colour line, a text from a text line): a third value, or the
    // words of a saying read as colours, follow from a shift before.
    if (read_from_line_before(lines, line)) {
      const std::uint64_t from = lines[i - 1];
      const bool first_from_line = i == 1 || lines[i - 2] != from;
      const bool own_kind = from <= settings_lines && is_text_line(i) == is_text_line(from);
      if (!first_from_line || !own_kind) continue;
    }
    ShiftedValue value;
    value.line = line;
    value.read_from = lines[i];
    value.what = std::string(setting_names[i]) + " is read from line " +
                 std::to_string(lines[i]) + ", not line " + std::to_string(line);
    const std::uint64_t before = i > 0 ? lines[i - 1] : 0;
    if (i > 0 && after_lone_cr(reading, line)) {
      value.what += ": a CR inside line " + std::to_string(before) +
                    " ends the value before it there, and every later setting moves; " +
                    "LC_ALL=C sed -i '" + std::to_string(before) +
                    "s/\\r\\(.\\)/\\1/g' TN.CFG takes the CR out";
    } else if (read_from_line_before(lines, line)) {
      value.what += ": a comma (or a blank after a number) ends the value before it on that "
                    "line, and every later setting moves one place";
      if (before == 3 || before == 4) {
        value.what += "; " + whole_line_mend(before, whole_lines[before - 3]);
      } else if (before >= 5 && before <= settings_lines) {
        value.what += "; keep one number on line " + std::to_string(before) +
                      " (tarnivello --set " + setting_set_names[before - 1] +
                      "=\xE2\x80\xA6 writes it so)";
      } else {
        value.what += "; keep one value on line " + std::to_string(before);
      }
    } else {
      value.what += ": a value before it ran over its line's end, and every later setting moves";
    }
    shifted.push_back(std::move(value));
  }
  return shifted;
}

std::vector<std::string> settings_warnings(const Settings& settings,
                                           const SettingsReading& reading,
                                           const std::array<Text, 2>& whole_lines) {
  std::vector<std::string> warnings = split_value_warnings(settings, reading, whole_lines);
  const std::string file = std::string(settings_file_name) + ":";
  for (const ShiftedValue& value : shifted_values(reading, settings_lines, whole_lines)) {
    // The shift right after a split directory or saying is that warning's.
    bool told = value.line >= 4 && value.line <= 5 && split_off_its_line(reading, value.line - 1);
    if (!told) {
      warnings.push_back(file + std::to_string(value.read_from) + ": " + value.what);
    }
  }
  if (reading.shape.lone_line_feed && reading.shape.line_ends == 0) {
    // Told after the note of the line ends, which leads every warning.
    warnings.push_back(file + "1: all thirteen values are read from line 1");
  } else if (reading.shape.lone_line_feed && warnings.empty()) {
    warnings.push_back(file + " a value was read across it");
  }
  if (std::string utf8 = utf8_saying_text(settings.saying); !utf8.empty()) {
    warnings.push_back(file + std::to_string(reading.lines[3]) + ": " + utf8);
  }
  return warnings;
}

std::string utf8_saying_text(const Text& saying) {
  if (!platform::holds_utf8(saying)) return "";
  std::string argument = set_argument(4, saying);
  return "the saying is UTF-8 text, not code page 437: callers see " + board_text(saying) +
         (argument.empty() ? std::string()
                           : "; tarnivello --set " + argument + " writes it in code page 437");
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
    LineShape shape = r.line_shape(1);
    reading.lines[line - 1] = shape.line_ends + 1;
    reading.lone_crs_before[line - 1] = shape.lone_carriage_returns;
    Text value = read_field(p, line, [&] { return r.read_text_field(1); });
    reading.quoted[line - 1] = r.last_field_quoted();
    return value;
  };
  auto number = [&](std::size_t line) {
    LineShape shape = r.line_shape(1);
    reading.lines[line - 1] = shape.line_ends + 1;
    reading.lone_crs_before[line - 1] = shape.lone_carriage_returns;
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
  place_on_editor_lines(reading);
  p.trap.note_every_cause(settings_cause_note(reading.shape));
}

}  // namespace tarnivello
