/*
 * Runs a periodic handler and the step work when the program calls in, with no thread or signal of
 * its own. The suspend count holds back both, and two flags keep each from re-entering itself.
 * ServiceBlocked heeds none of these.
 */
#include "platform/ticker.h"

#include <algorithm>

#include "platform/terminal/keyboard.h"

namespace velmaro {

void Ticker::Arm(std::function<void()> handler, double period) {
  handler_ = std::move(handler);
  period_ = period;
  next_ = clock_.Now() + period_;
  armed_ = true;
}

void Ticker::Retarget(std::function<void()> handler) { handler_ = std::move(handler); }

void Ticker::Hurry() {
  if (armed_) next_ = std::min(next_, clock_.Now());
}

void Ticker::Suspend() { ++suspended_; }

void Ticker::Resume() {
  if (suspended_ == 0) return;
  if (--suspended_ == 0) SkipMissedTicks(clock_.Now());
}

// Steps by whole periods: with next_ 5, period 1 and now 7.3, the next tick is 8. The period must
// be positive for the loop to end.
void Ticker::SkipMissedTicks(double now) {
  while (next_ <= now) next_ += period_;
}

namespace {

// Sets a flag for a scope, on every exit path.
struct FlagScope {
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
  bool& flag_;
};

}  // namespace

void Ticker::Service() {
  if (suspended_ > 0 || running_) return;
  double now = clock_.Now();
  if (armed_ && now >= next_) {
    // One run however many ticks were missed.
    SkipMissedTicks(now);
    // next_ has already moved on, so a Hurry from inside the handler still takes effect.
    FlagScope running(running_);
    if (handler_) handler_();
  }
  if (work_.atBoundary && !working_) {
    FlagScope working(working_);
    work_.atBoundary();
  }
}

void Ticker::ServiceStepWork() {
  if (suspended_ > 0 || running_ || working_ || !work_.atBoundary) return;
  FlagScope working(working_);
  work_.atBoundary();
}

void Ticker::ServiceBlocked() {
  if (work_.whileBlocked) work_.whileBlocked();
}

double Ticker::NextDue() const {
  if (!armed_ || suspended_ > 0 || running_) return kNever;
  return next_;
}

}  // namespace velmaro
