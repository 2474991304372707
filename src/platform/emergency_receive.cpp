#include "platform/emergency_receive.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/signal_mask.h"

namespace velmaro {

namespace {

constexpr int kOutputPollMilliseconds = 5;

// Read by signal handlers: the descriptor is written last when arming and
// first when disarming, and every change runs with the signals blocked.
struct Armed {
  std::array<char, 32> bytes{};
  std::size_t length = 0;
  long answerMilliseconds = 0;
};
Armed armed;
volatile sig_atomic_t armedFd = -1;

long MillisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// A socket whose peer has gone must not raise SIGPIPE; other descriptors
// take write().
ssize_t WriteSome(int fd, const char* data, std::size_t size) {
  const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0 || errno != ENOTSOCK) return sent;
  return write(fd, data, size);
}

// The server has carried the bytes out once it has answered them and closed
// the connection that ended after them.
void AwaitAnswer(int fd, long budget) {
  shutdown(fd, SHUT_WR);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  char answer[256];
  for (;;) {
    const long left = budget - MillisecondsSince(start);
    if (left <= 0) return;
    pollfd ready{fd, POLLIN, 0};
    const int woken = poll(&ready, 1, static_cast<int>(left));
    if (woken < 0 && errno == EINTR) continue;
    if (woken <= 0) return;
    const ssize_t n = read(fd, answer, sizeof answer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return;
  }
}

}  // namespace

void SetEmergencyReceive(int fd, std::string_view bytes) { SetEmergencyReceive(fd, bytes, 0); }

void SetEmergencyReceive(int fd, std::string_view bytes, double answerSeconds) {
  WithSignalsBlocked([&] {
    armedFd = -1;
    armed.answerMilliseconds = static_cast<long>(answerSeconds * 1000);
    armed.length = std::min(bytes.size(), armed.bytes.size());
    std::memcpy(armed.bytes.data(), bytes.data(), armed.length);
    armedFd = fd;
  });
}

void ClearEmergencyReceive() {
  WithSignalsBlocked([] { armedFd = -1; });
}

void ForgetEmergencyReceive(int fd) {
  WithSignalsBlocked([fd] {
    if (armedFd == fd) armedFd = -1;
  });
}

int EmergencyReceiveDescriptor() { return armedFd; }

bool SendEmergencyReceive() {
  const int fd = armedFd;
  if (fd < 0) return false;
  armedFd = -1;
  const int savedErrno = errno;
  const long budget = static_cast<long>(kEmergencyWaitSeconds * 1000);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::size_t done = 0;
  while (done < armed.length) {
    const ssize_t n = WriteSome(fd, armed.bytes.data() + done, armed.length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    const long left = budget - MillisecondsSince(start);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && left > 0) {
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, static_cast<int>(left));
      continue;
    }
    break;
  }
  // The program ends next: give the bytes the rest of the wait to leave the
  // output queue (three bytes take about 7 ms at 4800 bit/s).
  int queued = 0;
  while (done == armed.length && ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && MillisecondsSince(start) < budget) {
    poll(nullptr, 0, kOutputPollMilliseconds);
  }
  if (done == armed.length && armed.answerMilliseconds > 0) AwaitAnswer(fd, armed.answerMilliseconds);
  errno = savedErrno;
  return done == armed.length;
}

}  // namespace velmaro
