#pragma once
// Running a piece of code with every signal held off, so that no handler
// sees state that is half written.

#include <signal.h>

namespace velmaro {

template <typename Fn>
void WithSignalsBlocked(Fn fn) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  fn();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace velmaro
