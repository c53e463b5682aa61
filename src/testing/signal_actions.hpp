#pragma once
// For the tests that raise a signal or wait for one: the signals they name
// act as by default while the guard lives, whatever the tests were started
// with (nohup and a script's background job ignore some, a caller may block
// some), and get back what they had at its end.
#include <signal.h>

#include <initializer_list>

namespace tarnivello::testing {

class DefaultSignalActions {
 public:
  DefaultSignalActions(std::initializer_list<int> numbers) {
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (int number : numbers) {
      sigaddset(&unblocked, number);
      struct sigaction action {};
      if (::sigaction(number, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) continue;
      struct sigaction by_default {};
      by_default.sa_handler = SIG_DFL;
      sigemptyset(&by_default.sa_mask);
      if (::sigaction(number, &by_default, &before_[number]) == 0) reset_[number] = true;
    }
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, &mask_before_);
  }

  ~DefaultSignalActions() {
    ::pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
    for (int number = 1; number < NSIG; ++number) {
      if (reset_[number]) ::sigaction(number, &before_[number], nullptr);
    }
  }

  DefaultSignalActions(const DefaultSignalActions&) = delete;
  DefaultSignalActions& operator=(const DefaultSignalActions&) = delete;

 private:
  struct sigaction before_[NSIG] {};
  bool reset_[NSIG] = {};
  sigset_t mask_before_{};
};

}  // namespace tarnivello::testing
