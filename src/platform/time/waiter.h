#pragma once
// The one place where the program blocks.

#include <functional>
#include <vector>

namespace velmaro {

class Keyboard;
class SerialLink;

// Descriptors that every wait watches besides the keyboard and the link (the
// network clients), and the work their readiness asks for: I/O only, reading
// what waits into buffers and writing what is queued, so that it is safe
// inside a command transaction.
class WaitSource {
 public:
  struct Watch {
    int descriptor;
    bool read;
    bool write;
  };
  // What the wait found of one watch: input (or the end of the connection,
  // or an error) to read, room to write.
  struct Ready {
    bool read;
    bool write;
  };
  virtual ~WaitSource() = default;
  virtual void Watches(std::vector<Watch>& watches) const = 0;
  // Called after every wait; never blocks. ready holds one entry for each
  // watch the last Watches gave, in its order, so that only the descriptors
  // that are ready are touched; nullptr when the wait did not poll (any of
  // them may be ready).
  virtual void Service(const std::vector<Ready>* ready) = 0;
};

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks until the deadline (monotonic seconds) passes, a key waits (when
  // keys is given) or a byte waits on the link (when link is given). Runs the
  // before-block hook first, so the terminal is up to date while we wait.
  virtual void Wait(double deadline, Keyboard* keys, SerialLink* link) = 0;
  void SetBeforeBlock(std::function<void()> hook) { beforeBlock_ = std::move(hook); }
  void AddSource(WaitSource* source) { sources_.push_back(source); }
  void RemoveSource(WaitSource* source) { std::erase(sources_, source); }

 protected:
  void RunBeforeBlock() {
    if (beforeBlock_) beforeBlock_();
  }
  const std::vector<WaitSource*>& Sources() const { return sources_; }
  void ServiceSources() {
    for (WaitSource* source : sources_) source->Service(nullptr);
  }

 private:
  std::function<void()> beforeBlock_;
  std::vector<WaitSource*> sources_;
};

}  // namespace velmaro
