#include "generator/quote_run.hpp"

#include <cstdint>

#include "generator/ansi_screen.hpp"
#include "generator/plain_screen.hpp"
#include "generator/program.hpp"
#include "generator/quote_pick.hpp"
#include "generator/screen_text.hpp"
#include "generator/settings.hpp"
#include "generator/setup_dialogue.hpp"
#include "services/random_clock.hpp"

namespace tarnivello {

namespace {

void show_banner(Program& p) {
  p.step(run_segment, 0x0010, [&] { p.console.clear_screen(); });
  p.step(run_segment, 0x0018, [&] { p.console.set_colour(12); });
  p.step(run_segment, 0x0020, [&] { p.console.move_cursor(5, 25); });
  p.step(run_segment, 0x0028, [&] { p.console.print_line(banner_title); });
  p.step(run_segment, 0x0030, [&] { p.console.set_colour(10); });
  p.step(run_segment, 0x0038, [&] { p.console.move_cursor(6, 30); });
  p.step(run_segment, 0x0040, [&] { p.console.print_line(banner_author); });
  p.step(run_segment, 0x0048, [&] { p.console.set_colour(11); });
  p.step(run_segment, 0x0050, [&] { p.console.move_cursor(7, 21); });
  p.step(run_segment, 0x0058, [&] { p.console.print_line(banner_maker); });
}

void read_settings_file(Program& p) {
  p.step(run_segment, 0x0068, [&] { p.reader.open_input(settings_file_name, 1); });
  read_settings(p);
  p.step(run_segment, 0x0070, [&] { p.channels.close_channel(1); });
}

void prepare_outputs(Program& p) {
  RunState& s = p.state;
  p.step(run_segment, 0x0080, [&] {
    // 80 - L as a signed 16-bit integer, halved and rounded down.
    auto difference =
        static_cast<std::int16_t>(80 - static_cast<int>(s.settings.saying.size()));
    s.centring_column = static_cast<float>(floor_value(static_cast<double>(difference) / 2.0));
  });
  p.step(run_segment, 0x0088,
         [&] { s.ansi_path = join_text(s.settings.output_directory, "\\QUOTE.ANS"); });
  p.step(run_segment, 0x0090,
         [&] { s.plain_path = join_text(s.settings.output_directory, "\\QUOTE.ASC"); });
  p.step(run_segment, 0x0098, [&] { p.reader.open_input(quote_list_name, 1); });
  p.step(run_segment, 0x00A0, [&] { p.writer.open_output(s.ansi_path, 2); });
  p.step(run_segment, 0x00A8, [&] { p.writer.open_output(s.plain_path, 3); });
}

// Closing commits both screen files together. When it fails, at least one
// screen is not committed: its channel is free, and the setup dialogue
// drops what is left open. The retry would pass over every channel and the
// run would end with "Done!" without that screen; it fails instead, as a
// write to a lost channel does.
void close_screens(Program& p) {
  bool screen_lost = false;
  p.step(run_segment, 0x00D0, [&] {
    if (screen_lost) {
      raise_failure(FailureNumber::bad_file_name_or_number, {"", "a screen file failed at its closing and was dropped"});
    }
    try {
      p.channels.close_all();
    } catch (const Failure&) {
      screen_lost = true;
      throw;
    }
  });
}

// The run's steps in their order; gives the exit status of the normal end.
int run_steps(Program& p) {
  show_banner(p);
  p.trap.arm_failure_trap([&p] { run_setup_dialogue(p); });
  read_settings_file(p);
  prepare_outputs(p);
  pick_quote(p);
  p.step(run_segment, 0x00C0, [&] { p.console.set_colour(13); });
  p.step(run_segment, 0x00C8, [&] { p.console.print_line(""); });
  write_ansi_screen(p);
  write_plain_screen(p);
  close_screens(p);
  p.trap.files_committed();
  p.step(run_segment, 0x00D8, [&] { p.console.set_colour(28); });
  p.step(run_segment, 0x00E0, [&] { p.console.print_line("Done!"); });
  p.console.finish();
  return p.trap.end_run();
}

}  // namespace

int run_program(Program& program) {
  int status = 0;
  try {
    status = run_steps(program);
  } catch (const RunEnded& ended) {
    status = ended.status;
  }
  program.host.terminal.restore();
  return status;
}

int run_program(platform::Host& host) {
  Program program(host);
  return run_program(program);
}

}  // namespace tarnivello
