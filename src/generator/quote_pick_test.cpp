#include "generator/quote_pick.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>

#include "testing/program_on_fakes.hpp"
#include "services/kept_marks.hpp"
#include "services/random_clock.hpp"

namespace tarnivello {
namespace {

using platform::TimeOfDay;

// Three clock readings and the first draw each gives: 0.956 in the
// afternoon, 0.154 in the morning and 0.764 at midnight.
constexpr TimeOfDay afternoon{13, 45, 30, 27};
constexpr TimeOfDay morning{9, 30, 15, 50};
constexpr TimeOfDay midnight{0, 0, 0, 0};

const char ten_lines[] = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";

struct PickCase {
  const char* what;
  std::string list;
  TimeOfDay clock;
  float count;
  float index;
  std::string quote;
};

const PickCase pick_cases[] = {
    {"empty list", "", afternoon, 0, 0, ""},
    {"empty list", "", morning, 0, 0, ""},
    {"empty list", "", midnight, 0, 0, ""},
    {"one line", "Only\r\n", afternoon, 1, 0, "Only"},
    {"one line", "Only\r\n", morning, 1, 0, "Only"},
    {"one line", "Only\r\n", midnight, 1, 0, "Only"},
    {"two lines", "A\r\nB\r\n", afternoon, 2, 1, "A"},
    {"two lines", "A\r\nB\r\n", morning, 2, 0, "B"},
    {"two lines", "A\r\nB\r\n", midnight, 2, 1, "A"},
    {"five lines", "A\r\nB\r\nC\r\nD\r\nE\r\n", afternoon, 5, 4, "D"},
    {"five lines", "A\r\nB\r\nC\r\nD\r\nE\r\n", morning, 5, 0, "E"},
    {"five lines", "A\r\nB\r\nC\r\nD\r\nE\r\n", midnight, 5, 3, "C"},
    {"ten lines", ten_lines, morning, 10, 1, "1"},
    {"ten lines", ten_lines, afternoon, 10, 9, "9"},
    {"ten lines", ten_lines, midnight, 10, 7, "7"},
    {"last line without CR LF", "A\r\nB\r\nC\r\nD\r\nE", morning, 5, 0, "E"},
    {"last line without CR LF", "A\r\nB\r\nC\r\nD\r\nE", afternoon, 5, 4, "D"},
    {"CR LF alone", "\r\n", afternoon, 1, 0, ""},
    {"empty line picked", "A\r\n\r\nC\r\n", afternoon, 3, 2, ""},
    {"LF-only list is one quote", "A\nB\nC\nD\nE\n", afternoon, 1, 0, "A\nB\nC\nD\nE\n"},
    {"byte 26 hides the rest", "A\r\nB\r\n\x1a" "C\r\nD\r\nE\r\n", morning, 2, 0, "B"},
    {"byte 26 hides the rest", "A\r\nB\r\n\x1a" "C\r\nD\r\nE\r\n", afternoon, 2, 1, "A"},
    {"blanks, commas, quotes kept", "  a, \"b\"  \r\n", afternoon, 1, 0, "  a, \"b\"  "},
};

TEST(QuotePick, PicksTheDrawnLine) {
  for (const auto& c : pick_cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.clock.hours);
    testing::ProgramOnFakes fakes;
    fakes.files.add_file("/BBS/QUOTES.BBS", c.list);
    fakes.clock.set(c.clock);
    Program& p = fakes.program;
    if (!fakes.goes_on([&] {
          p.reader.open_input(quote_list_name, 1);
          pick_quote(p);
        })) {
      continue;
    }
    EXPECT_EQ(p.state.line_count, c.count);
    EXPECT_EQ(p.state.line_index, c.index);
    EXPECT_EQ(p.state.quote, c.quote);
  }
}

TEST(QuotePick, LeavesTheListOpenAfterTheDrawnLine) {
  testing::ProgramOnFakes fakes;
  fakes.files.add_file("/BBS/QUOTES.BBS", "A\r\nB\r\nC\r\nD\r\nE\r\n");
  fakes.clock.set(afternoon);
  Program& p = fakes.program;
  fakes.goes_on([&] {
    p.reader.open_input(quote_list_name, 1);
    pick_quote(p);
    EXPECT_EQ(p.reader.read_line(1), "E");  // line 4 was the last one read
  });
  EXPECT_EQ(fakes.files.open_handles(), 1);
}

TEST(QuotePick, AFailedItemAloneRunsAgainAfterTheHandler) {
  // A handler that changes nothing: the retried item must carry on the pick
  // as if nothing had happened, neither counting again nor reopening twice.
  const struct {
    const char* what;
    bool fail_first_read;
  } cases[] = {{"the first read of the count", true}, {"the second opening", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramOnFakes fakes;
    fakes.files.add_file("/BBS/QUOTES.BBS", "A\r\nB\r\nC\r\nD\r\nE\r\n");
    fakes.clock.set(afternoon);
    Program& p = fakes.program;
    int handler_runs = 0;
    Location failed{};
    p.trap.arm_failure_trap([&] {
      ++handler_runs;
      failed = p.trap.failed_step();
      p.trap.resume_failed_step();
    });
    if (!fakes.goes_on([&] {
          p.reader.open_input(quote_list_name, 1);
          if (c.fail_first_read) {
            fakes.files.fail_read = platform::HostError::io_error;
          } else {
            fakes.files.fail_open = platform::HostError::file_not_found;
          }
          pick_quote(p);
          EXPECT_EQ(p.reader.read_line(1), "E");
        })) {
      continue;
    }
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(failed.segment, pick_segment);
    EXPECT_EQ(p.state.line_count, 5);
    EXPECT_EQ(p.state.line_index, 4);
    EXPECT_EQ(p.state.quote, "D");
    EXPECT_EQ(fakes.files.open_handles(), 1);
  }
}

TEST(QuotePick, DrawTimesCountIsNotRoundedToSingleFirst) {
  // At midnight, 7814 lines give 5970.99982, which a single would round
  // up to 5971.
  std::string list;
  for (int line = 1; line <= 7814; ++line) list += std::to_string(line) + "\r\n";
  testing::ProgramOnFakes fakes;
  fakes.files.add_file("/BBS/QUOTES.BBS", list);
  fakes.clock.set(midnight);
  Program& p = fakes.program;
  fakes.goes_on([&] {
    p.reader.open_input(quote_list_name, 1);
    pick_quote(p);
  });
  EXPECT_EQ(p.state.line_index, 5970);
  EXPECT_EQ(p.state.quote, "5970");
}

// The fast passes against the byte-exact one: the same pick on the same
// list, once with lines taken at once and once with none, must take the
// same failures in the same steps, with the same values at each and the
// same line on standard error (the cause too), and end with the same
// values, the same host reads and the list at the same place.

// A quote list that is another one when it is opened the second time, and
// a read request, counted from 1, that fails.
class ChangingFiles : public platform::MemoryFileSystem {
 public:
  std::string second_list;
  bool changes = true;           // false: the list stays as it is, identity and all
  bool keeps_identity = false;   // the second list as a change the host's identity misses
  std::size_t failing_read = 0;  // none when 0

  platform::HostError open(const platform::HostPath& path, platform::OpenMode mode,
                           platform::Handle& handle) override {
    if (!path.components.empty() && path.components.back() == quote_list_name && ++opens_ == 2 &&
        changes) {
      if (keeps_identity) {
        replace_keeping_identity("/BBS/QUOTES.BBS", second_list);
      } else {
        add_file("/BBS/QUOTES.BBS", second_list);
      }
    }
    return MemoryFileSystem::open(path, mode, handle);
  }
  platform::HostError read(platform::Handle handle, std::uint8_t* buffer, std::size_t size,
                           std::size_t& delivered) override {
    if (read_requests.size() + 1 == failing_read) fail_read = platform::HostError::io_error;
    return MemoryFileSystem::read(handle, buffer, size, delivered);
  }

 private:
  int opens_ = 0;
};

// The values of the pick at one moment.
struct PickValues {
  float line_count = 0;
  float line_index = 0;
  float loop_counter = 0;
  Text quote;

  bool operator==(const PickValues&) const = default;
};

// A failure as the handler took it: its number, its step and the values.
struct Taken {
  int number = 0;
  std::uint16_t step = 0;
  PickValues values;

  bool operator==(const Taken&) const = default;
};

struct PickRecord {
  std::vector<Taken> failures;
  std::optional<int> ended;  // the exit status when the run ended
  std::string output;        // the failure report
  std::vector<std::string> diagnostics;  // the lines on standard error
  PickValues values;
  std::vector<std::size_t> reads;
  std::size_t reads_at_a_mark = 0;
  int next_failure = 0;  // what a read_line after the pick gives
  Text next_line;
};

void PrintTo(const PickValues& v, std::ostream* out) {
  *out << "count " << v.line_count << ", k " << v.line_index << ", counter " << v.loop_counter
       << ", quote of " << v.quote.size() << " bytes";
}

void PrintTo(const Taken& t, std::ostream* out) {
  *out << "failure " << t.number << " at " << t.step << " with ";
  PrintTo(t.values, out);
}

// Everything a pick leaves behind, whichever way it read the list.
void expect_same_outcome(const PickRecord& got, const PickRecord& expected) {
  EXPECT_EQ(got.failures, expected.failures);
  EXPECT_EQ(got.ended, expected.ended);
  EXPECT_EQ(got.output, expected.output);
  EXPECT_EQ(got.diagnostics, expected.diagnostics);
  EXPECT_EQ(got.values, expected.values);
  EXPECT_EQ(got.next_failure, expected.next_failure);
  EXPECT_EQ(got.next_line, expected.next_line);
}

// The same, and read in the same requests.
void expect_same(const PickRecord& fast, const PickRecord& exact) {
  expect_same_outcome(fast, exact);
  EXPECT_EQ(fast.reads, exact.reads);
}

// Runs `body` (the pick, and what follows it) with a handler that notes
// each failure it takes and lets the failed step run again with everything
// as it is; the record gets how the run ended, what the terminal shows and
// the pick's values at the end.
template <class Body>
void record_pick(Program& p, const platform::FakeTerminal& terminal, PickRecord& record,
                 Body body) {
  const RunState& s = p.state;
  auto values = [&] { return PickValues{s.line_count, s.line_index, s.loop_counter, s.quote}; };
  p.trap.arm_failure_trap([&] {
    record.failures.push_back(
        {p.trap.handled_failure()->number(), p.trap.failed_step().offset, values()});
    p.trap.resume_failed_step();
  });
  record.ended = testing::status_of(body);
  record.output = terminal.output;
  record.diagnostics = terminal.diagnostics;
  record.values = values();
}

struct PickSetting {
  std::string list;
  std::string second_list;
  TimeOfDay clock;
  std::size_t block = 512;
  std::size_t failing_read = 0;
  std::uint64_t mark_every = 65'536;
  bool keeps_identity = false;
};

// The pick on the list with the scan given; the handler notes what it
// takes and lets the failed step run again with everything as it is.
PickRecord pick_with(LineScan scan, const PickSetting& setting) {
  ChangingFiles files;
  platform::FakeTerminal terminal;
  terminal.input_console = false;
  platform::FixedClock clock(setting.clock);
  platform::Host host{files, terminal, clock};
  Program p(host);
  files.set_current_directory("/BBS");
  files.add_file("/BBS/QUOTES.BBS", setting.list);
  files.second_list = setting.second_list;
  files.read_block = setting.block;
  files.failing_read = setting.failing_read;
  files.keeps_identity = setting.keeps_identity;
  files.changes = setting.second_list != setting.list || setting.keeps_identity;
  p.reader.use_line_scan(scan);
  p.reader.mark_lines_every(setting.mark_every);
  PickRecord record;
  record_pick(p, terminal, record, [&] {
    p.reader.open_input(quote_list_name, 1);
    pick_quote(p);
    record.next_failure = testing::failure_of([&] { record.next_line = p.reader.read_line(1); });
  });
  record.reads = files.read_requests;
  record.reads_at_a_mark = files.read_at_offsets.size();
  return record;
}

// A clock whose draw gives line index k for a list of `count` lines.
std::optional<TimeOfDay> clock_for(std::size_t k, std::size_t count) {
  for (int hundredths = 0; hundredths < 100 * 60 * 60 * 24; hundredths += 7) {
    TimeOfDay t{hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100};
    platform::FixedClock clock(t);
    RandomGenerator random;
    random.seed_random(static_cast<double>(time_of_day_seconds(clock)));
    double product = static_cast<double>(random.next_random()) * static_cast<double>(count);
    if (static_cast<std::size_t>(floor_value(product)) == k) return t;
  }
  return std::nullopt;
}

// Compares the pick with every scan against the byte-exact one, for each
// line index the first reading's count can draw, and for each host read
// of the clean run failing in turn. Gives how many picks ran.
std::size_t compare_picks(PickSetting setting, std::size_t count) {
  std::size_t picks = 0;
  for (std::size_t k = 0; k < std::max<std::size_t>(count, 1); ++k) {
    std::optional<TimeOfDay> clock = clock_for(k, count);
    EXPECT_TRUE(clock.has_value()) << "no clock draws " << k << " of " << count;
    if (!clock) continue;
    setting.clock = *clock;
    setting.failing_read = 0;
    const PickRecord clean = pick_with(LineScan::none, setting);
    for (std::size_t failing = 0; failing <= clean.reads.size() + 1; ++failing) {
      setting.failing_read = failing;
      const PickRecord exact = failing == 0 ? clean : pick_with(LineScan::none, setting);
      for (LineScan scan : testing::line_scans_here()) {
        SCOPED_TRACE(std::string(line_scan_name(scan)) + ", k " + std::to_string(k) +
                     ", failing read " + std::to_string(failing));
        expect_same(pick_with(scan, setting), exact);
        ++picks;
        if (::testing::Test::HasFailure()) return picks;
      }
    }
  }
  return picks;
}

// The count of lines the first reading gives.
std::size_t lines_of(const std::string& list) {
  PickSetting setting{list, list, midnight};
  return static_cast<std::size_t>(pick_with(LineScan::none, setting).values.line_count);
}

TEST(QuotePickAtOnce, EveryLineAndEveryFailedReadAsStepByStep) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const std::string list = testing::mixed_quote_list(seed, 40, seed % 4 == 0, false, 12);
    for (std::size_t block : {64u, 512u}) {
      SCOPED_TRACE("list " + std::to_string(seed) + ", block " + std::to_string(block));
      PickSetting setting{list, list, midnight, block};
      EXPECT_GT(compare_picks(setting, lines_of(list)), 0u);
      if (HasFailure()) return;
    }
  }
}

