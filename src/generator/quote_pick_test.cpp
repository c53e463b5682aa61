#include "generator/quote_pick.hpp"

#include <gtest/gtest.h>

#include "generator/program_on_fakes.hpp"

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

}  // namespace
}  // namespace tarnivello
