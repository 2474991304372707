#include "platform/ticker.h"

#include "platform/keyboard.h"

namespace velmaro {

void Ticker::Arm(std::function<void()> handler, double period) {
  handler_ = std::move(handler);
  period_ = period;
  next_ = clock_.Now() + period_;
  armed_ = true;
}

void Ticker::Retarget(std::function<void()> handler) { handler_ = std::move(handler); }

void Ticker::Suspend() { ++suspended_; }

void Ticker::Resume() {
  if (suspended_ == 0) return;
  if (--suspended_ == 0) SkipMissedTicks(clock_.Now());
}

void Ticker::SkipMissedTicks(double now) {
  while (next_ <= now) next_ += period_;
}

void Ticker::Service() {
  if (!armed_ || suspended_ > 0 || running_) return;
  double now = clock_.Now();
  if (now < next_) return;
  // One run however many ticks were missed.
  SkipMissedTicks(now);
  running_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  if (handler_) handler_();
}

double Ticker::NextDue() const {
  if (!armed_ || suspended_ > 0 || running_) return kNever;
  return next_;
}

}  // namespace velmaro
