#pragma once
// The one place where the program blocks.

#include <functional>

namespace velmaro {

class Keyboard;
class SerialLink;

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks until the deadline (monotonic seconds) passes, a key waits (when
  // keys is given) or a byte waits on the link (when link is given). Runs the
  // before-block hook first, so the terminal is up to date while we wait.
  virtual void Wait(double deadline, Keyboard* keys, SerialLink* link) = 0;
  void SetBeforeBlock(std::function<void()> hook) { beforeBlock_ = std::move(hook); }

 protected:
  void RunBeforeBlock() {
    if (beforeBlock_) beforeBlock_();
  }

 private:
  std::function<void()> beforeBlock_;
};

}  // namespace velmaro
