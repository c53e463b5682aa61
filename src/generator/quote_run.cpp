#include "generator/quote_run.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "generator/ansi_screen.hpp"
#include "generator/plain_screen.hpp"
#include "generator/program.hpp"
#include "generator/quote_pick.hpp"
#include "generator/screen_text.hpp"
#include "generator/settings.hpp"
#include "generator/setup_dialogue.hpp"
#include "generator/shown_screens.hpp"
#include "generator/settings_check.hpp"
#include "platform/host/fixed_clock.hpp"
#include "platform/host/utf8.hpp"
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
  p.step(run_segment, 0x0068,
         [&] { p.reader.open_input(settings_file_name, 1, settings_file_is_a_file); });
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
  p.step(run_segment, 0x0098,
         [&] { p.reader.open_input(quote_list_name, 1, quote_list_is_a_file); });
  p.step(run_segment, 0x00A0, [&] { p.writer.open_output(s.ansi_path, 2); });
  p.step(run_segment, 0x00A8, [&] { p.writer.open_output(s.plain_path, 3); });
  if (Channel* ansi = p.channels.find(2)) s.ansi_host_path = ansi->host_path;
  if (Channel* plain = p.channels.find(3)) s.plain_host_path = plain->host_path;
}

// The place and number of the first run's failure: TN.CFG is not there.
constexpr Location settings_open{run_segment, 0x0068};
constexpr FailureNumber first_run_failure = FailureNumber::file_not_found;

// Closing commits both screen files together. When it fails, at least one
// screen is not committed: its channel is free, and the setup dialogue
// drops what is left open. The retry would pass over every channel and the
// run would end with "Done!" without that screen; it fails instead, as a
// write to a lost channel does.
void close_screens(Program& p) {
  bool screen_lost = false;
  p.step(run_segment, 0x00D0, [&] {
    if (screen_lost) {
      raise_failure(FailureNumber::bad_file_name_or_number,
                    {"", "a screen file failed at its closing and was dropped"});
    }
    try {
      p.channels.close_all();
    } catch (const Failure&) {
      screen_lost = true;
      throw;
    }
  });
}

// The line of the list that the pick left in the quote.
std::uint64_t picked_line(const RunState& s) {
  float line = s.line_index >= 1 ? s.line_index : s.line_count;
  return static_cast<std::uint64_t>(line);
}

// What the list makes that the operator cannot have meant, if anything.
std::optional<std::string> list_warning(const RunState& s) {
  if (s.line_count == 0) return "QUOTES.BBS is empty: the screens hold an empty quote";
  if (s.list_shape.lone_line_feed && s.list_shape.line_ends == 0) {
    return "QUOTES.BBS ends its lines in LF alone, which ends no line: the whole list is one "
           "quote (it needs CR LF line ends)";
  }
  if (s.quote.empty()) {
    return "the quote picked, line " + std::to_string(picked_line(s)) + " of QUOTES.BBS, is empty";
  }
  return std::nullopt;
}

// The picked quote in UTF-8, which callers see as other characters: what
// they see (its start, for a long one) and the mend.
std::optional<std::string> quote_warning(const RunState& s) {
  if (!platform::holds_utf8(s.quote)) return std::nullopt;
  constexpr std::size_t shown_bytes = 60;
  std::string seen = board_text(s.quote.substr(0, shown_bytes));
  if (s.quote.size() > shown_bytes) seen.insert(seen.size() - 1, "\xE2\x80\xA6");
  return "the quote picked, line " + std::to_string(picked_line(s)) +
         " of QUOTES.BBS, is UTF-8 text, not code page 437: callers see " + seen +
         " (tarnivello --import QUOTES.BBS converts a UTF-8 list)";
}

// Lines 3 and 4 of TN.CFG as they stand, read again for the mend of a
// value split off one of them; empty when that cannot be told (the file
// gone, or a CR inside a line, which makes the reader's lines not the
// editor's).
std::array<Text, 2> whole_settings_lines(Program& p) {
  const SettingsReading& reading = p.state.settings_reading;
  std::array<Text, 2> whole;
  if (!read_from_line_before(reading.lines, 4) && !read_from_line_before(reading.lines, 5)) {
    return whole;
  }
  if (reading.shape.lone_carriage_returns > 0 || reading.shape.lone_line_feed) return whole;
  constexpr int spare_channel = 4;
  try {
    p.reader.open_input(settings_file_name, spare_channel, settings_file_is_a_file);
    for (std::size_t line = 1; line <= 4; ++line) {
      Text text = p.reader.read_line(spare_channel);
      if (line >= 3) whole[line - 3] = std::move(text);
    }
  } catch (const Failure&) {
    whole = {};
  }
  try {
    p.channels.close_channel(spare_channel);
  } catch (const Failure&) {
    // Free all the same; nothing was written.
  }
  return whole;
}

