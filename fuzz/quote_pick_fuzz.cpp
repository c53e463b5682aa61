// The pick two ways over arbitrary lists: byte by byte from the start in
// both readings (no lines at once, no marks), and with lines at once and
// the second reading started at a mark of the count (every few lines, as
// the input chooses). The input also chooses the clock, the block size,
// what happens to the list between the two readings (nothing, replaced
// by other bytes, appended to, truncated, or changed so that its identity
// does not show it) and whether the read at the mark or the seek after
// it fails. Both ways must take the same failures in the same steps with
// the same values, tell the same lines on standard error and end with
// the same count, line index, loop counter and quote, the list at the
// same line. A change the identity does not show is only run: the checks
// at the mark see the line ends there, not what came before them. Then
// the same between two runs: one over the list keeps its marks beside its
// screen, the list changes (or not), and the next, starting from the kept
// marks where they serve, must pick as a run from the top would.
#include <optional>
#include <string>
#include <vector>

#include "generator/program.hpp"
#include "generator/quote_pick.hpp"
#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "platform/host/fixed_clock.hpp"
#include "services/failure.hpp"
#include "testing/fuzz_bytes.hpp"
#include "testing/service_fixtures.hpp"

using namespace tarnivello;
using platform::HostError;
using tarnivello::fuzz::expect;

namespace {

constexpr std::size_t blocks[] = {16, 64, 100, 512, 4096, 65536};

enum class Change { none, replaced, appended, truncated, unseen };

// The list as it is at the second opening.
class ChangingFiles : public platform::MemoryFileSystem {
 public:
  Change change = Change::none;
  std::string second;

  HostError open(const platform::HostPath& path, platform::OpenMode mode,
                 platform::Handle& handle) override {
    if (!path.components.empty() && path.components.back() == quote_list_name && ++opens_ == 2) {
      if (change == Change::unseen) {
        replace_keeping_identity("/BBS/QUOTES.BBS", second);
      } else if (change != Change::none) {
        add_file("/BBS/QUOTES.BBS", second);
      }
    }
    return MemoryFileSystem::open(path, mode, handle);
  }

