/*
 * Turns a failure, a Ctrl-C break or a termination signal into lines on standard error, an
 * optional report on standard output and an exit status. A step's failure goes through
 * take_failure, which either calls the handler and lets the step run again or hands over to
 * end_with_report. The endings that throw RunEnded first tell what happened and then drop every
 * channel through close_everything; end_run commits instead and returns its status. handled_ is
 * the shared state that marks a running handler: while it is set, a further failure ends the run
 * and the note is left out.
 */
#include "services/failure_trap.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/terminal.hpp"
#include "services/channel_table.hpp"

namespace tarnivello {

namespace {

// Where the ending's own closing of channels is reported from.
constexpr Location closing_location{0x1B40, 0x0010};

struct SignalName {
  int number;
  const char* name;
};

constexpr SignalName signal_names[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},     {SIGTRAP, "SIGTRAP"},
    {SIGABRT, "SIGABRT"}, {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},
    {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},     {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},       {SIGSYS, "SIGSYS"},
};

}  // namespace

std::string FailureTrap::diagnostic_text(const Failure& failure, Location at) {
  char head[160];  // the longest message leaves room to spare
  std::snprintf(head, sizeof head, "%s: %s (%d) at %04X:%04X", program_name,
                failure_message(failure.number()), failure.number(),
                static_cast<unsigned>(at.segment), static_cast<unsigned>(at.offset));
  return head + cause_text(failure.cause());
}

std::string FailureTrap::trapped_text(const Failure& failure, Location at) {
  return diagnostic_text(failure, at) + "; the setup questions follow";
}

std::string FailureTrap::break_text() {
  return std::string(program_name) + ": Break: Ctrl-C at a setup question";
}

std::string FailureTrap::signal_text(int signal) {
  std::string text = std::string(program_name) + ": ended by signal " + std::to_string(signal);
  // A number that is not in the table keeps its bare form: 15 gives "ended by signal 15
  // (SIGTERM)", 40 just "ended by signal 40".
  for (const auto& known : signal_names) {
    if (known.number == signal) text += std::string(" (") + known.name + ")";
  }
  return text;
}

std::string FailureTrap::report_text(int number, Location at) {
  char text[128];  // the longest message leaves room to spare
  std::snprintf(text, sizeof text, "\r\n%s in line 0 of module %s at address %04X:%04X\r\n",
                failure_message(number), module_name, static_cast<unsigned>(at.segment),
                static_cast<unsigned>(at.offset));
  return text;
}

void FailureTrap::resume_failed_step() {
  handled_.reset();
  handled_expected_ = false;
}

// Folds the path into the reason and leaves the path empty, so that the note can stand in front of
// both: note "N", path "/Q" and reason "gone" become the reason "N; so: /Q: gone".
Failure FailureTrap::noted(const Failure& failure) const {
  if (note_.empty() || handling()) return failure;
  const Cause& given = failure.cause();
  std::string reason = note_ + "; so";
  if (!given.path.empty()) reason += ": " + given.path;
  if (!given.reason.empty()) reason += ": " + given.reason;
  return Failure(failure, Cause{"", std::move(reason)});
}

// Works from the failure as it was given, not from the result of noted: there the path is already
// part of the reason, and cause_text could no longer treat it as a name.
std::string FailureTrap::told_text(const Failure& failure, Location at) const {
  if (note_.empty() || handling()) return diagnostic_text(failure, at);
  // The head, then the note, then the cause with its path as a name.
  std::string head = diagnostic_text(Failure(failure, Cause{}), at);
  return head + ": " + one_line_text(note_) + "; so" + cause_text(failure.cause());
}

