#include "services/failure_trap.hpp"

#include <cstdio>

#include "platform/terminal.hpp"
#include "services/channel_table.hpp"

namespace tarnivello {

namespace {

// Where the ending's own closing of channels is reported from.
constexpr Location closing_location{0x1B40, 0x0010};

}  // namespace

std::string FailureTrap::report_text(int number, Location at) {
  char text[128];  // the longest message leaves room to spare
  std::snprintf(text, sizeof text, "\r\n%s in line 0 of module %s at address %04X:%04X\r\n",
                failure_message(number), module_name, static_cast<unsigned>(at.segment),
                static_cast<unsigned>(at.offset));
  return text;
}

void FailureTrap::resume_failed_step() {
  failure_number_ = 0;
  handling_ = false;
}

void FailureTrap::take_failure(int number, Location at) {
  if (!handler_ || handling_) end_with_report(number, at);
  failure_number_ = number;
  failed_step_ = at;
  handling_ = true;
  handler_();
  // The handler ends with resume_failed_step; make sure of it all the same.
  resume_failed_step();
}

bool FailureTrap::close_everything(Closing closing) {
  bool reported = false;
  for (;;) {
    try {
      if (closing == Closing::commit) {
        channels_.close_all();
      } else {
        channels_.drop_all();
      }
      return reported;
    } catch (const Failure& failure) {
      // The channel whose closing failed is already free; go on with the rest.
      terminal_.write_output(report_text(failure.number(), closing_location));
      reported = true;
    }
  }
}

void FailureTrap::await_key() {
  if (!terminal_.input_is_console() || !terminal_.output_is_console()) return;
  terminal_.write_output("\r\nHit any key to return to system");
  terminal_.await_any_key();
  terminal_.write_output("\r\n");
}

void FailureTrap::end_with_report(int number, Location at) {
  terminal_.write_output(report_text(number, at));
  close_everything(Closing::drop);
  await_key();
  throw RunEnded{0};
}

void FailureTrap::end_with_break() {
  terminal_.discard_typed_keys();
  terminal_.write_output("*Break*");
  close_everything(Closing::drop);
  await_key();
  throw RunEnded{0};
}

int FailureTrap::end_run() {
  if (close_everything(Closing::commit)) await_key();
  return 0;
}

void FailureTrap::check_signals() {
  int signal = terminal_.pending_signal();
  if (signal == 0 || files_committed_) return;
  close_everything(Closing::drop);
  throw RunEnded{128 + signal};
}

}  // namespace tarnivello
