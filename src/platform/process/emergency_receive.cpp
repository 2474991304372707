#include "platform/process/emergency_receive.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/process/signal_mask.h"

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

// The trace that records the bytes, read by signal handlers as the bytes are.
struct Trace {
  std::array<char, 4 * 32 + 8> sent{};  // " > " and the bytes as the trace writes them
  std::size_t sentLength = 0;
  long long startMilliseconds = 0;
};
Trace trace;
volatile sig_atomic_t traceFd = -1;

// A line of text built without the library (async-signal-safe).
class LineText {
 public:
  void Add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && length_ < bytes_.size(); ++i) bytes_[length_++] = text[i];
  }
  void Add(const char* text) { Add(text, std::strlen(text)); }
  void AddNumber(unsigned long long value) {
    char digits[24];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) Add(&digits[--n], 1);
  }
  // Seconds to the millisecond, as the trace's other lines have them.
  void AddSeconds(long long milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    AddNumber(static_cast<unsigned long long>(milliseconds / 1000));
    const long long rest = milliseconds % 1000;
    const char fraction[] = {'.', static_cast<char>('0' + rest / 100), static_cast<char>('0' + rest / 10 % 10),
                             static_cast<char>('0' + rest % 10)};
    Add(fraction, sizeof fraction);
  }
  const char* Data() const { return bytes_.data(); }
  std::size_t Length() const { return length_; }

 private:
  std::array<char, 256> bytes_{};
  std::size_t length_ = 0;
};

long long MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The trace's line for the bytes: what went, or how many of them did.
void TraceEmergencyReceive(std::size_t done) {
  const int fd = traceFd;
  if (fd < 0) return;
  LineText line;
  line.AddSeconds(MonotonicMilliseconds() - trace.startMilliseconds);
  if (done == armed.length) {
    line.Add(trace.sent.data(), trace.sentLength);
  } else {
    line.Add(" ! the receive command at the end did not go out whole: ");
    line.AddNumber(done);
    line.Add(" of ");
    line.AddNumber(armed.length);
    line.Add(" bytes");
  }
  line.Add("\n");
  std::size_t written = 0;
  while (written < line.Length()) {
    const ssize_t n = write(fd, line.Data() + written, line.Length() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// The bytes as the trace writes what is sent: printable ones as they are, a
// backslash doubled, others as \xHH.
void PrepareTraceText() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t n = 0;
  for (const char* c = " > "; *c != 0; ++c) trace.sent[n++] = *c;
  for (std::size_t i = 0; i < armed.length; ++i) {
    const auto code = static_cast<unsigned char>(armed.bytes[i]);
    if (code == '\\') {
      trace.sent[n++] = '\\';
      trace.sent[n++] = '\\';
    } else if (code >= 0x20 && code < 0x7f) {
      trace.sent[n++] = static_cast<char>(code);
    } else {
      trace.sent[n++] = '\\';
      trace.sent[n++] = 'x';
      trace.sent[n++] = kHex[code >> 4];
      trace.sent[n++] = kHex[code & 0xF];
    }
  }
  trace.sentLength = n;
}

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
    PrepareTraceText();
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
  TraceEmergencyReceive(done);
  if (done == armed.length && armed.answerMilliseconds > 0) AwaitAnswer(fd, armed.answerMilliseconds);
  errno = savedErrno;
  return done == armed.length;
}

void SetEmergencyTrace(int fd, double startSeconds) {
  WithSignalsBlocked([&] {
    traceFd = -1;
    trace.startMilliseconds = static_cast<long long>(std::llround(startSeconds * 1000));
    traceFd = fd;
  });
}

}  // namespace velmaro
