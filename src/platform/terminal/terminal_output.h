#pragma once
// The terminal's output without blocking: what the terminal does not take at
// once waits in a bounded buffer and goes out as it drains, so that a
// terminal that stops reading (a stalled SSH session) stalls neither the
// radio nor the network clients. The waiter watches the descriptor while
// bytes wait. A terminal that has gone (a hang-up or an error on writing) is
// noted as lost: the program ends at its next wait as on SIGHUP.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/time/waiter.h"

namespace velmaro {

class TerminalOutput : public WaitSource {
 public:
  // Past this backlog the renderer skips drawing: the screen lags.
  static constexpr std::size_t kLagBacklog = 16 * 1024;
  // Past this the backlog is dropped and the screen drawn anew once it drains.
  static constexpr std::size_t kMaxBacklog = 256 * 1024;

  explicit TerminalOutput(int fd);
  ~TerminalOutput() override;
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // A stdio stream that writes here (for curses): the write end of a pipe
  // that Flush empties, as curses writes its buffer to a descriptor itself.
  std::FILE* Stream() const { return stream_; }
  void Write(std::string_view bytes);
  // Writes what the terminal takes now of the backlog.
  void Flush();
  // Takes what curses wrote into the stream, then writes as Flush does.
  void FlushStream();
  // Waits up to seconds for the backlog to go (at the end of the program).
  void Drain(double seconds);
  std::size_t Backlog() const { return pending_.size(); }
  // True once after output was dropped: the terminal no longer shows what
  // the renderer thinks it shows.
  bool TakeLost();

  void Watches(std::vector<Watch>& watches) const override;
  void Service(const std::vector<Ready>* /*ready*/) override {
    if (!pending_.empty()) Flush();
  }

 private:
  void TakePipe();
  void Gone();

  int fd_;
  int pipeRead_ = -1;
  std::FILE* stream_ = nullptr;
  std::string pending_;
  bool lost_ = false;
  bool gone_ = false;  // the terminal takes nothing ever again
};

}  // namespace velmaro
