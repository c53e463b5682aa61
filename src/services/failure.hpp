#pragma once
// A failure is a numbered run-time error (1 to 255). Services raise it and
// never return an error code; the failure trap decides where it goes. It
// carries its cause for the line on standard error: the file involved and
// why, in the host's words or plain ones.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tarnivello {

struct Cause {
  std::string path;    // the file involved: its host path, or the name as given; may be empty
  std::string reason;  // e.g. "No such file or directory"; may be empty
};

class Failure : public std::exception {
 public:
  explicit Failure(int number, Cause cause = {}) : number_(number), cause_(std::move(cause)) {}
  int number() const noexcept { return number_; }
  const Cause& cause() const noexcept { return cause_; }
  const char* what() const noexcept override;

 private:
  int number_;
  Cause cause_;
};

// The fixed message of a failure number; "Unprintable error" for a number
// without one.
const char* failure_message(int number) noexcept;

[[noreturn]] void raise_failure(int number, Cause cause = {});

// Bytes as they may stand in a one-line message: in double quotes, with
// control bytes, bytes above 126, the double quote and the backslash
// written as escapes (\n, \x82, \", \\).
std::string printable_text(std::string_view bytes);
// Bytes as a part of a one-line message: control bytes written as escapes
// (\x0a), so the line stays one line; every other byte (a host path in
// UTF-8) as it is.
std::string one_line_text(std::string_view bytes);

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
