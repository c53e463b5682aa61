// The whole run on the in-memory host: the settings file, the quote list,
// the keys typed, what stands at the screens' names and one host fault
// (a report at one request, possibly with a termination signal) are chosen
// by the input. Whatever the road: every handle is closed, the terminal is
// restored, the exit status is a documented one that standard error's
// last line agrees with (a signal told by its own line, never by the
// request it broke off: judged by the reason of a line's cause, never by
// a name or value it quotes), and everything on the host stands as it stood
// before the run but for whole new contents: TN.CFG a whole settings file
// of the dialogue's that reads back value for value, one on each line
// (whatever the answers held), and the two screens the run named the
// run's whole screens, those only when it showed "Done!" -- both new, or
// both old. The input may also make the first, second or third commit of
// a file fail, and the putting back of the others with it. No line on
// standard error ever holds a control code.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testing/control_codes.hpp"
#include "testing/fuzz_bytes.hpp"
#include "generator/ansi_screen.hpp"
#include "generator/plain_screen.hpp"
#include "generator/program.hpp"
#include "generator/quote_run.hpp"
#include "generator/setup_dialogue.hpp"
#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fixed_clock.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "services/name_completion.hpp"
#include "services/text_reader.hpp"

using namespace tarnivello;
using platform::HostError;
using tarnivello::fuzz::expect;

namespace {

constexpr char settings_path[] = "/BBS/TN.CFG";
constexpr char ansi_path[] = "/OUT/QUOTE.ANS";
constexpr char plain_path[] = "/OUT/QUOTE.ASC";
constexpr char other_path[] = "/BBS/OTHER.TXT";

constexpr HostError reports[] = {
    HostError::none,  // only the signal, if any
    HostError::file_not_found,  HostError::path_not_found,      HostError::access_denied,
    HostError::sharing_violation, HostError::too_many_open_files, HostError::no_directory_entry,
    HostError::disk_full,       HostError::out_of_memory,       HostError::write_protected,
    HostError::not_ready,       HostError::io_error,            HostError::interrupted,
    HostError::not_a_file,
};
constexpr int signals[] = {0, 1, 2, 15};

// What stands at a screen's name before the run.
enum class Before { nothing, file, link_to_settings, link_to_other, device };

// What stands at a name: nothing, a link (whatever it names now) or a file
// with its bytes.
struct Standing {
  bool exists;
  bool link;
  std::string bytes;
  friend bool operator==(const Standing&, const Standing&) = default;
};

Standing at(const platform::MemoryFileSystem& files, const std::string& path) {
  bool link = files.is_link(path);
  return Standing{files.exists(path), link, link ? std::string() : files.contents(path)};
}

std::map<std::string, Standing> everything(const platform::MemoryFileSystem& files) {
  std::map<std::string, Standing> standing;
  for (const auto& path : files.all_paths()) standing[path] = at(files, path);
  return standing;
}

// The memory file system's path of a name the run opened.
std::string host_path_of(const Text& name, platform::MemoryFileSystem& files) {
  std::string path;
  for (const auto& component : complete_name(name, files).host_path.components) {
    if (!component.empty()) path += "/" + dos_upper_case(component);
  }
  return path;
}

void place(platform::MemoryFileSystem& files, const char* path, Before before,
           const std::string& bytes) {
  switch (before) {
    case Before::nothing: break;
    case Before::file: files.add_file(path, bytes); break;
    case Before::link_to_settings: files.add_link(path, settings_path); break;
    case Before::link_to_other: files.add_link(path, other_path); break;
    case Before::device: files.add_device(path); break;
  }
}

// TN.CFG as only the setup dialogue writes it: thirteen lines, the
// reserved ones and the default colours around the two answers.
bool whole_settings(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start != bytes.size() || lines.size() != 13) return false;
  const std::vector<std::string> colours = {"1", "10", "12", "15", "2", "13", "15", "12", "11"};
  return lines[0] == reserved_line_1 && lines[1] == reserved_line_2 &&
         std::equal(colours.begin(), colours.end(), lines.begin() + 4);
}

// Whether TN.CFG reads as thirteen values, each from its own line.
bool reads_back_line_by_line(platform::MemoryFileSystem& files) {
  ChannelTable channels(files);
  TextReader reader(channels);
  try {
    reader.open_input("TN.CFG", 1);
    for (std::uint64_t line = 0; line < 13; ++line) {
      if (reader.line_shape(1).line_ends != line) return false;
      if (line == 0 || line == 2 || line == 3) {
        reader.read_text_field(1);
      } else {
        reader.read_number_field(1);
      }
    }
    reader.close_all();
  } catch (const Failure&) {
    return false;
  }
  return true;
}

