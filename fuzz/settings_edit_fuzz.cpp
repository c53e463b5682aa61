// The edit of --set on any TN.CFG, any line and any value: it is refused
// with the file kept, or it gives a file whose lines are the old ones but
// for the one set, which holds the value as TN.CFG carries it. Where the
// file was a good one (or missing), the value set reads back as the value
// given, from its own line, and every other value from its own.
#include <cmath>
#include <string>
#include <vector>

#include "generator/settings.hpp"
#include "generator/settings_edit.hpp"
#include "generator/setup_dialogue.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/channel_table.hpp"
#include "services/failure.hpp"
#include "services/text_reader.hpp"
#include "testing/fuzz_bytes.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

const std::string good_file =
    "Tarnivello settings\r\n1.5\r\nC:\\OUT\r\nHere is your quote of the day :\r\n1\r\n10\r\n"
    "12\r\n15\r\n2\r\n13\r\n15\r\n12\r\n11\r\nNotes, with a comma\r\n";

// Whether the edit finds the file's lines by their CR LF ends: where the
// data before byte 26 holds one.
bool ends_in_crlf(const std::string& bytes) {
  return bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size())).find("\r\n") !=
         std::string::npos;
}

// The file's lines as the edit finds them (at a CR LF in a file that has
// one, else at a CR, an LF right after it with it), each with its end, up
// to byte 26; what follows is the last piece.
std::vector<std::string> pieces(const std::string& bytes, bool crlf_ends) {
  std::vector<std::string> lines;
  std::size_t data_end = std::min(bytes.find('\x1a'), bytes.size());
  std::size_t at = 0;
  while (lines.size() < settings_lines && at < data_end) {
    std::size_t cr = crlf_ends ? bytes.find("\r\n", at) : bytes.find('\r', at);
    std::size_t next = cr == std::string::npos || cr >= data_end ? data_end : cr + 1;
    if (next < data_end && next == cr + 1 && bytes[next] == '\n') ++next;
    lines.push_back(bytes.substr(at, next - at));
    at = next;
  }
  lines.push_back(bytes.substr(at));
  return lines;
}

// What a run reads the value back as: blanks and tabs at the start and
// blanks at the end dropped.
std::string read_back(const std::string& value) {
  std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return value.substr(start, value.find_last_not_of(' ') + 1 - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  const int mode = input.byte() % 3;  // a missing file, a good one, any bytes
  const std::size_t line = 3 + input.byte() % 11;
  std::vector<SettingValue> values;
  if (mode == 0 && line != 3) values.push_back({3, "C:\\OUT"});
  std::string value = input.bytes(input.byte());
  values.push_back({line, value});
  std::optional<std::string> old;
  if (mode == 1) old = good_file;
  if (mode == 2) old = input.rest();

  std::string edited;
  try {
    edited = edited_settings(old, values);
  } catch (const Failure& failure) {
    expect(failure.is(FailureNumber::illegal_function_call), "a refusal is failure 5");
    expect(failure.cause().reason.ends_with("; TN.CFG is kept as it was"),
           "a refusal says the file is kept");
    return 0;
  }
  const std::string written =
      line >= first_colour_line ? std::to_string(*colour_from(value)) : settings_line_of(value);
  if (old) {
    const bool crlf_ends = ends_in_crlf(*old);
    std::vector<std::string> before = pieces(*old, crlf_ends), after = pieces(edited, crlf_ends);
    expect(before.size() == after.size(), "as many lines as before");
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (i + 1 == line) {
        expect(after[i] == written + "\r\n", "the line set holds the value and CR LF");
      } else {
        expect(after[i] == before[i], "every other line and the rest kept byte for byte");
      }
    }
  }
  if (mode == 2) return 0;

  // A good file, and a new one, read back value by value from their lines.
  platform::MemoryFileSystem files;
  files.set_current_directory("/BBS");
  files.add_file("/BBS/TN.CFG", edited);
  ChannelTable channels(files);
  TextReader reader(channels);
  reader.open_input(settings_file_name, 1);
  for (std::size_t i = 1; i <= settings_lines; ++i) {
    expect(reader.line_shape(1).line_ends + 1 == i, "each value is read from its own line");
    if (i <= 4 && i != 2) {
      Text text = reader.read_text_field(1);
      if (i == line) expect(text == read_back(value), "the text set reads back as given");
    } else {
      float number = reader.read_number_field(1);
      if (i == line) {
        expect(number == static_cast<float>(*colour_from(value)), "the colour reads back");
      }
    }
  }
  return 0;
}
