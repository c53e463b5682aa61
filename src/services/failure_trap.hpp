#pragma once
// The failure trap: a failure in a step goes to the armed handler, after
// which the failed step runs again; with no handler to take it, the run
// ends with the failure report. A termination signal ends the run at the
// next step, or at once when a host request was broken off by it. Only the
// normal end commits the files still open; every other ending drops them.
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/failure.hpp"

namespace tarnivello {

class ChannelTable;
namespace platform {
class Terminal;
}

// A fixed place in the program where a service is called; shown in the
// failure report as hhhh:hhhh.
struct Location {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

inline constexpr char module_name[] = "TN      ";  // eight characters
// The name in front of every line on standard error.
inline constexpr char program_name[] = "tarnivello";

class FailureTrap {
 public:
  FailureTrap(ChannelTable& channels, platform::Terminal& terminal)
      : channels_(channels), terminal_(terminal) {}

  void arm_failure_trap(std::function<void()> handler) { handler_ = std::move(handler); }
  void resume_failed_step();
  // The failure that the handler is there for (the first run's): met at
  // that place with that number, it is told by a notice in place of its
  // diagnostic line: "tarnivello: notice: <path>: <reason>; <notice>"
  // (nothing where standard error shows after the run).
  void expect_failure(Location at, FailureNumber number, std::string notice) {
    expected_ = Expected{at, number, std::move(notice)};
  }
  // No failure report on standard output, and no key wait, on any road
  // out: the failure's line on standard error is all (standard output
  // carries something else).
  void report_on_standard_output(bool on) { reports_ = on; }

  bool handling() const { return handled_.has_value(); }
  // While handling: the failure handed to the handler, the step it ended
  // (the one that runs again), and whether it is the expected one.
  Location failed_step() const { return failed_step_; }
  const std::optional<Failure>& handled_failure() const { return handled_; }
  bool handling_expected_failure() const { return handled_expected_; }

  // Runs one step of the program. A failure ends it where it stands and is
  // handed to the handler, after which the step runs again; a step that
  // fails again right after the handler ends the run with the report. A
  // termination signal that came before the step, or with its failure
  // (which may be no more than a host request it broke off), ends the run
  // in place of the failure.
  template <class Body>
  void step(Location at, Body&& body) {
    bool retried = false;
    for (;;) {
      check_signals();
      std::optional<Failure> failed;
      try {
        body();
        return;
      } catch (const Failure& failure) {
        failed = failure;
      } catch (const std::bad_alloc&) {
        failed = out_of_memory_failure(Storage::text);
      }
      check_signals();
      if (retried) end_with_report(*failed, at);
      take_failure(*failed, at);
      retried = true;
    }
  }

  // Each failure is told on standard error as it happens (the terminal
  // may hold the line until the end), then the failure report, every
  // channel closed and its file dropped, the key wait; the run ends
  // (RunEnded) with exit status 1.
  [[noreturn]] void end_with_report(const Failure& failure, Location at);
  // A break during line entry: "*Break*" in place of the report, every
  // channel closed and its file dropped, the key wait; exit status 130.
  [[noreturn]] void end_with_break();
  // The normal end: every channel closed and its file committed (a closing
  // that fails gets its report and the key wait). Gives the exit status: 0,
  // or 1 after a report.
  [[nodiscard]] int end_run();
  // Ends the run when a termination signal has arrived: its line on
  // standard error, every channel closed and its file dropped, exit status
  // 128 + the signal's number. Also once a report or a break has closed
  // the channels, and after its key wait, which a signal cuts short.
  void check_signals();
  // Once the run's files are committed its work is on disk: what is left
  // of it runs to the normal end, and a termination signal that comes now
  // no longer ends it ("Done!" would be missing beside new files).
  void files_committed() { files_committed_ = true; }
  // The run's own warnings: told once every channel is closed, on any road
  // out, each as a line of its own before the file system's.
  void warn_when_closed(std::vector<std::string> warnings) { warnings_ = std::move(warnings); }
  // From here on, every cause told, of a failure or a warning, begins with
  // this note, the deeper cause, and goes on "; so: ..." (empty: none); but
  // not those of failures while the handler runs, which are its own.
  void note_every_cause(std::string note) { note_ = std::move(note); }

  // The report's first lines, as written to standard output.
  static std::string report_text(int number, Location at);
  // The failure's line for standard error, without its line end:
  // "tarnivello: <message> (<number>) at <location>: <path>: <reason>",
  // the last two where the cause has them.
  static std::string diagnostic_text(const Failure& failure, Location at);
  // The lines for standard error of a failure handed to the handler, of a
  // break and of a termination signal.
  static std::string trapped_text(const Failure& failure, Location at);
  static std::string break_text();
  static std::string signal_text(int signal);

 private:
  enum class Closing { commit, drop };

  void take_failure(const Failure& failure, Location at);
  // The failure with the note at the start of its cause, its path after
  // the note, unless the handler runs.
  Failure noted(const Failure& failure) const;
  // The failure's line for standard error, the note first.
  std::string told_text(const Failure& failure, Location at) const;
  // Every channel closed; true when a closing failure was reported. The
  // file system's warnings are told then, each as a line of its own.
  bool close_everything(Closing closing);
  void tell_warnings();
  // A termination signal has arrived, and the files are not committed yet.
  bool signal_ends_run() const;
  // "Hit any key to return to system" and the wait, at a console only.
  void await_key();

  ChannelTable& channels_;
  platform::Terminal& terminal_;
  struct Expected {
    Location at;
    FailureNumber number{};
    std::string notice;
  };

  std::function<void()> handler_;
  std::optional<Expected> expected_;
  std::optional<Failure> handled_;
  bool handled_expected_ = false;
  bool reports_ = true;
  bool files_committed_ = false;
  Location failed_step_{};
  std::vector<std::string> warnings_;
  std::string note_;
};

}  // namespace tarnivello
