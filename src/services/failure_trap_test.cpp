#include "services/failure_trap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "services/test_support.hpp"

namespace tarnivello {
namespace {

constexpr Location here{0x1A20, 0x0068};
constexpr Location there{0x1A6C, 0x0038};
constexpr char key_wait_text[] = "\r\nHit any key to return to system\r\n";

using testing::ServicesOnFakes;
using testing::status_of;

TEST(FailureReport, HasTheFixedLayout) {
  EXPECT_EQ(FailureTrap::report_text(53, Location{0x1A20, 0x0068}),
            "\r\nFile not found in line 0 of module TN       at address 1A20:0068\r\n");
  EXPECT_EQ(FailureTrap::report_text(62, Location{0x1B07, 0x0028}),
            "\r\nInput past end of file in line 0 of module TN       at address 1B07:0028\r\n");
  EXPECT_EQ(FailureTrap::report_text(200, Location{0, 0xABCD}),
            "\r\nUnprintable error in line 0 of module TN       at address 0000:ABCD\r\n");
}

struct TrapTest : ::testing::Test {
  ServicesOnFakes fakes;
  int handler_runs = 0;
  std::function<void()> in_handler = [] {};

  void arm() {
    fakes.trap.arm_failure_trap([this] {
      ++handler_runs;
      in_handler();
      fakes.trap.resume_failed_step();
    });
  }
};

TEST_F(TrapTest, FailureBeforeArmingEndsWithTheReport) {
  int runs = 0;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      ++runs;
      raise_failure(5);
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(fakes.terminal.output,
            "\r\nIllegal function call in line 0 of module TN       at address 1A20:0068\r\n" +
                std::string(key_wait_text));
  EXPECT_EQ(fakes.terminal.key_waits, 1);
}

TEST_F(TrapTest, RetriedStepSeesWhatTheHandlerDidAndTheRunGoesOn) {
  arm();
  bool ready = false;
  in_handler = [&] { ready = true; };
  int runs = 0;
  bool next_step_ran = false;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      ++runs;
      if (!ready) raise_failure(53);
    });
    EXPECT_FALSE(fakes.trap.handling());
    EXPECT_EQ(fakes.trap.failure_number(), 0);
    fakes.trap.step(there, [&] { next_step_ran = true; });
  });
  EXPECT_EQ(status, std::nullopt);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(handler_runs, 1);
  EXPECT_TRUE(next_step_ran);
  EXPECT_EQ(fakes.terminal.output, "");
}

TEST_F(TrapTest, HandlerSeesTheFailureAndItsStep) {
  arm();
  in_handler = [&] {
    EXPECT_TRUE(fakes.trap.handling());
    EXPECT_EQ(fakes.trap.failure_number(), 76);
    EXPECT_EQ(fakes.trap.failed_step().segment, there.segment);
    EXPECT_EQ(fakes.trap.failed_step().offset, there.offset);
  };
  bool failed = false;
  status_of([&] {
    fakes.trap.step(there, [&] {
      if (!failed) {
        failed = true;
        raise_failure(76);
      }
    });
  });
  EXPECT_EQ(handler_runs, 1);
}

TEST_F(TrapTest, StepThatFailsAgainEndsWithItsReport) {
  arm();
  int runs = 0;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      ++runs;
      raise_failure(53);
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(fakes.terminal.output, FailureTrap::report_text(53, here) + key_wait_text);
}

TEST_F(TrapTest, FailureInsideTheHandlerEndsWithItsReport) {
  arm();
  in_handler = [&] { fakes.trap.step(there, [] { raise_failure(62); }); };
  auto status = status_of([&] { fakes.trap.step(here, [] { raise_failure(53); }); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(fakes.terminal.output, FailureTrap::report_text(62, there) + key_wait_text);
}

TEST_F(TrapTest, LaterUnrelatedFailureRunsTheHandlerAgain) {
  arm();
  int first = 0;
  int second = 0;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      if (first++ == 0) raise_failure(53);
    });
    fakes.trap.step(there, [&] {
      if (second++ == 0) raise_failure(61);
    });
  });
  EXPECT_EQ(status, std::nullopt);
  EXPECT_EQ(handler_runs, 2);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 2);
}