 private:
  int opens_ = 0;
};

struct Taken {
  int number = 0;
  std::uint16_t step = 0;
  float line_count = 0, line_index = 0, loop_counter = 0;
  Text quote;
  bool operator==(const Taken&) const = default;
};

struct Record {
  std::vector<Taken> failures;
  std::optional<int> ended;
  std::string output;
  std::vector<std::string> diagnostics;
  Taken last;
  int next_failure = 0;
  Text next_line;
  bool operator==(const Record&) const = default;
};

struct Setting {
  std::string list;
  std::string second;
  Change change = Change::none;
  platform::TimeOfDay clock;
  std::size_t block = 512;
  std::uint64_t mark_every = 0;  // 0: no marks
  LineScan scan = LineScan::none;
  std::optional<HostError> fail_read_at, fail_seek;
};

template <class Call>
std::optional<int> status_of(Call&& call) {
  try {
    call();
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return std::nullopt;
}

// The pick on the files as the setting has them; beside a screen in
// C:\OUT, committed after the pick, when beside_screen is set: there the
// run reads and keeps the list's marks.
Record pick_on(ChangingFiles& files, const Setting& setting, bool beside_screen = false) {
  platform::FakeTerminal terminal;
  terminal.input_console = false;
  platform::FixedClock clock(setting.clock);
  platform::Host host{files, terminal, clock};
  Program p(host);
  files.change = setting.change;
  files.second = setting.second;
  files.read_block = setting.block;
  files.fail_read_at = setting.fail_read_at;
  files.fail_seek = setting.fail_seek;
  p.reader.use_line_scan(setting.scan);
  p.reader.mark_lines_every(setting.mark_every);
  const RunState& s = p.state;
  auto values = [&](int number, std::uint16_t step) {
    return Taken{number, step, s.line_count, s.line_index, s.loop_counter, s.quote};
  };
  Record record;
  p.trap.arm_failure_trap([&] {
    record.failures.push_back(
        values(p.trap.handled_failure()->number(), p.trap.failed_step().offset));
    p.trap.resume_failed_step();
  });
  record.ended = status_of([&] {
    p.reader.open_input(quote_list_name, 1);
    if (beside_screen) p.writer.open_output("C:\\OUT\\QUOTE.ANS", 2);
    pick_quote(p);
    try {
      record.next_line = p.reader.read_line(1);
    } catch (const Failure& failure) {
      record.next_failure = failure.number();
    }
    if (beside_screen) p.channels.close_all();
  });
  record.output = terminal.output;
  record.diagnostics = terminal.diagnostics;
  record.last = values(0, 0);
  return record;
}

Record pick(const Setting& setting) {
  ChangingFiles files;
  files.set_current_directory("/BBS");
  files.add_file("/BBS/QUOTES.BBS", setting.list);
  return pick_on(files, setting);
}

// A first run over the list keeps its marks; the list changes as the
// setting says; a second run, with the faults of the setting, starts from
// the kept marks where they serve. Gives the second run.
Record pick_after_a_run(const Setting& setting) {
  ChangingFiles files;
  files.set_current_directory("/BBS");
  files.add_directory("/OUT");
  files.add_file("/BBS/QUOTES.BBS", setting.list);
  Setting first = setting;
  first.change = Change::none;
  first.fail_read_at = first.fail_seek = std::nullopt;
  pick_on(files, first, true);
  if (setting.change == Change::unseen) {
    files.replace_keeping_identity("/BBS/QUOTES.BBS", setting.second);
  } else if (setting.change != Change::none) {
    files.add_file("/BBS/QUOTES.BBS", setting.second);
  }
  Setting second = setting;
  second.change = Change::none;
  return pick_on(files, second, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  Setting exact;
  exact.block = blocks[input.byte() % std::size(blocks)];
  exact.clock = {input.byte() % 24, input.byte() % 60, input.byte() % 60, input.byte() % 100};
  exact.change = static_cast<Change>(input.byte() % 5);
  const std::uint64_t every = 2 + input.byte() % 8;
  const std::uint8_t faults = input.byte();
  // A piece repeated makes lists of many lines.
  const std::size_t copies = 1 + input.byte() % 64;
  const std::size_t cut = input.byte();
  const std::string piece = input.rest();
  for (std::size_t i = 0; i < copies; ++i) exact.list += piece;
  switch (exact.change) {
    case Change::none:
      exact.second = exact.list;
      break;
    case Change::replaced:
      exact.second = exact.list;
      for (char& byte : exact.second) byte = static_cast<char>(byte ^ 1);
      break;
    case Change::appended:
      exact.second = exact.list + piece;
      break;
    case Change::truncated:
      exact.second = exact.list.substr(0, exact.list.size() * cut / 256);
      break;
    case Change::unseen:
      exact.second = exact.list;
      if (!exact.second.empty()) exact.second.erase(cut % exact.second.size(), 1);
      exact.second += "x";
      break;
  }
  const Record expected = pick(exact);

  Setting fast = exact;
  fast.mark_every = every;
  if (faults & 1) fast.fail_read_at = HostError::io_error;
  if (faults & 2) fast.fail_seek = HostError::io_error;
  for (LineScan scan : testing::line_scans_here()) {
    fast.scan = scan;
    const Record got = pick(fast);
    if (exact.change == Change::unseen) continue;
    expect(got.failures == expected.failures, "the same failures in the same steps");
    expect(got.ended == expected.ended, "the run ends alike");
    expect(got.output == expected.output, "the same failure report");
    expect(got.diagnostics == expected.diagnostics, "the same lines on standard error");
    expect(got.last == expected.last, "the same count, line index, counter and quote");
    expect(got.next_failure == expected.next_failure && got.next_line == expected.next_line,
           "the list at the same line");
  }

  // Between runs: the second run over the list as changed, with the marks
  // the first kept, against a pick of it from the top.
  Setting changed = exact;
  changed.list = exact.second;
  changed.change = Change::none;
  const Record from_the_top = pick(changed);
  Setting kept = fast;
  kept.scan = best_line_scan();
  const Record got = pick_after_a_run(kept);
  if (exact.change != Change::unseen) {
    expect(got == from_the_top, "a run with kept marks as one from the top");
  }
  return 0;
}
