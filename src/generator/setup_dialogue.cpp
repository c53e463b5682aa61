#include "generator/setup_dialogue.hpp"

#include <algorithm>
#include <vector>

#include "generator/settings.hpp"
#include "services/line_entry.hpp"

namespace tarnivello {

namespace {

// A row of the cause holds 79 bytes: the last column stays blank, as on
// every line the dialogue draws.
constexpr std::size_t cause_row_width = 79;
constexpr std::size_t cause_rows = 3;
constexpr char cut_mark[] = "...";

// The text in rows of at most `width` bytes, broken at the last blank that
// lets a row fit (the blank is used up). A word longer than a row starts
// where it stands and breaks at the row's end. Past `most` rows the last
// one is filled and ends with the cut mark.
std::vector<Text> rows_of(const Text& text, std::size_t width, std::size_t most) {
  std::vector<Text> rows;
  std::size_t at = 0;
  while (text.size() - at > width) {
    if (rows.size() + 1 == most) {
      rows.push_back(text.substr(at, width - (sizeof cut_mark - 1)) + cut_mark);
      return rows;
    }
    const std::size_t end = at + width;  // the first byte past a full row
    std::size_t blank = text.rfind(' ', end);
    bool at_blank = blank != Text::npos && blank > at;
    if (at_blank && blank < end) {
      // A word too long for any row is broken wherever it starts.
      std::size_t word_end = std::min(text.find(' ', blank + 1), text.size());
      at_blank = word_end - (blank + 1) <= width;
    }
    rows.push_back(text.substr(at, (at_blank ? blank : end) - at));
    at = at_blank ? blank + 1 : end;
  }
  rows.push_back(text.substr(at));
  return rows;
}

}  // namespace

std::optional<std::string> answer_fault(const Text& answer, std::string_view what) {
  const std::string cannot = std::string(what) + " cannot ";
  if (answer.find('\x1a') != Text::npos) {
    return cannot + "hold byte 26 (Ctrl-Z): it ends the data of TN.CFG";
  }
  std::size_t first = answer.find_first_not_of(" \t");
  if (first != Text::npos && answer[first] == '"') {
    return cannot + "begin with a double quote: TN.CFG would end it at the next one";
  }
  if (answer.find('"') != Text::npos && answer.find(',') != Text::npos) {
    return cannot + "hold a comma and a double quote both: TN.CFG would split it";
  }
  return std::nullopt;
}

Text settings_line_of(const Text& answer) {
  if (answer.find(',') == Text::npos) return answer;
  std::size_t start = answer.find_first_not_of(" \t");
  std::size_t end = answer.find_last_not_of(' ');
  return "\"" + answer.substr(start, end + 1 - start) + "\"";
}

std::vector<Text> drawn_cause(const Failure& failure) {
  Text line = failure_text(failure);
  // The screen draws code page 437: a byte of a UTF-8 name shows as '?'.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) > 126) c = '?';
  }
  return rows_of(line, cause_row_width, cause_rows);
}

void run_setup_dialogue(Program& p) {
  RunState& s = p.state;
  Console& c = p.console;
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(setup_segment, offset, body); };

  // At a terminal, why the questions come, unless it is a first run.
  const std::optional<Failure> failure = p.trap.handled_failure();
  if (failure && !p.trap.handling_expected_failure() && !c.output_redirected()) {
    at(0x0008, [&] { c.set_colour(12); });
    for (const Text& row : drawn_cause(*failure)) {
      at(0x0009, [&] { c.print_line(row); });
    }
    at(0x000A, [&] { c.print_line(untouched_by_break); });
  }
  // An answer no line can carry is refused: said and asked again at a
  // terminal (the question drawn again when the screen shows it), the end
  // of the run with its reason otherwise.
  auto ask = [&](auto&& question, Text& into, std::uint16_t offset) {
    question();
    for (;;) {
      at(offset, [&] { into = input_line(c, p.trap); });
      std::optional<std::string> fault = answer_fault(into);
      if (!fault) return;
      if (!c.terminal().input_is_console()) {
        at(offset, [&] { raise_failure(FailureNumber::illegal_function_call, {"", *fault}); });
      }
      at(static_cast<std::uint16_t>(offset + 1), [&] { c.set_colour(12); });
      at(static_cast<std::uint16_t>(offset + 2), [&] { c.print_line(*fault); });
      at(static_cast<std::uint16_t>(offset + 3), [&] { c.set_colour(15); });
      if (!c.output_redirected()) question();
    }
  };

  auto directory_question = [&] {
    at(0x0018, [&] { c.print_line("Enter the directory you would like Quote.A?? To Be Put "); });
    at(0x0020, [&] { c.print_line("(i.e. C:\\SBBS\\TXTFILES)"); });
  };
  auto saying_question = [&] {
    at(0x0030, [&] {
      c.print_line("Please enter the saying to say: (i.e. Here is your quote of the day :)");
    });
  };
  at(0x0010, [&] { c.set_colour(15); });
  ask(directory_question, s.setup_directory, 0x0028);
  ask(saying_question, s.setup_saying, 0x0038);
  // Whatever the run had open is closed; screens not yet committed are
  // dropped, so the names keep yesterday's screens.
  at(0x0040, [&] { p.channels.drop_all(); });
  at(0x0048, [&] { p.writer.open_output(settings_file_name, 1); });
  // The settings file: two reserved lines, the answers and the default
  // colour slots 1 to 9.
  const Text lines[] = {reserved_line_1,
                        reserved_line_2,
                        settings_line_of(s.setup_directory),
                        settings_line_of(s.setup_saying)};
  std::uint16_t offset = 0x0050;
  auto write = [&](const Text& value) {
    at(offset, [&] { p.writer.write_line(1, value); });
    offset = static_cast<std::uint16_t>(offset + 8);
  };
  for (const Text& value : lines) write(value);
  for (const char* value : default_colour_lines) write(value);
  at(0x00C0, [&] { p.channels.close_channel(1); });
  p.trap.resume_failed_step();
}

}  // namespace tarnivello