void FailureTrap::take_failure(const Failure& given, Location at) {
  // end_with_report does not return, so everything below runs with a handler armed and no other
  // failure in hand.
  if (!handler_ || handling()) end_with_report(given, at);
  const Failure failure = noted(given);
  // Both texts must be made before handled_ is set, since handling() would then suppress the note.
  const std::string told = told_text(given, at);
  // Number, segment and offset must all match; the same failure at another place is told as an
  // ordinary one.
  handled_expected_ = expected_ && failure.is(expected_->number) &&
                      expected_->at.segment == at.segment && expected_->at.offset == at.offset;
  if (handled_expected_) {
    std::string line = std::string(program_name) + ": notice: ";
    if (!note_.empty()) line += one_line_text(note_) + "; so: ";
    const Cause& cause = given.cause();
    if (!cause.path.empty()) line += one_line_text(cause.path) + ": ";
    if (!cause.reason.empty()) line += one_line_text(cause.reason) + "; ";
    terminal_.notice(line + expected_->notice);
  } else {
    // trapped_text ends in the same words, so the two have to change together.
    terminal_.diagnostic(told + "; the setup questions follow");
  }
  handled_ = failure;
  failed_step_ = at;
  handler_();
  // The handler ends with resume_failed_step; make sure of it all the same.
  resume_failed_step();
}

void FailureTrap::tell_warnings() {
  // Taking the list empties it, so a later call from close_everything's loop cannot tell the run's
  // warnings twice.
  std::vector<std::string> warnings = std::exchange(warnings_, {});
  for (std::string& warning : channels_.files().take_warnings()) {
    warnings.push_back(std::move(warning));
  }
  for (const std::string& warning : warnings) {
    std::string told = note_.empty() ? warning : note_ + "; so: " + warning;
    terminal_.diagnostic(std::string(program_name) + ": warning: " + one_line_text(told));
  }
}

bool FailureTrap::close_everything(Closing closing) {
  bool reported = false;
  // A failed closing is caught and the loop calls again for the channels that are left; only a
  // pass without a failure returns.
  for (;;) {
    try {
      if (closing == Closing::commit) {
        channels_.close_all();
      } else {
        channels_.drop_all();
      }
      tell_warnings();
      return reported;
    } catch (const Failure& failure) {
      // The channel whose closing failed is already free; go on with the rest.
      // A closing that a termination signal broke off is not told: the run
      // ends by the signal, which tells itself.
      if (closing == Closing::drop && signal_ends_run()) continue;
      tell_warnings();
      terminal_.diagnostic(told_text(failure, closing_location));
      if (reports_) terminal_.write_output(report_text(failure.number(), closing_location));
      reported = true;
    }
  }
}

void FailureTrap::await_key() {
  if (!reports_ || !terminal_.input_is_console() || !terminal_.output_is_console()) return;
  terminal_.write_output("\r\nHit any key to return to system");
  terminal_.await_any_key();
  terminal_.write_output("\r\n");
}

void FailureTrap::end_with_report(const Failure& failure, Location at) {
  terminal_.diagnostic(told_text(failure, at));
  if (reports_) terminal_.write_output(report_text(failure.number(), at));
  close_everything(Closing::drop);
  check_signals();  // one that came meanwhile
  await_key();
  check_signals();  // one that cut the key wait short
  throw RunEnded{exit_failure};
}

void FailureTrap::end_with_break() {
  // Keys typed before the break must not answer the key wait further down.
  terminal_.discard_typed_keys();
  terminal_.diagnostic(break_text());
  terminal_.write_output("*Break*");
  close_everything(Closing::drop);
  check_signals();
  await_key();
  check_signals();
  throw RunEnded{exit_break};
}

int FailureTrap::end_run() {
  if (!close_everything(Closing::commit)) return exit_done;
  await_key();
  return exit_failure;
}

bool FailureTrap::signal_ends_run() const {
  return terminal_.pending_signal() != 0 && !files_committed_;
}

void FailureTrap::check_signals() {
  if (!signal_ends_run()) return;
  int signal = terminal_.pending_signal();
  terminal_.diagnostic(signal_text(signal));
  close_everything(Closing::drop);
  // Signal 15 gives 128 + 15 = 143.
  throw RunEnded{exit_signal_base + signal};
}

}  // namespace tarnivello