// The run's own warnings once the quote is picked, in their order:
// TN.CFG's, then the list's.
std::vector<std::string> warnings_due(Program& p) {
  const RunState& s = p.state;
  std::vector<std::string> due =
      settings_warnings(s.settings, s.settings_reading, whole_settings_lines(p));
  if (std::optional<std::string> list = list_warning(s)) due.push_back(*list);
  if (std::optional<std::string> quote = quote_warning(s)) due.push_back(*quote);
  return due;
}

// --strict: a run that would warn fails instead, before anything is
// committed, so both screens stay as they were; the file system's warnings
// so far (no lock can be had) count too. The first warning is the cause
// and the rest follow it. No question is asked: no answer could mend what
// is warned of.
constexpr Location strict_refusal{run_segment, 0x00B0};

void refuse_warnings(Program& p, const std::vector<std::string>& due) {
  p.step(strict_refusal.segment, strict_refusal.offset, [&] {
    std::vector<std::string> every = due;
    for (std::string& warning : p.host.files.take_warnings()) every.push_back(std::move(warning));
    if (every.empty()) return;
    Failure failure(FailureNumber::illegal_function_call, {"", every.front()});
    p.trap.warn_when_closed({every.begin() + 1, every.end()});
    p.trap.end_with_report(failure, strict_refusal);
  });
}

// -v: what the run did, in one line.
void tell_what_was_done(Program& p) {
  const RunState& s = p.state;
  std::string line = std::string(program_name) + ": ";
  if (s.line_count == 0) {
    line += "QUOTES.BBS has no line";
  } else {
    line += "line " + std::to_string(picked_line(s)) + " of " +
            std::to_string(static_cast<std::uint64_t>(s.line_count)) + " of QUOTES.BBS";
  }
  if (p.options.showing()) {
    line += " shown on standard output";
  } else {
    line += "; screens written to " + one_line_text(s.ansi_host_path) + " and " +
            one_line_text(s.plain_host_path);
  }
  if (std::string acting = p.host.files.acting_as(); !acting.empty()) {
    line += "; " + one_line_text(acting);
  }
  p.host.terminal.diagnostic(line);
}

// The run's steps in their order; gives the exit status of the normal end.
int run_steps(Program& p) {
  const RunOptions& o = p.options;
  const bool console = !o.showing();  // a shown screen is all that a run writes
  if (console) show_banner(p);
  if (!o.no_setup && console) {
    p.trap.arm_failure_trap([&p] { run_setup_dialogue(p); });
    p.trap.expect_failure(settings_open, first_run_failure,
                          "a first run: the setup questions follow");
  }
  p.trap.report_on_standard_output(console);
  read_settings_file(p);
  prepare_outputs(p);
  pick_quote(p);
  std::vector<std::string> due = warnings_due(p);
  if (o.strict) refuse_warnings(p, due);
  if (console) {
    p.step(run_segment, 0x00C0, [&] { p.console.set_colour(13); });
    p.step(run_segment, 0x00C8, [&] { p.console.print_line(""); });
  }
  write_ansi_screen(p);
  write_plain_screen(p);
  close_screens(p);
  p.trap.files_committed();
  p.trap.warn_when_closed(std::move(due));
  if (console) {
    p.step(run_segment, 0x00D8, [&] { p.console.set_colour(28); });
    p.step(run_segment, 0x00E0, [&] { p.console.print_line("Done!"); });
    p.console.finish();
  }
  int status = p.trap.end_run();
  if (status == exit_done && o.verbose) tell_what_was_done(p);
  return status;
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

int run_program(platform::Host& host, const RunOptions& options) {
  if (options.mode == RunMode::check) {
    int status = check_files(host);
    host.terminal.restore();
    return status;
  }
  std::optional<platform::FixedClock> given;  // the clock of --at
  if (options.at) given.emplace(*options.at);
  platform::Clock& clock = given ? static_cast<platform::Clock&>(*given) : host.clock;
  std::optional<ShownScreens> shown;
  if (options.showing()) {
    shown.emplace(host.files, host.terminal,
                  options.mode == RunMode::show_plain ? "QUOTE.ASC" : "QUOTE.ANS");
  }
  platform::FileSystem& files = shown ? static_cast<platform::FileSystem&>(*shown) : host.files;
  platform::Host run_host{files, host.terminal, clock};
  Program program(run_host);
  program.options = options;
  return run_program(program);
}

}  // namespace tarnivello
