#include "generator/setup_dialogue.hpp"

#include "generator/settings.hpp"
#include "services/line_entry.hpp"

namespace tarnivello {

void run_setup_dialogue(Program& p) {
  RunState& s = p.state;
  Console& c = p.console;
  auto at = [&](std::uint16_t offset, auto&& body) { p.step(setup_segment, offset, body); };

  at(0x0010, [&] { c.set_colour(15); });
  at(0x0018, [&] { c.print_line("Enter the directory you would like Quote.A?? To Be Put "); });
  at(0x0020, [&] { c.print_line("(i.e. C:\\SBBS\\TXTFILES)"); });
  at(0x0028, [&] { s.setup_directory = input_line(c, p.trap); });
  at(0x0030, [&] {
    c.print_line("Please enter the saying to say: (i.e. Here is your quote of the day :)");
  });
  at(0x0038, [&] { s.setup_saying = input_line(c, p.trap); });
  // Whatever the run had open is closed; screens not yet committed are
  // dropped, so the names keep yesterday's screens.
  at(0x0040, [&] { p.channels.drop_all(); });
  at(0x0048, [&] { p.writer.open_output(settings_file_name, 1); });
  // The settings file: two reserved lines, the answers as typed and the
  // default colour slots 1 to 9.
  const Text lines[] = {reserved_line_1, reserved_line_2, s.setup_directory, s.setup_saying,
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