// The list loses its last two lines, or gains some, between the two
// readings: the line index then runs from 0 to one past the end of the
// second reading, which fails with 62 where the step-by-step one fails.
TEST(QuotePickAtOnce, ListChangedBetweenTheReadings) {
  for (unsigned seed = 20; seed < 24; ++seed) {
    const std::string list = testing::mixed_quote_list(seed, 30, false, false);
    const std::size_t count = lines_of(list);
    std::string shorter = list;
    for (int cut = 0; cut < 2; ++cut) {
      std::size_t end = shorter.rfind("\r\n", shorter.size() - 3);
      if (end != std::string::npos) shorter.resize(end + 2);
    }
    for (const std::string& second : {shorter, list + "more\r\nlines\r\n"}) {
      for (std::size_t block : {64u, 4096u}) {
        SCOPED_TRACE("list " + std::to_string(seed) + ", second of " +
                     std::to_string(second.size()) + " bytes, block " + std::to_string(block));
        PickSetting setting{list, second, midnight, block};
        EXPECT_GT(compare_picks(setting, count), 0u);
        if (HasFailure()) return;
      }
    }
  }
}

// Lines around the longest: the one that is too long fails with 5 in the
// reading where it stands, after as many lines as step by step.
TEST(QuotePickAtOnce, LongestLinesAsStepByStep) {
  const std::string around = std::string(10, 'a') + "\r\n" + std::string(longest_item, 'b') +
                             "\r\n" + std::string(longest_item + 1, 'c') + "\r\nd\r\ne\r\n";
  const std::string fine = std::string(10, 'a') + "\r\n" + std::string(longest_item, 'b') +
                           "\r\nd\r\ne\r\n";
  for (std::size_t block : {4096u, 32768u + 64u, 256u * 1024u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    for (const auto& [first, second] : {std::pair{around, around}, std::pair{fine, around}}) {
      PickSetting setting{first, second, midnight, block};
      EXPECT_GT(compare_picks(setting, lines_of(first)), 0u);
    }
  }
  // The line on standard error names the list and the cause, as for a
  // line read step by step.
  const PickRecord taken = pick_with(best_line_scan(), {around, around, midnight, 256 * 1024});
  ASSERT_FALSE(taken.diagnostics.empty());
  EXPECT_NE(taken.diagnostics.front().find(
                "(5) at 1A6C:0028: /BBS/QUOTES.BBS: line 3 is longer than 32766 bytes"),
            std::string::npos)
      << taken.diagnostics.front();
}

// More lines than a single counts: the count stops at 2^24, and only the
// lines up to there and the last one can be drawn.
TEST(QuotePickAtOnce, CountStopsGrowingAt16777216) {
  const std::size_t lines = 16'777'216 + 3;
  std::string list(2 * lines, '\n');
  for (std::size_t i = 0; i < lines; ++i) list[2 * i] = '\r';
  list[2 * (lines - 1)] = 'z';  // the last line: "z", with no line end
  list.pop_back();
  for (LineScan scan : testing::line_scans_here()) {
    SCOPED_TRACE(line_scan_name(scan));
    PickSetting setting{list, list, morning, 256 * 1024};  // 0.154 of 2^24
    const PickRecord record = pick_with(scan, setting);
    EXPECT_TRUE(record.failures.empty());
    EXPECT_EQ(record.values.line_count, 16777216.0f);
    EXPECT_EQ(record.values.line_index, 2584259.0f);
    EXPECT_EQ(record.values.loop_counter, 2584260.0f);
    EXPECT_EQ(record.values.quote, "");
    EXPECT_EQ(record.next_line, "");
  }
}

// The second reading from a mark, against the byte-exact pick that reads
// from the start (no lines at once, no marks): the list unchanged, or
// changed between the readings, with the drawn line before the first
// mark, at one and past the last. Everything must be the same but the
// host reads; only the list unchanged is read from a mark. (A change its
// identity does not show is caught here because it moves the line end
// before each mark; one that keeps the line ends at the marks would not
// be.)
TEST(QuotePickFromAMark, SameAsFromTheStartWhateverHappensBetween) {
  constexpr std::uint64_t every = 4;
  for (unsigned seed = 30; seed < 34; ++seed) {
    const std::string list = testing::mixed_quote_list(seed, 40, false, false, 30);
    const std::size_t count = lines_of(list);
    ASSERT_GT(count, 3 * every);
    std::string replaced = list;  // as long, other bytes on other lines
    std::rotate(replaced.begin(), replaced.begin() + 7, replaced.end());
    std::string truncated = list.substr(0, list.size() / 2);
    std::string shifted = "x" + list.substr(0, list.size() - 1);
    const struct {
      const char* what;
      std::string second;
      bool keeps_identity;
    } changes[] = {
        {"unchanged", list, false},
        {"replaced whole", replaced, false},
        {"appended to", list + "more\r\nlines\r\n", false},
        {"truncated", truncated, false},
        {"shifted, its identity kept", shifted, true},
    };
    for (const auto& change : changes) {
      std::size_t from_marks = 0;
      for (std::size_t k = 0; k < count; ++k) {
        SCOPED_TRACE("list " + std::to_string(seed) + ", " + change.what + ", k " +
                     std::to_string(k));
        std::optional<TimeOfDay> clock = clock_for(k, count);
        ASSERT_TRUE(clock.has_value());
        PickSetting exact{list, change.second, *clock, 64, 0, 0, change.keeps_identity};
        PickSetting marked = exact;
        marked.mark_every = every;
        const PickRecord expected = pick_with(LineScan::none, exact);
        const PickRecord got = pick_with(best_line_scan(), marked);
        expect_same_outcome(got, expected);
        EXPECT_EQ(expected.reads_at_a_mark, 0u);
        // A list of another identity is never read at a mark.
        if ((std::string(change.what) != "unchanged" && !change.keeps_identity) || k < every) {
          EXPECT_EQ(got.reads_at_a_mark, 0u);
        }
        from_marks += got.reads_at_a_mark;
        if (::testing::Test::HasFailure()) return;
      }
      // Unchanged, most picks past the first mark start at one.
      if (std::string(change.what) == "unchanged") {
        EXPECT_GT(from_marks, count / 2);
      }
    }
  }
}

// A long list read from a mark reads the stretch from the mark on, not
// the whole list again.
TEST(QuotePickFromAMark, ReadsOneStretchAfterTheCount) {
  std::string list;
  for (int line = 1; line <= 300'000; ++line) list += "quote number " + std::to_string(line) + "\r\n";
  PickSetting setting{list, list, afternoon, 128 * 1024};  // 0.956 of the list
  const PickRecord record = pick_with(best_line_scan(), setting);
  EXPECT_TRUE(record.failures.empty());
  EXPECT_EQ(record.values.line_index, 286810.0f);
  EXPECT_EQ(record.values.quote, "quote number 286810");
  EXPECT_EQ(record.next_line, "quote number 286811");
  EXPECT_EQ(record.reads_at_a_mark, 1u);
  std::size_t read = 0;
  for (std::size_t size : record.reads) read += size;
  // The count's reads, then the block read at line 262,144 (the mark) and
  // the blocks after it up to line 286,811: about 25,000 lines of 21 bytes.
  EXPECT_LT(read, list.size() + 2 * setting.block + (286'811 - 262'144) * 21);
}


// Runs of the program's pick, one after another on one file system, each
// beside a screen written into C:\OUT by replacement, where the marks of
// one run are kept for the next.
struct KeptRun {
  PickRecord record;
  LineShape shape;
  std::size_t bytes_asked = 0;  // of the list, by read() and read_at()
  std::size_t kept_reads = 0;
  bool kept = false;  // the run kept marks for the next
  int closing_failure = 0;  // what committing the screen gave
};

KeptRun pick_beside_a_screen(platform::MemoryFileSystem& files, TimeOfDay at,
                             std::uint64_t every = 4, std::size_t block = 64) {
  platform::FakeTerminal terminal;
  terminal.input_console = false;
  platform::FixedClock clock(at);
  platform::Host host{files, terminal, clock};
  Program p(host);
  files.read_block = block;
  files.read_requests.clear();
  files.read_at_offsets.clear();
  files.kept_reads = 0;
  const auto kept_before = files.kept_files;
  p.reader.mark_lines_every(every);
  KeptRun run;
  PickRecord& record = run.record;
  record_pick(p, terminal, record, [&] {
    p.reader.open_input(quote_list_name, 1);
    p.writer.open_output("C:\\OUT\\QUOTE.ANS", 2);
    pick_quote(p);
    run.shape = p.reader.line_shape(1);
    record.next_failure = testing::failure_of([&] { record.next_line = p.reader.read_line(1); });
    run.closing_failure = testing::failure_of([&] { p.channels.close_all(); });
  });
  record.reads_at_a_mark = files.read_at_offsets.size();
  for (std::size_t size : files.read_requests) run.bytes_asked += size;
  run.bytes_asked += files.read_at_offsets.size() * block;
  run.kept_reads = files.kept_reads;
  run.kept = files.kept_files != kept_before;
  return run;
}

const std::string kept_at = platform::MemoryFileSystem::kept_key("/OUT", kept_marks_name);

// The same run with nothing kept: what every run must give.
KeptRun pick_from_the_top(platform::MemoryFileSystem& files, TimeOfDay at) {
  auto kept = files.kept_files;
  files.kept_files.clear();
  KeptRun run = pick_beside_a_screen(files, at);
  files.kept_files = std::move(kept);
  return run;
}

void expect_same_run(const KeptRun& got, const KeptRun& expected) {
  expect_same_outcome(got.record, expected.record);
  EXPECT_EQ(got.shape.line_ends, expected.shape.line_ends);
  EXPECT_EQ(got.shape.lone_line_feed, expected.shape.lone_line_feed);
  EXPECT_EQ(got.closing_failure, expected.closing_failure);
}

// The list as the first run found it, then as the second finds it.
struct ListChange {
  const char* what;
  std::function<void(platform::MemoryFileSystem&, const std::string&)> change;
  bool kept_marks_serve;  // the second run counts from a kept mark
};

// Lines of one length, so that a change can keep the line ends where
// they were.
std::string even_lines(std::size_t count) {
  std::string list;
  for (std::size_t i = 1; i <= count; ++i) {
    std::string number = std::to_string(1000 + i);
    list += "line " + number + "\r\n";
  }
  return list;
}

const ListChange list_changes[] = {
    {"unchanged", [](auto&, const std::string&) {}, true},
    {"replaced whole",
     [](auto& f, const std::string& l) { f.add_file("/BBS/QUOTES.BBS", "n\r\n" + l.substr(11)); },
     false},
    {"rewritten, same bytes", [](auto& f, const std::string& l) { f.add_file("/BBS/QUOTES.BBS", l); },
     false},
    {"appended to",
     [](auto& f, const std::string& l) { f.add_file("/BBS/QUOTES.BBS", l + "more\r\n"); }, false},
    {"truncated",
     [](auto& f, const std::string& l) { f.add_file("/BBS/QUOTES.BBS", l.substr(0, l.size() / 2)); },
     false},
    // A change the host's identity misses: the check at the mark sees the
    // line end moved by one byte.
    {"shifted in place",
     [](auto& f, const std::string& l) {
       f.replace_keeping_identity("/BBS/QUOTES.BBS", "x" + l.substr(0, l.size() - 1));
     },
     false},
    // One it cannot see, the line ends at the marks kept: the lines after
    // the last mark are read for real, their failures and all.
    {"two long lines made one too long, in place",
     [](auto& f, const std::string& l) {
       std::string changed = l;
       changed.replace(l.size() - 20'004, 2, "LL");
       f.replace_keeping_identity("/BBS/QUOTES.BBS", changed);
     },
     true},
    {"an end mark past the last mark, in place",
     [](auto& f, const std::string& l) {
       std::string changed = l;
       changed[l.size() - 30'000] = '\x1a';
       f.replace_keeping_identity("/BBS/QUOTES.BBS", changed);
     },
     true},
};

void PrintTo(const ListChange& change, std::ostream* out) { *out << change.what; }

class KeptMarksPick : public ::testing::TestWithParam<ListChange> {};

// A second run over the list, changed or not, with the marks the first
// kept gives byte for byte what a run with none gives, wherever the drawn
// line lies: before the first mark, at one, between and after the last,
// and k = 0, the last line of the count.
TEST_P(KeptMarksPick, SecondRunAsFromTheTop) {
  const ListChange& change = GetParam();
  // Marks at lines 4, 8, ... 28; then two lines of 20,000 bytes.
  const std::string list = even_lines(29) + std::string(20'000, 'L') + "\r\n" +
                           std::string(20'000, 'L') + "\r\n";
  const std::size_t count = 31;
  for (std::size_t k : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 27u, 28u, 29u, 30u}) {
    SCOPED_TRACE("k " + std::to_string(k));
    platform::MemoryFileSystem files;
    files.set_current_directory("/BBS");
    files.add_directory("/OUT");
    files.add_file("/BBS/QUOTES.BBS", list);
    std::optional<TimeOfDay> clock = clock_for(k, count);
    ASSERT_TRUE(clock);
    const KeptRun first = pick_beside_a_screen(files, *clock);
    ASSERT_TRUE(first.kept);
    EXPECT_EQ(first.kept_reads, 1u);
    change.change(files, list);
    const KeptRun expected = pick_from_the_top(files, *clock);
    const KeptRun second = pick_beside_a_screen(files, *clock);
    expect_same_run(second, expected);
    if (change.kept_marks_serve) {
      // The count passes over the lines before the last mark.
      EXPECT_LT(second.bytes_asked, expected.bytes_asked);
      EXPECT_FALSE(second.kept) << "a run whose kept marks served keeps nothing more";
    } else {
      EXPECT_GE(second.bytes_asked, expected.bytes_asked);
      EXPECT_TRUE(second.kept || files.kept_files.count(kept_at) == 1);
    }
    // Once the first run's marks no longer serve, the second's do.
    if (!change.kept_marks_serve && expected.record.failures.empty()) {
      const KeptRun third = pick_beside_a_screen(files, *clock);
      expect_same_run(third, expected);
      EXPECT_LT(third.bytes_asked, expected.bytes_asked);
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(QuotePick, KeptMarksPick, ::testing::ValuesIn(list_changes),
                         [](const auto& c) {
                           std::string name;
                           for (const char* at = c.param.what; *at; ++at) {
                             if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
                           }
                           return name;
                         });

// Kept marks that lie, or that the run may not trust, are not used: the
// count reads the list from the top and keeps its own.
TEST(KeptMarksPick, MarksNotToBeTrustedAreNotUsed) {
  const std::string list = even_lines(30);
  const struct {
    const char* what;
    std::function<void(platform::MemoryFileSystem&)> spoil;
  } spoilers[] = {
      {"an offset moved into a line",
       [](auto& f) {
         auto kept = *decode_kept_marks(f.kept_files.at(kept_at).bytes);
         for (LineMark& mark : kept.marks) mark.start += 3, mark.end += 3;
         f.kept_files.at(kept_at).bytes = encode_kept_marks(kept);
       }},
      {"another stride",
       [](auto& f) {
         auto kept = *decode_kept_marks(f.kept_files.at(kept_at).bytes);
         kept.stride = 2;
         f.kept_files.at(kept_at).bytes = encode_kept_marks(kept);
       }},
      {"a corrupt checksum", [](auto& f) { f.kept_files.at(kept_at).bytes.back() ^= 1; }},
      {"racy: kept within 3 s of the list's change", [](auto& f) {
         f.kept_files.at(kept_at).modified_seconds = 2;
         f.kept_files.at(kept_at).modified_nanoseconds = 999'999'999;
       }},
      {"larger than a kept file may be",
       [](auto& f) { f.kept_files.at(kept_at).bytes.resize(platform::FileSystem::most_kept + 1); }},
  };
  for (const auto& spoiler : spoilers) {
    SCOPED_TRACE(spoiler.what);
    platform::MemoryFileSystem files;
    files.set_current_directory("/BBS");
    files.add_directory("/OUT");
    files.add_file("/BBS/QUOTES.BBS", list);
    pick_beside_a_screen(files, afternoon);
    ASSERT_EQ(files.kept_files.count(kept_at), 1u);
    const auto good = files.kept_files.at(kept_at);
    spoiler.spoil(files);
    const KeptRun expected = pick_from_the_top(files, afternoon);
    const KeptRun second = pick_beside_a_screen(files, afternoon);
    expect_same_run(second, expected);
    // At most the one block of the check at the mark more.
    EXPECT_LE(second.bytes_asked, expected.bytes_asked + 64);
    EXPECT_TRUE(second.kept);
    EXPECT_EQ(files.kept_files.at(kept_at).bytes, good.bytes);
  }
}

// A list shorter than the stride has no mark: nothing is looked for or
// kept, and a failed run keeps nothing either.
TEST(KeptMarksPick, NothingKeptForShortListsOrFailedRuns) {
  platform::MemoryFileSystem files;
  files.set_current_directory("/BBS");
  files.add_directory("/OUT");
  files.add_file("/BBS/QUOTES.BBS", "a\r\n");
  const KeptRun short_list = pick_beside_a_screen(files, afternoon);
  EXPECT_EQ(short_list.kept_reads, 0u);
  EXPECT_FALSE(short_list.kept);

  files.add_file("/BBS/QUOTES.BBS", even_lines(30));
  files.fail_commit = platform::HostError::disk_full;
  const KeptRun failed = pick_beside_a_screen(files, afternoon);
  EXPECT_NE(failed.closing_failure, 0);
  EXPECT_EQ(failed.kept_reads, 1u);
  EXPECT_TRUE(files.kept_files.empty()) << "a screen not committed keeps no marks";
}

}  // namespace
}  // namespace tarnivello
