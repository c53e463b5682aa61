#pragma once
// A failure is a numbered run-time error (1 to 255). Services raise it and
// never return an error code; the failure trap decides where it goes.
#include <exception>

namespace tarnivello {

class Failure : public std::exception {
 public:
  explicit Failure(int number) noexcept : number_(number) {}
  int number() const noexcept { return number_; }
  const char* what() const noexcept override;

 private:
  int number_;
};

// The fixed message of a failure number; "Unprintable error" for a number
// without one.
const char* failure_message(int number) noexcept;

[[noreturn]] void raise_failure(int number);

// Thrown to leave the run from deep inside it (a failure report, a break,
// a termination signal) with an exit status, once everything is finished.
// It is not a failure: nothing catches it but the top of the run. The
// normal end returns its status instead.
struct RunEnded {
  int status = 0;
};

}  // namespace tarnivello
