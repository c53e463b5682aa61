/*
 * Checks the failure trap against fake services: what it writes to standard error and standard
 * output, how often it waits for a key, which exit status it gives and what becomes of the open
 * files. Steps run inside status_of, which turns the ending thrown as RunEnded into a status, or
 * nullopt when the run goes on; the test then reads what the fakes recorded. After the report's
 * layout come the handler and the retry, then signals, text forms, warnings and the note. The road
 * table near the end sends two half-written files down each way out, with each pairing of console
 * and redirected streams.
 */
#include "services/failure_trap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

// Two places that differ in both segment and offset, so the printed address tells which step a
// line belongs to.
constexpr Location here{0x1A20, 0x0068};
constexpr Location there{0x1A6C, 0x0038};
// The two writes of await_key joined: the prompt, then the line end that follows the key.
constexpr char key_wait_text[] = "\r\nHit any key to return to system\r\n";

using testing::ServicesOnFakes;
using testing::status_of;

// The module name is padded to eight characters, and the format adds one space, which makes seven
// spaces between "TN" and "at". The last case shows that a zero segment is still printed with four
// digits, and that number 200 gets the message for an error without a text of its own.
TEST(FailureReport, HasTheFixedLayout) {
  EXPECT_EQ(FailureTrap::report_text(53, Location{0x1A20, 0x0068}),
            "\r\nFile not found in line 0 of module TN       at address 1A20:0068\r\n");
  EXPECT_EQ(FailureTrap::report_text(62, Location{0x1B07, 0x0028}),
            "\r\nInput past end of file in line 0 of module TN       at address 1B07:0028\r\n");
  EXPECT_EQ(FailureTrap::report_text(200, Location{0, 0xABCD}),
            "\r\nUnprintable error in line 0 of module TN       at address 0000:ABCD\r\n");
}

// Starts with no handler armed, so a test that leaves out arm() sees the road for an unhandled
// failure.
struct TrapTest : ::testing::Test {
  ServicesOnFakes fakes;
  int handler_runs = 0;
  // Read through the fixture each time the handler runs, so a test may set it before or after
  // arm().
  std::function<void()> in_handler = [] {};

  void arm() {
    fakes.trap.arm_failure_trap([this] {
      ++handler_runs;
      in_handler();
      fakes.trap.resume_failed_step();
    });
  }
};

// With no handler, take_failure goes straight to the report, so the body is not run a second time.
// The cause has an empty path, and its reason therefore follows the location directly.
TEST_F(TrapTest, FailureBeforeArmingEndsWithTheReport) {
  int runs = 0;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      ++runs;
      raise_failure(FailureNumber::illegal_function_call, {"", "colour 32 is not from 0 to 31"});
    });
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(fakes.terminal.diagnostics,
            std::vector<std::string>{"tarnivello: Illegal function call (5) at 1A20:0068: "
                                     "colour 32 is not from 0 to 31"});
  EXPECT_EQ(fakes.terminal.output,
            "\r\nIllegal function call in line 0 of module TN       at address 1A20:0068\r\n" +
                std::string(key_wait_text));
  EXPECT_EQ(fakes.terminal.key_waits, 1);
}

