#include "platform/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/process/terminal_signals.h"

namespace velmaro {

namespace {

// Holds the terminal's signals off for a scope.
class TerminalSignalsHeld {
 public:
  TerminalSignalsHeld() { sigprocmask(SIG_BLOCK, &terminal_signals::WaitSignals(), &before_); }
  ~TerminalSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  TerminalSignalsHeld(const TerminalSignalsHeld&) = delete;
  TerminalSignalsHeld& operator=(const TerminalSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// A terminal that reports room takes at least this much without blocking
// (the tty layer wakes writers at 256 bytes of room; a pipe at 4096).
constexpr std::size_t kChunk = 256;

enum class Room { kNone, kSome, kGone };

// A terminal that has gone reports a hang-up or an error, and would do so
// at once on every wait.
Room RoomFor(int fd, int milliseconds) {
  pollfd entry{fd, POLLOUT, 0};
  if (poll(&entry, 1, milliseconds) <= 0) return Room::kNone;
  if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Room::kGone;
  return (entry.revents & POLLOUT) != 0 ? Room::kSome : Room::kNone;
}

}  // namespace

TerminalOutput::TerminalOutput(int fd) : fd_(fd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  pipeRead_ = ends[0];
  fcntl(pipeRead_, F_SETFL, fcntl(pipeRead_, F_GETFL) | O_NONBLOCK);
  stream_ = fdopen(ends[1], "w");
  if (stream_ == nullptr) ::close(ends[1]);
}

TerminalOutput::~TerminalOutput() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (pipeRead_ >= 0) ::close(pipeRead_);
}

// What curses has written into the pipe joins the backlog. One drawing of
// the screen is far less than the pipe holds, and none is made while the
// backlog is long, so curses never waits on the pipe.
void TerminalOutput::TakePipe() {
  if (pipeRead_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipeRead_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    if (pending_.size() + static_cast<std::size_t>(got) > kMaxBacklog) {
      pending_.clear();
      lost_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    // Curses writes on this thread only: a read that did not fill the
    // buffer emptied the pipe, and one more would only say so.
    if (static_cast<std::size_t>(got) < sizeof buffer) return;
  }
}

void TerminalOutput::Write(std::string_view bytes) {
  TakePipe();
  if (pending_.size() + bytes.size() > kMaxBacklog) {
    pending_.clear();
    lost_ = true;
    return;
  }
  pending_ += bytes;
  Flush();
}

void TerminalOutput::FlushStream() {
  if (stream_ != nullptr) std::fflush(stream_);
  TakePipe();
  Flush();
}

void TerminalOutput::Flush() {
  if (gone_) {
    pending_.clear();
    return;
  }
  if (pending_.empty()) return;
  // A stop (Ctrl+Z) puts the shell's screen back from its handler: held off
  // while the screen is written, it never cuts a control sequence in two.
  const TerminalSignalsHeld held;
  std::size_t done = 0;
  while (done < pending_.size()) {
    const Room room = RoomFor(fd_, 0);
    if (room == Room::kGone) {
      Gone();
      return;
    }
    if (room == Room::kNone) break;
    const std::size_t size = std::min(kChunk, pending_.size() - done);
    const ssize_t written = ::write(fd_, pending_.data() + done, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Gone();
      return;
    }
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  pending_.erase(0, done);
}

// Nothing more can reach the terminal: the backlog goes, the descriptor is
// no longer watched (it would wake every wait at once), and the program ends
// at its next wait as on a hang-up.
void TerminalOutput::Gone() {
  gone_ = true;
  pending_.clear();
  terminal_signals::NoteTerminalLost();
}

void TerminalOutput::Drain(double seconds) {
  if (stream_ != nullptr) std::fflush(stream_);
  TakePipe();
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pending_.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || RoomFor(fd_, static_cast<int>(left.count())) == Room::kNone) return;
    Flush();
    TakePipe();
  }
}

bool TerminalOutput::TakeLost() {
  const bool lost = lost_;
  lost_ = false;
  return lost;
}

void TerminalOutput::Watches(std::vector<Watch>& watches) const {
  if (!pending_.empty()) watches.push_back({fd_, false, true});
}

}  // namespace velmaro
