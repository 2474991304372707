#pragma once
// The repeating 1-second timer event of the status poll.
//
// The program services it itself, at the boundaries between its own steps;
// ticks that fall due while it is suspended are dropped, not made up.

#include <functional>

#include "platform/clock.h"

namespace velmaro {

class Ticker {
 public:
  explicit Ticker(Clock& clock) : clock_(clock) {}

  // Arms the event with a handler; the first tick falls one period from now.
  void Arm(std::function<void()> handler, double period = 1.0);
  // Replaces the handler; the timing stays.
  void Retarget(std::function<void()> handler);
  void Suspend();
  void Resume();
  // Runs the handler once if a tick is due (never from inside the handler).
  void Service();
  // The monotonic time of the next tick; kNever when none is coming.
  double NextDue() const;
  bool Armed() const { return armed_; }
  bool Suspended() const { return suspended_ > 0; }

 private:
  void SkipMissedTicks(double now);

  Clock& clock_;
  std::function<void()> handler_;
  double period_ = 1.0;
  double next_ = 0;
  bool armed_ = false;
  int suspended_ = 0;
  bool running_ = false;
};

}  // namespace velmaro
