#pragma once
// The repeating 1-second timer event of the status poll.
//
// The program services it itself, at the boundaries between its own steps;
// ticks that fall due while it is suspended are dropped, not made up.

#include <functional>

#include "platform/time/clock.h"

namespace velmaro {

// Work besides the tick that belongs to the same places: a network client's
// requests. atBoundary runs at every step boundary where the ticker is
// serviced (the radio is free there); whileBlocked runs while the program
// blocks for exactly one key (nothing may go to the radio then).
struct StepWork {
  std::function<void()> atBoundary;
  std::function<void()> whileBlocked;
};

class Ticker {
 public:
  explicit Ticker(Clock& clock) : clock_(clock) {}

  // Arms the event with a handler; the first tick falls one period from now.
  void Arm(std::function<void()> handler, double period = 1.0);
  // Replaces the handler; the timing stays.
  void Retarget(std::function<void()> handler);
  // The next tick falls due now (new status has come in between two ticks).
  void Hurry();
  void Suspend();
  void Resume();
  // Runs the handler once if a tick is due (never from inside the handler),
  // then the step work's atBoundary (not while suspended).
  void Service();
  void SetStepWork(StepWork work) { work_ = std::move(work); }
  // Runs the step work's atBoundary alone, not the tick: for a page that
  // waits for one key with the radio free.
  void ServiceStepWork();
  // Runs the step work's whileBlocked; for the waits for exactly one key.
  void ServiceBlocked();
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
  StepWork work_;
  bool working_ = false;
};

}  // namespace velmaro