TEST_F(TrapTest, RetriedStepSeesWhatTheHandlerDidAndTheRunGoesOn) {
  arm();
  bool ready = false;
  // The handler repairs what the step complained about; the second run of the body then finds
  // ready set and returns.
  in_handler = [&] { ready = true; };
  int runs = 0;
  bool next_step_ran = false;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      ++runs;
      if (!ready) raise_failure(FailureNumber::file_not_found);
    });
    // Once the step has returned, resume_failed_step has cleared the handled failure, so the next
    // step starts with a handler that is free again.
    EXPECT_FALSE(fakes.trap.handling());
    EXPECT_FALSE(fakes.trap.handled_failure().has_value());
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
  // These checks have to run inside the handler, because the trap forgets the handled failure when
  // the handler is done.
  in_handler = [&] {
    // Standard error has been told before the questions are asked.
    EXPECT_EQ(fakes.terminal.diagnostics,
              std::vector<std::string>{"tarnivello: Path not found (76) at 1A6C:0038: /OUT/X: "
                                       "a directory of the path does not exist; the setup "
                                       "questions follow"});
    EXPECT_TRUE(fakes.trap.handling());
    // A failed ASSERT returns from this lambda only; arm()'s handler still goes on to resume the
    // step.
    ASSERT_TRUE(fakes.trap.handled_failure().has_value());
    EXPECT_EQ(fakes.trap.handled_failure()->number(), 76);
    EXPECT_EQ(fakes.trap.failed_step().segment, there.segment);
    EXPECT_EQ(fakes.trap.failed_step().offset, there.offset);
  };
  bool failed = false;
  status_of([&] {
    fakes.trap.step(there, [&] {
      // Only the first run fails. A second failure would end the run with a report instead of
      // letting the step finish.
      if (!failed) {
        failed = true;
        raise_failure(FailureNumber::path_not_found, {"/OUT/X", "a directory of the path does not exist"});
      }
    });
  });
  // Without this count the test would also pass if the handler, and with it every check above, had
  // not run at all.
  EXPECT_EQ(handler_runs, 1);
}

// The handler returns normally here, so handling() is false again when the second failure comes.
// What ends the run is the step's own retried flag. Both failures are told, but only the first
// line says that the questions follow.
TEST_F(TrapTest, StepThatFailsAgainEndsWithItsReport) {
  arm();
  int runs = 0;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      ++runs;
      raise_failure(FailureNumber::file_not_found, {"/BBS/QUOTES.BBS", "No such file or directory"});
    });
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(fakes.terminal.output, FailureTrap::report_text(53, here) + key_wait_text);
  const std::string line =
      "tarnivello: File not found (53) at 1A20:0068: /BBS/QUOTES.BBS: No such file or directory";
  EXPECT_EQ(fakes.terminal.diagnostics,
            (std::vector<std::string>{line + "; the setup questions follow", line}));
}

