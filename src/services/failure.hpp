#pragma once
// A failure is a numbered run-time error (1 to 255). Services raise it and
// never return an error code; the failure trap decides where it goes. It
// carries its cause for the line on standard error: the file involved and
// why, in the host's words or plain ones.
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "services/shown_text.hpp"  // the causes are shown as host text

namespace tarnivello {

// The failures the services raise, by name, with their numbers. Their
// fixed messages are beside them in failure.cpp.
enum class FailureNumber : int {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  type_mismatch = 13,
  out_of_string_space = 14,
  string_formula_too_complex = 16,
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  bad_file_mode = 54,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  input_past_end_of_file = 62,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
};

struct Cause {
  std::string path;    // the file involved: its host path, or the name as given; may be empty
  std::string reason;  // e.g. "No such file or directory"; may be empty
};

class Failure : public std::exception {
 public:
  explicit Failure(FailureNumber number, Cause cause = {})
      : number_(static_cast<int>(number)), cause_(std::move(cause)) {}
  // The same failure with another cause.
  Failure(const Failure& failure, Cause cause)
      : number_(failure.number_), cause_(std::move(cause)) {}
  int number() const noexcept { return number_; }
  bool is(FailureNumber number) const noexcept { return number_ == static_cast<int>(number); }
  const Cause& cause() const noexcept { return cause_; }
  const char* what() const noexcept override;

 private:
  int number_;
  Cause cause_;
};

// The fixed message of a failure number; "Unprintable error" for a number
// without one.
const char* failure_message(int number) noexcept;

[[noreturn]] void raise_failure(FailureNumber number, Cause cause = {});
// The same failure raised again with another cause.
[[noreturn]] void raise_with_cause(const Failure& failure, Cause cause);

// What a run can run out of memory for, and the failure each becomes: 7
// for the record of a channel, 14 for the storage of texts (any other
// allocation a step makes).
enum class Storage { channel_record, text };
Failure out_of_memory_failure(Storage storage);

// Makes something that needs memory; when there is none, raises the
// failure of that storage.
template <class Make>
auto allocate(Storage storage, Make&& make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    throw out_of_memory_failure(storage);
  }
}

// The cause as it follows a failure's words on one line: ": <path>" and
// ": <reason>" for what it holds, as host text; empty for none.
std::string cause_text(const Cause& cause);
// The failure's message and its cause on one line: "File not found:
// /sbbs/TN.CFG: No such file or directory".
std::string failure_text(const Failure& failure);

// Thrown to leave the run from deep inside it (a failure report, a break,
// a termination signal) with an exit status, once everything is finished.
// It is not a failure: nothing catches it but the top of the run. The
// normal end returns its status instead.
struct RunEnded {
  int status = 0;
};

// The exit statuses of the roads out.
inline constexpr int exit_done = 0;
inline constexpr int exit_failure = 1;        // after a failure report
inline constexpr int exit_usage = 2;          // an argument refused
inline constexpr int exit_break = 130;        // as an interrupted command
inline constexpr int exit_signal_base = 128;  // plus the number of a termination signal

}  // namespace tarnivello