// Whether the run showed "Done!": only it is printed in blinking light red.
bool showed_done(const platform::FakeTerminal& terminal) {
  for (int row = 1; row <= platform::screen_rows; ++row) {
    if (terminal.row_text(row).starts_with("Done!") && terminal.shown.at(row, 1).attribute == 140) {
      return true;
    }
  }
  return false;
}

// The screens the run's values give, written anew on a host of their own.
std::pair<std::string, std::string> screens_of(const RunState& state) {
  platform::MemoryFileSystem files;
  platform::FakeTerminal terminal;
  platform::FixedClock clock;
  platform::Host host{files, terminal, clock};
  Program program(host);
  program.state.settings = state.settings;
  program.state.centring_column = state.centring_column;
  program.state.quote = state.quote;
  program.writer.open_output("C:\\QUOTE.ANS", 2);
  program.writer.open_output("C:\\QUOTE.ASC", 3);
  write_ansi_screen(program);
  write_plain_screen(program);
  program.writer.close_all();
  return {files.contents("/QUOTE.ANS"), files.contents("/QUOTE.ASC")};
}

// The reason a line of standard error gives, in the program's own words:
// the line is "tarnivello: MESSAGE (N) at SSSS:OOOO: NAME: REASON", and
// the reason is what follows its last ": " once every value in double
// quotes is taken out (an escaped quote stays inside its value). A name
// the run was given may hold any words, but no line ends in one: the file
// name the run joins to it comes after.
std::string cause_reason(const std::string& line) {
  std::string unquoted;
  bool quoted = false;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (quoted && line[at] == '\\') {
      ++at;  // the escaped byte stays inside the value
      continue;
    }
    if (line[at] == '"') {
      quoted = !quoted;
      if (quoted) unquoted += "\"\"";
      continue;
    }
    if (!quoted) unquoted += line[at];
  }
  std::size_t last = unquoted.rfind(": ");
  return last == std::string::npos ? unquoted : unquoted.substr(last + 2);
}