// The failure the handler is there for is told by a notice, which is
// dropped where standard error would show it only after the run; the
// handler learns which failure it handles. Any other is told as before.
TEST(TrapExpected, TheExpectedFailureIsANoticeOrNothing) {
  // The expectation is registered for one place in all three cases. The third case raises the same
  // number elsewhere, so only the address keeps it from being told as a notice.
  struct Case {
    const char* what;
    bool error_console;
    Location at;
    std::vector<std::string> lines;
    bool expected;
  };
  const std::string notice =
      "tarnivello: notice: /BBS/TN.CFG: No such file or directory; a first run";
  const std::string other =
      "tarnivello: File not found (53) at 1A6C:0038: /BBS/TN.CFG: No such file or directory; "
      "the setup questions follow";
  const Case cases[] = {
      {"redirected standard error", false, here, {notice}, true},
      {"standard error on the screen's terminal", true, here, {}, true},
      {"another place", false, there, {other}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServicesOnFakes fakes;
    fakes.terminal.error_console = c.error_console;
    // Starts empty so that a handler that never ran differs from both true and false in the
    // comparison below.
    std::optional<bool> seen;
    fakes.trap.arm_failure_trap([&] {
      seen = fakes.trap.handling_expected_failure();
      EXPECT_TRUE(fakes.trap.handled_failure().has_value());
      fakes.trap.resume_failed_step();
    });
    fakes.trap.expect_failure(here, FailureNumber::file_not_found, "a first run");
    bool failed = false;
    status_of([&] {
      fakes.trap.step(c.at, [&] {
        if (!failed) {
          failed = true;
          raise_failure(FailureNumber::file_not_found,
                        {"/BBS/TN.CFG", "No such file or directory"});
        }
      });
    });
    EXPECT_EQ(seen, c.expected);
    EXPECT_FALSE(fakes.trap.handled_failure().has_value());  // once resumed
    EXPECT_EQ(fakes.terminal.diagnostics, c.lines);
    // The notice must not be kept for later either: with standard error on the screen's terminal
    // it is gone, not held back.
    EXPECT_TRUE(fakes.terminal.held.empty());
  }
}

// With standard output given to something else, a failure is its line on
// standard error alone: no report, no key wait.
TEST_F(TrapTest, WithoutReportsAFailureIsItsLineAlone) {
  fakes.trap.report_on_standard_output(false);
  auto status = status_of([&] {
    fakes.trap.step(here, [] { raise_failure(FailureNumber::file_not_found, {"/BBS/X", "gone"}); });
  });
  EXPECT_EQ(status, 1);
  // The fake terminal counts as a console on both sides unless told otherwise, as the key wait of
  // the first trap test shows. The missing wait is therefore due to the switch alone.
  EXPECT_EQ(fakes.terminal.output, "");
  EXPECT_EQ(fakes.terminal.key_waits, 0);
  EXPECT_EQ(fakes.terminal.diagnostics,
            std::vector<std::string>{"tarnivello: File not found (53) at 1A20:0068: /BBS/X: gone"});
}

// The inner step finds a failure already being handled and goes to end_with_report without calling
// the handler again. The RunEnded it throws passes through the outer step, which catches only
// Failure and std::bad_alloc. The report is thus the inner one, 62 at the inner place, not 53.
TEST_F(TrapTest, FailureInsideTheHandlerEndsWithItsReport) {
  arm();
  in_handler = [&] { fakes.trap.step(there, [] { raise_failure(FailureNumber::input_past_end_of_file); }); };
  auto status = status_of([&] { fakes.trap.step(here, [] { raise_failure(FailureNumber::file_not_found); }); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(handler_runs, 1);
  EXPECT_EQ(fakes.terminal.output, FailureTrap::report_text(62, there) + key_wait_text);
  EXPECT_EQ(fakes.terminal.diagnostics,
            (std::vector<std::string>{
                "tarnivello: File not found (53) at 1A20:0068; the setup questions follow",
                "tarnivello: Input past end of file (62) at 1A6C:0038"}));
}

// The retried flag belongs to one call of step, so a failure in a later step gets a handler run of
// its own. Each counter ends at 2: one failing run and one that passes.
TEST_F(TrapTest, LaterUnrelatedFailureRunsTheHandlerAgain) {
  arm();
  int first = 0;
  int second = 0;
  auto status = status_of([&] {
    fakes.trap.step(here, [&] {
      if (first++ == 0) raise_failure(FailureNumber::file_not_found);
    });
    fakes.trap.step(there, [&] {
      if (second++ == 0) raise_failure(FailureNumber::disk_full);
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
  // In the first pass signal 15 comes with the step's own failure, giving 128 + 15 = 143. In the
  // second, signal 1 comes with a failure inside the handler, giving 128 + 1 = 129.
  for (bool handling : {false, true}) {
    SCOPED_TRACE(handling ? "in the handler" : "in the run");
    ServicesOnFakes one;
    int runs = 0;
    one.trap.arm_failure_trap([&] {
      one.trap.step(there, [&] {
        one.terminal.signal = 1;
        raise_failure(FailureNumber::device_io_error);
      });
    });
    auto status = status_of([&] {
      one.trap.step(here, [&] {
        ++runs;
        if (!handling) one.terminal.signal = 15;
        raise_failure(FailureNumber::device_io_error);
      });
    });
    EXPECT_EQ(status, handling ? 129 : 143);
    // The signals are looked at between the failure and the retry, so the body does not get a
    // second run in either pass.
    EXPECT_EQ(runs, 1);
    // When the handler is left by RunEnded, nothing resumes the failed step, and the trap still
    // counts as handling.
    EXPECT_EQ(one.trap.handling(), handling);
    EXPECT_EQ(one.terminal.output, "");
    EXPECT_EQ(one.terminal.key_waits, 0);
    // Standard error tells the signal, never the request it broke off.
    std::vector<std::string> lines{FailureTrap::signal_text(handling ? 1 : 15)};
    // The outer failure was told before the handler started, so its line stands ahead of the
    // signal's.
    if (handling) {
      lines.insert(lines.begin(), FailureTrap::trapped_text(Failure(FailureNumber::device_io_error, {}), here));
    }
    EXPECT_EQ(one.terminal.diagnostics, lines);
  }
}

// A signal that comes while a report or a break closes the channels, or
// that cuts its key wait short, ends the run as a signal does: its line and
// status, and no word of a closing it broke off; the files were dropped.
TEST_F(TrapTest, ASignalAfterAReportOrABreakEndsTheRunByTheSignal) {
  for (bool report : {true, false}) {
    for (bool in_closing : {true, false}) {
      SCOPED_TRACE(report ? "after a report" : "after a break");
      SCOPED_TRACE(in_closing ? "breaking off a closing" : "in the key wait");
      ServicesOnFakes one;
      one.files.add_file("/QUOTE.ANS", "old screen");
      auto status = status_of([&] {
        one.writer.open_output("QUOTE.ANS", 2);
        one.writer.write_line(2, "new screen");
        if (in_closing) {
          // Armed after the writes, so the request that is broken off is the first one the
          // dropping of the channels makes. The signal is set at the same moment, which is how
          // close_everything knows not to tell this failure.
          one.files.fault = {one.files.requests() + 1, platform::HostError::interrupted};
          one.files.at_fault = [&] { one.terminal.signal = 15; };
        } else {
          one.terminal.signal_at_key_wait = 15;
        }
        // With a report the step throws, and the break below is not reached; without one the break
        // is the ending under test.
        if (report) one.trap.step(here, [] { raise_failure(FailureNumber::file_not_found); });
        one.trap.end_with_break();
      });
      EXPECT_EQ(status, 143);
      // A signal during the closing is found by the check before the key wait, so there is no
      // wait. One that cuts the wait short is found by the check after it, when the wait has
      // already been counted.
      EXPECT_EQ(one.terminal.key_waits, in_closing ? 0 : 1);
      ASSERT_EQ(one.terminal.diagnostics.size(), 2u);
      EXPECT_EQ(one.terminal.diagnostics.front(),
                report ? "tarnivello: File not found (53) at 1A20:0068" : FailureTrap::break_text());
      EXPECT_EQ(one.terminal.diagnostics.back(), FailureTrap::signal_text(15));
      EXPECT_EQ(one.terminal.output,
                report ? FailureTrap::report_text(53, here) + (in_closing ? "" : key_wait_text)
                       : "*Break*" + std::string(in_closing ? "" : key_wait_text));
      EXPECT_EQ(one.files.contents("/QUOTE.ANS"), "old screen");
      // The channel whose closing was interrupted must not stay open either.
      EXPECT_EQ(one.files.open_handles(), 0);
    }
  }
}

TEST_F(TrapTest, OnceTheFilesAreCommittedASignalNoLongerEndsTheRun) {
  fakes.writer.open_output("QUOTE.ANS", 2);
  fakes.writer.write_line(2, "screen");
  fakes.writer.close_all();
  // From this call on a pending signal is ignored by check_signals. The signal is set only
  // afterwards, and both the step and the normal end go through as if it had not come.
  fakes.trap.files_committed();
  fakes.terminal.signal = 15;
  bool ran = false;
  EXPECT_EQ(status_of([&] { fakes.trap.step(here, [&] { ran = true; }); }), std::nullopt);
  EXPECT_TRUE(ran);
  EXPECT_EQ(fakes.trap.end_run(), 0);
  EXPECT_EQ(fakes.files.contents("/QUOTE.ANS"), "screen\r\n");
  EXPECT_TRUE(fakes.terminal.diagnostics.empty());  // a good run, as far as the host knows
}

TEST_F(TrapTest, NormalEndReturnsTheStatusInsteadOfEndingTheRun) {
  // Starts at a value that end_run does not give, so a status that was never assigned would show.
  int status = -1;
  EXPECT_NO_THROW(status = fakes.trap.end_run());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fakes.terminal.output, "");
  EXPECT_EQ(fakes.terminal.key_waits, 0);
  EXPECT_TRUE(fakes.terminal.diagnostics.empty());
}

// The line on standard error: name, message, number, location, then the
// file and the reason where the cause has them, on one line whatever the
// cause holds.
TEST(Diagnostics, LineHasTheFormOfAUnixTool) {
  struct Case {
    int number;
    Cause cause;
    const char* line;
  };
  // The rows go through the forms a cause can take: path and reason, reason alone, path alone, and
  // neither. The last row holds bytes that would upset a single line: the newline becomes the four
  // characters \x0a and the byte 7f becomes \x7f, while the two bytes of the UTF-8 letter pass
  // unchanged.
  const Case cases[] = {
      {53, {"/sbbs/ctrl/QUOTES.BBS", "No such file or directory"},
       "tarnivello: File not found (53) at 1A20:0098: /sbbs/ctrl/QUOTES.BBS: No such file or "
       "directory"},
      {62, {"", "standard input ended before the answer was complete"},
       "tarnivello: Input past end of file (62) at 1A20:0098: standard input ended before the "
       "answer was complete"},
      {52, {"C:\\X", ""}, "tarnivello: Bad file name or number (52) at 1A20:0098: C:\\X"},
      {200, {}, "tarnivello: Unprintable error (200) at 1A20:0098"},
      {64, {"a\nb\x7f\xc3\xa9", "bad"},
       "tarnivello: Bad file name (64) at 1A20:0098: a\\x0ab\\x7f\xc3\xa9: bad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FailureTrap::diagnostic_text(Failure(static_cast<FailureNumber>(c.number), c.cause), {0x1A20, 0x0098}), c.line);
  }
  EXPECT_EQ(FailureTrap::trapped_text(Failure(FailureNumber::file_not_found, {"/x/TN.CFG", "No such file or directory"}),
                                      {0x1A20, 0x0068}),
            "tarnivello: File not found (53) at 1A20:0068: /x/TN.CFG: No such file or directory; "
            "the setup questions follow");
  EXPECT_EQ(FailureTrap::break_text(), "tarnivello: Break: Ctrl-C at a setup question");
  EXPECT_EQ(FailureTrap::signal_text(1), "tarnivello: ended by signal 1 (SIGHUP)");
  EXPECT_EQ(FailureTrap::signal_text(2), "tarnivello: ended by signal 2 (SIGINT)");
  EXPECT_EQ(FailureTrap::signal_text(15), "tarnivello: ended by signal 15 (SIGTERM)");
  // A number without a name in the table gets no parentheses.
  EXPECT_EQ(FailureTrap::signal_text(40), "tarnivello: ended by signal 40");
}

// Running out of memory in a step is failure 14, told as such.
TEST_F(TrapTest, OutOfMemoryInAStepIsFailure14) {
  // std::bad_alloc is not a Failure, so step has a catch of its own for it and makes it one. From
  // there it takes the same road as any unhandled failure, with exit status 1.
  auto status = status_of([&] { fakes.trap.step(here, [] { throw std::bad_alloc(); }); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fakes.terminal.diagnostics,
            std::vector<std::string>{
                "tarnivello: Out of string space (14) at 1A20:0068: out of memory"});
}

// Once set, the note begins every cause told, of a failure (handed to the
// handler, reported, or of a closing) or of a warning, as the deeper cause:
// "<note>; so: <the cause>". A failure while the handler runs is the
// handler's own and gets none. The run's warnings come
// before the file system's, on the normal end as after a report.
TEST(TrapNote, BeginsEveryCauseButThoseOfTheHandler) {
  const std::string note = "TN.CFG's lines end in LF alone";
  struct Case {
    const char* what;
    // Drives the fakes until the run ends; the caller has already set the note.
    std::function<void(ServicesOnFakes&)> take;
    std::vector<std::string> lines;
  };
  const auto gone = [] { raise_failure(FailureNumber::file_not_found, {"/Q", "gone"}); };
  const Case cases[] = {
      {"a failure reported", [&](ServicesOnFakes& f) { f.trap.step(here, gone); },
       {"tarnivello: File not found (53) at 1A20:0068: " + note + "; so: /Q: gone"}},
      {"a cause without a reason",
       [](ServicesOnFakes& f) {
         // With an empty reason the line stops after the path, with no colon left hanging.
         f.trap.step(here, [] { raise_failure(FailureNumber::file_not_found, {"/Q", ""}); });
       },
       {"tarnivello: File not found (53) at 1A20:0068: " + note + "; so: /Q"}},
      {"handed to the handler, then one in the handler",
       [&](ServicesOnFakes& f) {
         f.trap.arm_failure_trap([&f, &note] {
           // The handler gets the note and the path folded into the reason, while the line on
           // standard error is put together separately. Both must read the same after the
           // location.
           EXPECT_EQ(f.trap.handled_failure()->cause().reason, note + "; so: /Q: gone");
           // A failure raised while the handler runs carries no note, as the second expected line
           // shows.
           f.trap.step(there, [] {
             raise_failure(FailureNumber::input_past_end_of_file, {"", "typing ended"});
           });
         });
         f.trap.step(here, gone);
       },
       {"tarnivello: File not found (53) at 1A20:0068: " + note +
            "; so: /Q: gone; the setup questions follow",
        "tarnivello: Input past end of file (62) at 1A6C:0038: typing ended"}},
      {"the warnings at the normal end",
       [](ServicesOnFakes& f) {
         f.files.warnings = {"the file system's"};
         f.trap.warn_when_closed({"the run's first", "the run's second"});
         // Turns the returned status into the same kind of ending as the other cases. The warnings
         // come out in the order they were given, followed by the file system's.
         throw RunEnded{f.trap.end_run()};
       },
       {"tarnivello: warning: " + note + "; so: the run's first",
        "tarnivello: warning: " + note + "; so: the run's second",
        "tarnivello: warning: " + note + "; so: the file system's"}},
      {"the run's warnings after a report",
       [&](ServicesOnFakes& f) {
         // Handed over before the failure, yet told after its line, because warnings wait until
         // the channels are closed.
         f.trap.warn_when_closed({"the run's"});
         f.trap.step(here, gone);
       },
       {"tarnivello: File not found (53) at 1A20:0068: " + note + "; so: /Q: gone",
        "tarnivello: warning: " + note + "; so: the run's"}},
      {"a closing that fails",
       [](ServicesOnFakes& f) {
         f.writer.open_output("QUOTE.ANS", 2);
         f.writer.write_line(2, "lost");
         // The line is still unwritten at this point, so the write fails while end_run commits the
         // channel. That is why the address is the one the trap uses for its own closing.
         f.files.fail_write = platform::HostError::write_protected;
         throw RunEnded{f.trap.end_run()};
       },
       {"tarnivello: Permission denied (70) at 1B40:0010: " + note +
        "; so: /QUOTE.ANS: write-protected"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServicesOnFakes fakes;
    fakes.trap.note_every_cause(note);
    status_of([&] { c.take(fakes); });
    EXPECT_EQ(fakes.terminal.diagnostics, c.lines);
  }
}

// The roads out of a run, each with an output file that is half written.
struct Road {
  const char* what;
  bool reports;  // ends with a report or "*Break*", so may wait for a key
  int status;
  // Two where a handler was called first: the line that announces the questions, then the line of
  // the failure that ended the run.
  std::size_t lines;  // on standard error
  bool commits;       // the file written takes its name's place
  std::function<void(ServicesOnFakes&)> take;
};

const Road roads[] = {
    {"failure before arming", true, 1, 1, false,
     [](ServicesOnFakes& fakes) { fakes.trap.step(here, [] { raise_failure(FailureNumber::illegal_function_call); }); }},
    {"failure in the handler", true, 1, 2, false,
     [](ServicesOnFakes& fakes) {
       // The handler itself fails, so it does not get as far as resuming the step.
       fakes.trap.arm_failure_trap(
           [&fakes] { fakes.trap.step(there, [] { raise_failure(FailureNumber::input_past_end_of_file); }); });
       fakes.trap.step(here, [] { raise_failure(FailureNumber::file_not_found); });
     }},
    {"step failing again", true, 1, 2, false,
     [](ServicesOnFakes& fakes) {
       // The handler resumes without repairing anything, so the second run of the step fails in
       // the same way.
       fakes.trap.arm_failure_trap([&fakes] { fakes.trap.resume_failed_step(); });
       fakes.trap.step(here, [] { raise_failure(FailureNumber::file_not_found); });
     }},
    {"break", true, 130, 1, false,
     [](ServicesOnFakes& fakes) { fakes.trap.end_with_break(); }},
    {"termination signal", false, 143, 1, false,
     [](ServicesOnFakes& fakes) {
       // Already pending when the step starts, so the run ends before the empty body is called.
       fakes.terminal.signal = 15;
       fakes.trap.step(here, [] {});
     }},
    // The normal end gives its status back; thrown here as every other road
    // ends, so all of them are measured alike.
    {"normal end", false, 0, 0, true,
     [](ServicesOnFakes& fakes) { throw RunEnded{fakes.trap.end_run()}; }},
};

struct Streams {
  bool input_console;
  bool output_console;
};
// All four pairings are needed, because the key wait asks for a console on both input and output.
// With the six roads this makes 24 runs.
const Streams stream_cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};

TEST(TrapRoads, OnlyTheNormalEndCommitsTheFilesAndEveryRoadClosesThemWithItsStatus) {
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
        // One file replaces an existing one and the other is new. After a drop the first must
        // still hold its old text and the second must not exist.
        fakes.writer.open_output("QUOTE.ANS", 2);
        fakes.writer.open_output("QUOTE.ASC", 3);
        fakes.writer.write_line(2, "first line");
        // Has no line end, so the committed file must stop right after these words: nothing is
        // added by the closing.
        fakes.writer.write_text(2, "half a line");
        fakes.writer.write_line(3, "plain");
        road.take(fakes);
      });
      EXPECT_EQ(status, road.status);
      EXPECT_EQ(fakes.terminal.diagnostics.size(), road.lines);
      EXPECT_EQ(fakes.files.contents("/QUOTE.ANS"),
                road.commits ? "first line\r\nhalf a line" : "old screen");
      EXPECT_EQ(fakes.files.exists("/QUOTE.ASC"), road.commits);
      EXPECT_EQ(fakes.files.open_handles(), 0);
      // A redirected stream on either side is enough to leave the wait out, as is a road that ends
      // without a report or a break.
      bool waits = road.reports && streams.input_console && streams.output_console;
      EXPECT_EQ(fakes.terminal.key_waits, waits ? 1 : 0);
      EXPECT_EQ(fakes.terminal.output.ends_with(key_wait_text), waits);
    }
  }
}

// The keys typed ahead must be gone by the end: the break discards them before it writes anything,
// so they cannot stand in for the key that the prompt asks for.
TEST(TrapRoads, BreakWritesOnlyItsWordAndDiscardsTypedKeys) {
  ServicesOnFakes fakes;
  fakes.terminal.type("typed ahead");
  EXPECT_EQ(status_of([&] { fakes.trap.end_with_break(); }), 130);
  EXPECT_EQ(fakes.terminal.output, "*Break*" + std::string(key_wait_text));
  EXPECT_EQ(fakes.terminal.diagnostics, std::vector<std::string>{FailureTrap::break_text()});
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
  // Both cases lose the first file to a failed closing. After the report the second file is
  // dropped as well; at the normal end it is still committed.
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
        fakes.trap.step(here, [] { raise_failure(FailureNumber::file_not_found); });
      } else {
        // Here the closing has to write the text out, so a failing write is what breaks it.
        fakes.files.fail_write = platform::HostError::write_protected;
        throw RunEnded{fakes.trap.end_run()};
      }
    });
    EXPECT_EQ(status, 1);
    // The closing failure has its own line, with the file it lost.
    ASSERT_EQ(fakes.terminal.diagnostics.size(), c.after_report ? 2u : 1u);
    EXPECT_EQ(fakes.terminal.diagnostics.back(),
              "tarnivello: Permission denied (70) at 1B40:0010: /QUOTE.ANS: write-protected");
    std::string output = fakes.terminal.output;
    std::string first = c.after_report ? FailureTrap::report_text(53, here) : "";
    ASSERT_TRUE(output.starts_with(first)) << output;
    ASSERT_TRUE(output.ends_with(key_wait_text)) << output;
    // Cuts the first report off the front and the key wait off the back. What remains must match
    // the closing report as a whole, so a second report or a second prompt in between would fail.
    // The pattern accepts any address; the exact one is checked in the line on standard error.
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
