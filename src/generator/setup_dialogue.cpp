#include "generator/setup_dialogue.hpp"

#include "generator/settings.hpp"
#include "services/line_entry.hpp"

namespace tarnivello {

namespace {

constexpr std::size_t row_width = 80;

}  // namespace

std::optional<std::string> answer_fault(const Text& answer) {
  if (answer.find('\x1a') != Text::npos) {
    return "an answer cannot hold byte 26 (Ctrl-Z): it ends the data of TN.CFG";
  }
  std::size_t first = answer.find_first_not_of(" \t");
  if (first != Text::npos && answer[first] == '"') {
    return "an answer cannot begin with a double quote: TN.CFG would cut it at the next";
  }
  if (answer.find('"') != Text::npos && answer.find(',') != Text::npos) {
    return "an answer cannot hold a comma and a double quote both: TN.CFG would split it";
  }
  return std::nullopt;
}

Text settings_line_of(const Text& answer) {
  if (answer.find(',') == Text::npos) return answer;
  std::size_t start = answer.find_first_not_of(" \t");
  std::size_t end = answer.find_last_not_of(' ');
  return "\"" + answer.substr(start, end + 1 - start) + "\"";
}

Text drawn_cause(const Failure& failure) {
  Text line = failure_text(failure);
  // The screen draws code page 437: a byte of a UTF-8 name shows as '?'.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) > 126) c = '?';
  }
  if (line.size() >= row_width) line = line.substr(0, row_width - 4) + "...";
  return line;
}

void run_setup_dialogue(Program& p) {
  RunState& s = p.state;
  Console& c = p.console;
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(setup_segment, offset, body); };

  // At a terminal, why the questions come, unless it is a first run.
  const std::optional<Failure> failure = p.trap.handled_failure();
  if (failure && !p.trap.handling_expected_failure() && !c.output_redirected()) {
    at(0x0008, [&] { c.set_colour(12); });
    at(0x0009, [&] { c.print_line(drawn_cause(*failure)); });
    at(0x000A, [&] { c.print_line(untouched_by_break); });
  }
  // An answer no line can carry is refused: asked again at a terminal,
  // the end of the run with its reason otherwise.
  auto answer = [&](Text& into, std::uint16_t offset) {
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
    }
  };

  at(0x0010, [&] { c.set_colour(15); });
  at(0x0018, [&] { c.print_line("Enter the directory you would like Quote.A?? To Be Put "); });
  at(0x0020, [&] { c.print_line("(i.e. C:\\SBBS\\TXTFILES)"); });
  answer(s.setup_directory, 0x0028);
  at(0x0030, [&] {
    c.print_line("Please enter the saying to say: (i.e. Here is your quote of the day :)");
  });
  answer(s.setup_saying, 0x0038);
  // Whatever the run had open is closed; screens not yet committed are
  // dropped, so the names keep yesterday's screens.
  at(0x0040, [&] { p.channels.drop_all(); });
  at(0x0048, [&] { p.writer.open_output(settings_file_name, 1); });
  // The settings file: two reserved lines, the answers and the default
  // colour slots 1 to 9.
  const Text lines[] = {reserved_line_1,
                        reserved_line_2,
                        settings_line_of(s.setup_directory),
                        settings_line_of(s.setup_saying),
                        "1", "10", "12", "15", "2", "13", "15", "12", "11"};
  std::uint16_t offset = 0x0050;
  for (const Text& value : lines) {
    at(offset, [&] { p.writer.write_line(1, value); });
    offset = static_cast<std::uint16_t>(offset + 8);
  }
  at(0x00C0, [&] { p.channels.close_channel(1); });
  p.trap.resume_failed_step();
}

}  // namespace tarnivello