// Whether a line tells of a host request that a signal broke off: its
// reason is the words for one, alone or with a note after "; " (which no
// name holds: its rules refuse the ";").
bool tells_a_broken_off_request(const std::string& line) {
  constexpr std::string_view broken_off = "broken off by a termination signal";
  const std::string reason = cause_reason(line);
  return reason == broken_off || reason.starts_with(std::string(broken_off) + "; ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  platform::MemoryFileSystem files;
  platform::FakeTerminal terminal;
  platform::FixedClock clock;
  platform::Host host{files, terminal, clock};

  std::uint8_t flags = input.byte();
  terminal.input_console = (flags & 1) != 0;
  const bool with_settings = (flags & 2) != 0;
  const bool with_quotes = (flags & 4) != 0;
  const bool with_output_directory = (flags & 8) == 0;
  const std::size_t failed_commit = (flags >> 4) & 3;  // 0: none
  files.undo_fails = (flags & 64) != 0;
  auto ansi_before = static_cast<Before>(input.byte() % 5);
  auto plain_before = static_cast<Before>(input.byte() % 5);
  std::size_t fault_request = input.byte();
  HostError report = reports[input.byte() % std::size(reports)];
  int signal = signals[input.byte() % std::size(signals)];
  std::uint8_t space = input.byte();
  platform::TimeOfDay time;
  time.hours = input.byte() % 24;
  time.minutes = input.byte() % 60;
  time.seconds = input.byte() % 60;
  time.hundredths = input.byte() % 100;
  clock.set(time);
  std::string settings = input.bytes(input.byte());
  std::size_t quotes_size = input.byte() * 16u + input.byte() % 16u;
  std::string quotes = input.bytes(quotes_size);
  terminal.type(input.rest());

  files.set_current_directory("/BBS");
  files.add_file(other_path, "not the program's");
  if (with_settings) files.add_file(settings_path, settings);
  if (with_quotes) files.add_file("/BBS/QUOTES.BBS", quotes);
  if (with_output_directory) {
    files.add_directory("/OUT");
    place(files, ansi_path, ansi_before, "yesterday's ANSI screen");
    place(files, plain_path, plain_before, "yesterday's plain screen");
  }
  const auto before = everything(files);
  if (fault_request > 0 && (report != HostError::none || signal != 0)) {
    files.fault = platform::MemoryFileSystem::Fault{fault_request, report};
    files.at_fault = [&] { terminal.signal = signal; };
  }
  if (space > 0) files.space_left = space * 8u;
  if (failed_commit > 0) {
    files.commit_fault = platform::MemoryFileSystem::Fault{failed_commit, HostError::io_error};
  }

  Program program(host);
  int status = run_program(program);

  expect(files.open_handles() == 0, "every handle is closed");
  expect(terminal.restores >= 1 && !terminal.in_key_input, "the terminal is restored");
  bool signalled = status == 128 + terminal.signal && terminal.signal != 0;
  expect(status == 0 || status == 1 || status == 2 || status == 130 || signalled,
         "the exit status is a documented one");

  // The road and what standard error says of it.
  const bool done = showed_done(terminal);
  const auto& lines = terminal.diagnostics;
  const std::string last = lines.empty() ? std::string() : lines.back();
  if (terminal.signal != 0 && !done) {
    expect(signalled, "a signal before the screens are replaced ends the run with 128 + n");
    expect(last == FailureTrap::signal_text(terminal.signal), "a signal ends with its line");
    for (const auto& line : lines) {
      expect(!tells_a_broken_off_request(line), "a request that a signal broke off is never told");
    }
  } else if (status == 1) {
    expect(!lines.empty() && last.find(") at ") != std::string::npos &&
               terminal.output.find(" in line 0 of module TN ") != std::string::npos,
           "a report is told on standard error too");
  } else if (status == 130) {
    // Followed by the line of a closing that failed, if any.
    expect(std::find(lines.begin(), lines.end(), FailureTrap::break_text()) != lines.end(),
           "a break says so on standard error");
  }
  // Whatever TN.CFG names (a directory of any bytes) and the host says.
  for (const auto& line : lines) {
    expect(!testing::first_control_code(line), "no line on standard error holds a control code");
  }

  // What may have changed, and to what.
  std::map<std::string, std::string> screens;
  if (done) {
    expect(status == 0, "\"Done!\" ends with status 0");
    auto [ansi, plain] = screens_of(program.state);
    screens[host_path_of(program.state.ansi_path, files)] = ansi;
    screens[host_path_of(program.state.plain_path, files)] = plain;
  }
  auto after = everything(files);
  if (!program.state.ansi_path.empty() && !program.state.plain_path.empty() &&
      !files.undo_fails) {
    auto changed = [&](const std::string& path) {
      auto old = before.find(path);
      auto now = after.find(path);
      if (old == before.end() || now == after.end()) return (old == before.end()) != (now == after.end());
      return !(old->second == now->second);
    };
    std::string ansi, plain;
    try {
      ansi = host_path_of(program.state.ansi_path, files);
      plain = host_path_of(program.state.plain_path, files);
    } catch (const Failure&) {
      // Names that never opened: nothing was replaced.
    }
    bool streams = ansi_before == Before::device || plain_before == Before::device ||
                   ansi != ansi_path || plain != plain_path;
    expect(streams || changed(ansi) == changed(plain), "both screens are replaced, or neither");
  }
  if (files.undo_fails) return 0;  // what could not be put back stays new
  for (const auto& [path, standing] : before) {
    if (!after.count(path)) fuzz::broken("nothing that stood before the run is gone");
  }
  for (const auto& [path, standing] : after) {
    auto old = before.find(path);
    bool same = old != before.end() && old->second == standing;
    if (path == settings_path) {
      expect(same || (!standing.link && whole_settings(standing.bytes)),
             "TN.CFG is the old file or a whole one of the dialogue's");
      if (!same) {
        files.fault.reset();
        files.space_left.reset();
        expect(reads_back_line_by_line(files), "the dialogue's TN.CFG reads back line by line");
      }
    } else if (auto screen = screens.find(path); screen != screens.end()) {
      bool device = old != before.end() && (path == ansi_path ? ansi_before : plain_before) ==
                                                   Before::device;
      expect(device ? same : !standing.link && standing.bytes == screen->second,
             "a screen is the run's whole screen, in place of a link too");
    } else {
      expect(same, "everything else stands as it stood before the run");
    }
  }
  return 0;
}