// A host request that a termination signal broke off raises a failure;
// the signal, not the failure, decides what happens next.
TEST_F(TrapTest, ASignalThatComesWithAFailureEndsTheRunInPlaceOfTheHandler) {
  for (bool handling : {false, true}) {
    SCOPED_TRACE(handling ? "in the handler" : "in the run");
    ServicesOnFakes one;
    int runs = 0;
    one.trap.arm_failure_trap([&] {
      one.trap.step(there, [&] {
        one.terminal.signal = 1;
        raise_failure(57);
      });
    });
    auto status = status_of([&] {
      one.trap.step(here, [&] {
        ++runs;
        if (!handling) one.terminal.signal = 15;
        raise_failure(57);
      });
    });
    EXPECT_EQ(status, handling ? 129 : 143);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(one.trap.handling(), handling);
    EXPECT_EQ(one.terminal.output, "");
    EXPECT_EQ(one.terminal.key_waits, 0);
  }
}

TEST_F(TrapTest, OnceTheFilesAreCommittedASignalNoLongerEndsTheRun) {
  fakes.writer.open_output("QUOTE.ANS", 2);
  fakes.writer.write_line(2, "screen");
  fakes.writer.close_all();
  fakes.trap.files_committed();
  fakes.terminal.signal = 15;
  bool ran = false;
  EXPECT_EQ(status_of([&] { fakes.trap.step(here, [&] { ran = true; }); }), std::nullopt);
  EXPECT_TRUE(ran);
  EXPECT_EQ(fakes.trap.end_run(), 0);
  EXPECT_EQ(fakes.files.contents("/QUOTE.ANS"), "screen\r\n");
}

TEST_F(TrapTest, NormalEndReturnsTheStatusInsteadOfEndingTheRun) {
  int status = -1;
  EXPECT_NO_THROW(status = fakes.trap.end_run());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fakes.terminal.output, "");
  EXPECT_EQ(fakes.terminal.key_waits, 0);
}

// The roads out of a run, each with an output file that is half written.
struct Road {
  const char* what;
  bool reports;  // ends with a report or "*Break*", so may wait for a key
  int status;
  bool commits;  // the file written takes its name's place
  std::function<void(ServicesOnFakes&)> take;
};

const Road roads[] = {
    {"failure before arming", true, 0, false,
     [](ServicesOnFakes& fakes) { fakes.trap.step(here, [] { raise_failure(5); }); }},
    {"failure in the handler", true, 0, false,
     [](ServicesOnFakes& fakes) {
       fakes.trap.arm_failure_trap(
           [&fakes] { fakes.trap.step(there, [] { raise_failure(62); }); });
       fakes.trap.step(here, [] { raise_failure(53); });
     }},
    {"step failing again", true, 0, false,
     [](ServicesOnFakes& fakes) {
       fakes.trap.arm_failure_trap([&fakes] { fakes.trap.resume_failed_step(); });
       fakes.trap.step(here, [] { raise_failure(53); });
     }},
    {"break", true, 0, false, [](ServicesOnFakes& fakes) { fakes.trap.end_with_break(); }},
    {"termination signal", false, 143, false,
     [](ServicesOnFakes& fakes) {
       fakes.terminal.signal = 15;
       fakes.trap.step(here, [] {});
     }},
    // The normal end gives its status back; thrown here as every other road
    // ends, so all of them are measured alike.
    {"normal end", false, 0, true,
     [](ServicesOnFakes& fakes) { throw RunEnded{fakes.trap.end_run()}; }},
};

struct Streams {
  bool input_console;
  bool output_console;
};
const Streams stream_cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};

