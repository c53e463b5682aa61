#include "generator/settings_edit.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "generator/colour_codes.hpp"
#include "generator/program.hpp"
#include "generator/settings.hpp"
#include "generator/setup_dialogue.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "services/host_failures.hpp"
#include "services/name_completion.hpp"
#include "services/shown_text.hpp"

namespace tarnivello {

namespace {

constexpr int settings_channel = 1;
constexpr std::size_t screen_width = 80;
// More than any settings file holds, notes and all; what is larger is no
// settings file to edit.
constexpr std::size_t largest_settings_file = std::size_t{1} << 24;
constexpr char crlf[] = "\r\n";

[[noreturn]] void refuse(std::string reason) {
  raise_failure(FailureNumber::illegal_function_call,
                {"", std::move(reason) + "; TN.CFG is kept as it was"});
}

char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where one of TN.CFG's lines stands in its bytes: its value from start
// to end, and the next line from next (past the CR, and an LF right
// after it).
struct LineSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

// The first thirteen lines as the operator sees them in an editor: in a
// file with CR LF line ends only CR LF ends a line, so a CR that a sed edit
// left inside line 4 (which a run reads as the end of the saying, every
// colour then one line off) goes with the line it stands in, and setting
// that line mends the shift. In a file without a CR LF a CR ends a line,
// as a run reads it. An LF alone ends none, and byte 26 ends the data. A
// last line without its end is a line too.
std::vector<LineSpan> settings_line_spans(std::string_view bytes) {
  const std::size_t data_end = std::min(bytes.find('\x1a'), bytes.size());
  const std::string_view data = bytes.substr(0, data_end);
  const bool crlf_ends = data.find(crlf) != std::string_view::npos;
  std::vector<LineSpan> spans;
  std::size_t at = 0;
  while (spans.size() < settings_lines && at < data_end) {
    std::size_t cr = crlf_ends ? data.find(crlf, at) : data.find('\r', at);
    if (cr == std::string_view::npos || cr >= data_end) {
      spans.push_back({at, data_end, data_end});
      break;
    }
    std::size_t next = cr + 1;
    if (next < data_end && bytes[next] == '\n') ++next;
    spans.push_back({at, cr, next});
    at = next;
  }
  return spans;
}

// The thirteen lines a first run writes, but for the output directory,
// which the first run asks for: line 3 is left empty.
std::string new_settings() {
  std::string bytes = std::string(reserved_line_1) + crlf + reserved_line_2 + crlf + crlf +
                      example_saying + crlf;
  for (const char* colour : default_colour_lines) bytes += std::string(colour) + crlf;
  return bytes;
}

// The line of TN.CFG that carries a value, or the refusal.
Text line_for(const SettingValue& value) {
  const std::string what = setting_names[value.line - 1];
  if (value.line >= first_colour_line) {
    std::optional<int> colour = colour_from(value.value);
    if (!colour) refuse(what + ": " + printable_text(value.value) + " is not a colour");
    return std::to_string(*colour);  // as a number, whichever way it was given
  }
  for (char c : value.value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\r' || byte == '\n') refuse(what + " cannot hold a line end: it ends its line");
    if (byte != 26 && (byte < 32 || byte == 127)) {
      refuse(what + " cannot hold control byte " + std::to_string(byte) +
             ", which a caller's terminal acts on");
    }
  }
  if (std::optional<std::string> fault = answer_fault(value.value, what)) refuse(*fault);
  if (value.line == 4) {
    // As a run reads it back: blanks and tabs at the start and blanks at
    // the end dropped.
    const std::size_t start = std::min(value.value.find_first_not_of(" \t"), value.value.size());
    const std::size_t end = value.value.find_last_not_of(' ') + 1;
    const std::size_t width = end > start ? end - start : 0;
    if (width > screen_width) {
      refuse(what + " is " + std::to_string(width) +
             " columns wide, wider than the 80 of a screen row");
    }
  }
  return settings_line_of(value.value);
}

}  // namespace

std::optional<std::size_t> setting_line(std::string_view name) {
  for (std::size_t line = 1; line <= settings_lines; ++line) {
    if (*setting_set_names[line - 1] != '\0' && name == setting_set_names[line - 1]) return line;
  }
  constexpr std::string_view numbered = "colour-";
  if (name.size() == numbered.size() + 1 && name.starts_with(numbered) && name.back() >= '1' &&
      name.back() <= '9') {
    return first_colour_line + static_cast<std::size_t>(name.back() - '1');
  }
  return std::nullopt;
}

std::string setting_names_text() {
  std::string text;
  for (const char* name : setting_set_names) {
    if (*name != '\0') text += std::string(text.empty() ? "" : ", ") + name;
  }
  return text + " (or colour-1 to colour-9)";
}

std::optional<int> colour_from(std::string_view text) {
  if (!text.empty() && text.size() <= 2 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int number = 0;
    for (char c : text) number = number * 10 + (c - '0');
    if (number <= 15) return number;
    return std::nullopt;
  }
  std::string name;
  for (char c : text) name += c == '-' ? ' ' : lower_case(c);
  // Black is 0 by number only: by name it would promise a colour that 0
  // does not give.
  for (std::size_t code = 1; code < colour_names.size(); ++code) {
    if (name == colour_names[code]) return static_cast<int>(code);
  }
  return std::nullopt;
}

std::string edited_settings(const std::optional<std::string>& old,
                            std::span<const SettingValue> values) {
  // The last value for each line, as its line of the file (at the index
  // of its line from 1).
  std::array<std::optional<Text>, settings_lines + 1> lines;
  for (const SettingValue& value : values) {
    if (value.line < 3 || value.line > settings_lines) {
      refuse("line " + std::to_string(value.line) + " of TN.CFG cannot be set");
    }
    lines[value.line] = line_for(value);
  }
  std::string bytes;
  if (old) {
    bytes = *old;
  } else {
    if (!lines[3]) {
      refuse("TN.CFG is missing, and a new one needs the output directory: give "
             "--set directory=DIR as well");
    }
    bytes = new_settings();
  }
  const std::vector<LineSpan> spans = settings_line_spans(bytes);
  if (spans.size() < settings_lines) {
    std::string_view data(bytes.data(), spans.empty() ? 0 : spans.back().next);
    if (data.find('\r') == std::string_view::npos && data.find('\n') != std::string_view::npos) {
      refuse(std::string("TN.CFG's lines end in LF alone, so a run reads it as one line; give "
                         "them CR LF ends first: ") +
             settings_line_end_mend);
    }
    const std::size_t missing = spans.size() + 1;
    refuse("TN.CFG ends at line " + std::to_string(missing) + ", before the value of line " +
           std::to_string(missing) + ", " + setting_names[missing - 1] +
           ": a run fails on it; mend it by hand, or remove it and set every value anew");
  }
  // From the last line up, so that the spans before stay where they are.
  for (std::size_t line = settings_lines; line >= 1; --line) {
    if (!lines[line]) continue;
    const LineSpan& span = spans[line - 1];
    bytes.replace(span.start, span.next - span.start, *lines[line] + crlf);
  }
  return bytes;
}

namespace {

// The output directory as a run would use it: a name it can complete, of
// a directory that stands there and that the run may write its screens
// into (as the user it acts as).
void check_output_directory(platform::FileSystem& files, const Text& directory) {
  const std::string what = std::string(setting_names[2]) + " " + printable_text(directory);
  const Text path = directory + "\\QUOTE.ANS";
  if (!device_name(path).empty()) refuse(what + " names a device, not a directory");
  CompletedName name;
  try {
    name = complete_name(path, files);
  } catch (const Failure& failure) {
    refuse(what + " makes no usable name: " + failure_text(failure));
  }
  platform::HostPath host = name.host_path;
  host.components.pop_back();
  const std::string shown = what + " (" + one_line_text(files.path_on_disk(host)) + ")";
  std::string acting = files.acting_as();
  acting = acting.empty() ? std::string() : " (" + one_line_text(acting) + ")";
  switch (files.directory_state(host)) {
    case platform::DirectoryState::usable:
      return;
    case platform::DirectoryState::missing:
      refuse(shown + " is missing: make it first");
    case platform::DirectoryState::not_a_directory:
      refuse(shown + " is not a directory");
    case platform::DirectoryState::not_writable:
      refuse(shown + " may not be written by this user, so a run could not write the screens"
                     " there" + acting);
    case platform::DirectoryState::shared:
      refuse(shown + " is refused" +
             cause_text(host_cause(platform::HostError::shared_directory, files.last_cause())));
  }
}

// TN.CFG as it stands, read whole; nothing when it is missing.
std::optional<std::string> read_settings_file(platform::FileSystem& files) {
  CompletedName name = complete_name(settings_file_name, files);
  platform::Handle handle = -1;
  platform::HostError error = files.open(name.host_path, platform::OpenMode::read, handle);
  if (error == platform::HostError::file_not_found) return std::nullopt;
  if (error != platform::HostError::none) {
    platform::HostCause cause = files.last_cause();
    if (error == platform::HostError::not_a_file) {
      cause.reason += std::string("; ") + settings_file_is_a_file;
    }
    raise_host_failure(HostOperation::open_for_reading, error, cause, false,
                       name.completed_path);
  }
  std::string bytes;
  std::vector<std::uint8_t> block(1 << 16);
  for (;;) {
    std::size_t delivered = 0;
    error = files.read(handle, block.data(), block.size(), delivered);
    if (error != platform::HostError::none) {
      platform::HostCause cause = files.last_cause();
      files.close(handle);
      raise_host_failure(HostOperation::read, error, cause, false, name.completed_path);
    }
    if (delivered == 0) break;
    bytes.append(reinterpret_cast<const char*>(block.data()), delivered);
    if (bytes.size() > largest_settings_file) {
      files.close(handle);
      refuse("TN.CFG is larger than 16 MiB, more than a settings file holds");
    }
  }
  files.close(handle);
  return bytes;
}

// "the saying and colour slot 5 (the saying)", for -v.
std::string written_text(std::span<const SettingValue> values) {
  std::vector<std::size_t> lines;
  for (const SettingValue& value : values) {
    if (std::find(lines.begin(), lines.end(), value.line) == lines.end()) {
      lines.push_back(value.line);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += setting_names[lines[i] - 1];
  }
  return text;
}

}  // namespace

int set_settings(platform::Host& host, std::span<const SettingRequest> requests,
                 CodePageConversion to_code_page, bool verbose) {
  Program p(host);
  p.trap.report_on_standard_output(false);  // standard error alone tells what went wrong
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(settings_edit_segment, offset, body); };
  std::vector<SettingValue> values;
  std::string host_path;
  int status = exit_failure;
  try {
    for (const SettingRequest& request : requests) {
      at(0x0010, [&] {
        if (request.line < first_colour_line) {
          try {
            values.push_back({request.line, to_code_page(request.value)});
          } catch (const Failure& failure) {
            refuse(std::string(setting_names[request.line - 1]) + ": " + failure.cause().reason);
          }
        } else {
          values.push_back({request.line, request.value});
        }
      });
    }
    for (const SettingValue& value : values) {
      if (value.line == 3) at(0x0018, [&] { check_output_directory(host.files, value.value); });
    }
    // Under the lock from here: what is read is what is replaced.
    at(0x0020, [&] { p.writer.open_output(settings_file_name, settings_channel); });
    if (Channel* channel = p.channels.find(settings_channel)) host_path = channel->host_path;
    std::optional<std::string> old;
    at(0x0028, [&] { old = read_settings_file(host.files); });
    std::string bytes;
    at(0x0030, [&] { bytes = edited_settings(old, values); });
    for (std::size_t start = 0; start < bytes.size(); start += longest_text) {
      at(0x0038, [&] { p.writer.write_text(settings_channel, bytes.substr(start, longest_text)); });
    }
    at(0x0040, [&] { p.channels.close_channel(settings_channel); });
    p.trap.files_committed();
    status = p.trap.end_run();
  } catch (const RunEnded& ended) {
    status = ended.status;
  }
  if (status == exit_done && verbose) {
    host.terminal.diagnostic(std::string(program_name) + ": " + written_text(values) +
                             " written to " + one_line_text(host_path));
  }
  host.terminal.restore();
  return status;
}

}  // namespace tarnivello
