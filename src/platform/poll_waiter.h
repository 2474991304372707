#pragma once
// The one place where a real run blocks: ppoll on the keyboard and the link.

#include "platform/time/clock.h"
#include "platform/time/waiter.h"

namespace velmaro {

class PollWaiter : public Waiter {
 public:
  explicit PollWaiter(const Clock& clock) : clock_(clock) {}
  // Blocks until the deadline, the keyboard's or the link's next arrival, or
  // input on their descriptors. A signal that ends the program (see
  // terminal_signals.h) ends it here with ProgramExit{128 + signal}; so does
  // a terminal that hung up or went away without a hang-up signal (its
  // input ended, its output failed), as on SIGHUP.
  void Wait(double deadline, Keyboard* keys, SerialLink* link) override;

 private:
  const Clock& clock_;
  // The keyboard told by the last wait that it has no input.
  Keyboard* toldAbsent_ = nullptr;
};

}  // namespace velmaro