TEST(TrapRoads, OnlyTheNormalEndCommitsTheFilesAndEveryRoadClosesThem) {
  for (const auto& road : roads) {
    for (const auto& streams : stream_cases) {
      SCOPED_TRACE(road.what);
      SCOPED_TRACE(streams.input_console ? "input console" : "input redirected");
      SCOPED_TRACE(streams.output_console ? "output console" : "output redirected");
      ServicesOnFakes fakes;
      fakes.terminal.input_console = streams.input_console;
      fakes.terminal.output_console = streams.output_console;
      fakes.files.add_file("/QUOTE.ANS", "old screen");
      auto status = status_of([&] {
        fakes.writer.open_output("QUOTE.ANS", 2);
        fakes.writer.open_output("QUOTE.ASC", 3);
        fakes.writer.write_line(2, "first line");
        fakes.writer.write_text(2, "half a line");
        fakes.writer.write_line(3, "plain");
        road.take(fakes);
      });
      EXPECT_EQ(status, road.status);
      EXPECT_EQ(fakes.files.contents("/QUOTE.ANS"),
                road.commits ? "first line\r\nhalf a line" : "old screen");
      EXPECT_EQ(fakes.files.exists("/QUOTE.ASC"), road.commits);
      EXPECT_EQ(fakes.files.open_handles(), 0);
      bool waits = road.reports && streams.input_console && streams.output_console;
      EXPECT_EQ(fakes.terminal.key_waits, waits ? 1 : 0);
      EXPECT_EQ(fakes.terminal.output.ends_with(key_wait_text), waits);
    }
  }
}

TEST(TrapRoads, BreakWritesOnlyItsWordAndDiscardsTypedKeys) {
  ServicesOnFakes fakes;
  fakes.terminal.type("typed ahead");
  EXPECT_EQ(status_of([&] { fakes.trap.end_with_break(); }), 0);
  EXPECT_EQ(fakes.terminal.output, "*Break*" + std::string(key_wait_text));
  EXPECT_TRUE(fakes.terminal.keys.empty());
}

// A closing that fails while the run ends gets a report of its own; the
// other channels are still closed (and, at the normal end, committed), and
// the key wait comes once.
const std::regex closing_report(
    "\r\nPermission denied in line 0 of module TN       at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");

TEST(TrapRoads, FailingCloseGetsItsOwnReportAndClosingGoesOn) {
  struct Case {
    const char* what;
    bool after_report;
  };
  for (const Case c : {Case{"during the report", true}, Case{"at the normal end", false}}) {
    SCOPED_TRACE(c.what);
    ServicesOnFakes fakes;
    auto status = status_of([&] {
      fakes.writer.open_output("QUOTE.ANS", 2);
      fakes.writer.open_output("QUOTE.ASC", 3);
      fakes.writer.write_line(2, "lost");
      fakes.writer.write_line(3, "kept");
      if (c.after_report) {
        // Dropping writes nothing out; what fails is the first close.
        fakes.files.fail_close = platform::HostError::write_protected;
        fakes.trap.step(here, [] { raise_failure(53); });
      } else {
        fakes.files.fail_write = platform::HostError::write_protected;
        throw RunEnded{fakes.trap.end_run()};
      }
    });
    EXPECT_EQ(status, 0);
    std::string output = fakes.terminal.output;
    std::string first = c.after_report ? FailureTrap::report_text(53, here) : "";
    ASSERT_TRUE(output.starts_with(first)) << output;
    ASSERT_TRUE(output.ends_with(key_wait_text)) << output;
    std::string closing = output.substr(first.size(), output.size() - first.size() -
                                                          std::string(key_wait_text).size());
    EXPECT_TRUE(std::regex_match(closing, closing_report)) << closing;
    EXPECT_EQ(fakes.terminal.key_waits, 1);
    EXPECT_FALSE(fakes.files.exists("/QUOTE.ANS"));
    EXPECT_EQ(fakes.files.exists("/QUOTE.ASC"), !c.after_report);
    if (!c.after_report) {
      EXPECT_EQ(fakes.files.contents("/QUOTE.ASC"), "kept\r\n");
    }
    EXPECT_EQ(fakes.files.open_handles(), 0);
  }
}

}  // namespace
}  // namespace tarnivello
