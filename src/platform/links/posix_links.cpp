#include "platform/links/posix_links.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iterator>

#include "platform/files/descriptor.h"
#include "platform/process/emergency_receive.h"

namespace velmaro {

namespace {

// How long a send may wait for room in the output buffer before the link
// counts as failed.
constexpr int kSendRoomMilliseconds = 1000;
// The interface box signals with clear-to-send that it can take data; a send
// fails when it is not asserted within this time.
constexpr int kClearToSendMilliseconds = 3;
constexpr int kConnectMilliseconds = 3000;
// The most a transaction throws away before its command: more than a 4800
// bit/s line brings in eight seconds.
constexpr std::size_t kMostDiscarded = 4096;
// The radio's line: 4800 bit/s, 11 bits a byte.
constexpr double kLineByteSeconds = 11.0 / 4800;

using SteadyClock = std::chrono::steady_clock;

int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

double NowSeconds() { return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count(); }

std::string ErrnoText(int error) { return std::strerror(error); }

// A link over one descriptor: a terminal device (serial port or pty) or a
// connected TCP socket, always non-blocking.
class DescriptorLink : public SerialLink {
 public:
  enum class Kind { kTerminal, kSocket };

  DescriptorLink(int fd, Kind kind, bool modemLines, bool exclusive = false)
      : fd_(fd), kind_(kind), modemLines_(modemLines), exclusive_(exclusive) {}
  ~DescriptorLink() override {
    // No emergency bytes for a descriptor that may soon name another file.
    ForgetEmergencyReceive(fd_);
    // The exclusive mode stays with the device, not the descriptor: give it
    // back, so that the next opener (this program reconnecting) gets in.
    if (exclusive_) ::ioctl(fd_, TIOCNXCL);
    CloseDescriptor(fd_);
  }
  DescriptorLink(const DescriptorLink&) = delete;
  DescriptorLink& operator=(const DescriptorLink&) = delete;

  bool Send(std::string_view bytes) override;
  int ReadByte() override;
  bool DiscardInput() override;
  int Descriptor() const override { return fd_; }
  void ExpectReply(int bytes) override { expected_ = bytes; }
  double QuietUntil() const override { return quietUntil_; }
  bool ClearToSendLow() const override { return clearToSendLow_; }

 private:
  bool ClearToSend();
  // Whether the device hung up or reported an error, without waiting.
  bool HungUp() const;
  ssize_t WriteSome(const char* data, std::size_t size) const;
  void ForgetReply();
  // Follows the reply through the bytes of one read, now in buffer_.
  void NoteArrival(std::size_t count);

  int fd_;
  Kind kind_;
  bool modemLines_;
  bool exclusive_;
  bool clearToSendLow_ = false;
  // A device that reported an error or end of file stays failed.
  bool failed_ = false;
  std::array<unsigned char, 256> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;

  // The reply on its way in: the first byte of its command, the bytes still
  // to come (0 when not known or when it is complete), whether any arrived.
  unsigned char commandStart_ = 0;
  int expected_ = 0;
  bool replyStarted_ = false;
  // Until then the rest of the reply is still on the line.
  double quietUntil_ = 0;
  // Right after a send nothing can be there that the wait would not report.
  bool waitFirst_ = false;
  // Reads in a row that found nothing.
  int emptyReads_ = 0;
};

void DescriptorLink::ForgetReply() {
  expected_ = 0;
  replyStarted_ = false;
  quietUntil_ = 0;
  waitFirst_ = false;
  emptyReads_ = 0;
}

void DescriptorLink::NoteArrival(std::size_t count) {
  if (expected_ <= 0) return;
  const bool first = !replyStarted_;
  replyStarted_ = true;
  // A reply that does not start as its command does (an error reply such as
  // "?;") may end at any byte; so may one whose ";" is in.
  if ((first && buffer_[0] != commandStart_) || std::memchr(buffer_.data(), ';', count) != nullptr) {
    expected_ = 0;
    return;
  }
  expected_ -= static_cast<int>(count);
  // After the first bytes the rest comes at the line's pace: one sleep for
  // the time it takes, then one read, instead of a wake-up for each byte.
  if (first && expected_ > 0) quietUntil_ = NowSeconds() + expected_ * kLineByteSeconds;
}

bool DescriptorLink::ClearToSend() {
  clearToSendLow_ = false;
  if (!modemLines_) return true;
  for (int look = 0; look < 2; ++look) {
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
      failed_ = true;
      return false;
    }
    if ((lines & TIOCM_CTS) != 0) return true;
    if (look == 0) ::poll(nullptr, 0, kClearToSendMilliseconds);
  }
  clearToSendLow_ = true;
  return false;
}

ssize_t DescriptorLink::WriteSome(const char* data, std::size_t size) const {
  // A socket whose peer has gone must fail the send, not raise SIGPIPE.
  if (kind_ == Kind::kSocket) return ::send(fd_, data, size, MSG_NOSIGNAL);
  return ::write(fd_, data, size);
}

bool DescriptorLink::Send(std::string_view bytes) {
  ForgetReply();
  if (failed_ || !ClearToSend()) return false;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kSendRoomMilliseconds);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = WriteSome(bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{fd_, POLLOUT, 0};
      const int ready = ::poll(&room, 1, MillisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        failed_ = true;
        return false;
      }
      continue;
    }
    failed_ = true;
    return false;
  }
  if (!bytes.empty()) commandStart_ = static_cast<unsigned char>(bytes[0]);
  waitFirst_ = true;
  return true;
}

bool DescriptorLink::HungUp() const {
  pollfd state{fd_, POLLIN, 0};
  if (::poll(&state, 1, 0) <= 0) return false;
  return (state.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (state.revents & POLLIN) == 0;
}

int DescriptorLink::ReadByte() {
  if (begin_ < end_) return buffer_[begin_++];
  if (failed_) return kLinkError;
  // No read that can only find nothing: the reply's first byte comes after
  // a wait, and its rest once the line has had the time to bring it.
  if (waitFirst_) {
    waitFirst_ = false;
    return kNoByte;
  }
  if (quietUntil_ != 0) {
    if (NowSeconds() < quietUntil_) return kNoByte;
    quietUntil_ = 0;
  }
  begin_ = end_ = 0;
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    emptyReads_ = 0;
    end_ = static_cast<std::size_t>(n);
    NoteArrival(end_);
    return buffer_[begin_++];
  }
  // The wait reports a hang-up as input: a second read in a row that finds
  // nothing asks whether that is what woke it.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && (++emptyReads_ < 2 || !HungUp())) {
    return kNoByte;
  }
  // End of file (a closed bridge, a hung-up device) or an error (EIO when a
  // USB adapter is pulled or the other side of a pty is closed).
  failed_ = true;
  return kLinkError;
}

bool DescriptorLink::DiscardInput() {
  begin_ = end_ = 0;
  ForgetReply();
  if (failed_) return false;
  // A terminal drops its input at once; a device that has gone away shows at
  // the send that follows (or refuses the flush).
  if (kind_ == Kind::kTerminal && ::tcflush(fd_, TCIFLUSH) == 0) return true;
  // Reading what is left also finds a device that has gone away. A peer that
  // never stops sending (a bridge gone wrong) must not hold the program
  // here: past kMostDiscarded bytes the rest waits for the next transaction.
  for (std::size_t discarded = 0; discarded < kMostDiscarded;) {
    const int byte = ReadByte();
    if (byte == kLinkError) return false;
    if (byte == kNoByte) return true;
    discarded += 1 + end_ - begin_;
    begin_ = end_ = 0;
  }
  return true;
}

// 4800 bit/s, 8 data bits, no parity, 2 stop bits, raw, RTS/CTS; a read
// without data returns at once (the descriptor is non-blocking) and a read
// of 0 bytes means the device hung up.
termios SerialSettings(const termios& current, bool rtsCts) {
  termios settings = current;
  ::cfmakeraw(&settings);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  settings.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
  if (rtsCts) settings.c_cflag |= CRTSCTS;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, B4800);
  ::cfsetospeed(&settings, B4800);
  return settings;
}

// What a pty needs of the settings: raw bytes and the read rule.
termios PtySettings(const termios& current) {
  termios settings = current;
  ::cfmakeraw(&settings);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

std::string OpenErrorText(int error) {
  std::string text = ErrnoText(error);
  if (error == EACCES) text += " (is the user in the group that owns the device, such as dialout?)";
  if (error == EBUSY) text = "another program holds the device (" + text + "): end it first";
  return text;
}

// Takes the device for this program alone: TIOCEXCL keeps other programs'
// opens out (not root's), the lock tells another VELMARO or any program that
// locks the device. False and a message when another program has it.
bool HoldExclusively(int fd, bool& exclusive, std::string& error) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    error = "another program holds the device (it is locked): end it first";
    return false;
  }
  // Devices that do not know the request are used without it.
  exclusive = ::ioctl(fd, TIOCEXCL) == 0;
  return true;
}

// Connects a non-blocking socket within the connect time; the descriptor on
// success, -1 and a message otherwise.
int ConnectSocket(const addrinfo& address, std::string& error) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) {
    error = ErrnoText(errno);
    return -1;
  }
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    error = ErrnoText(errno);
    CloseDescriptor(fd);
    return -1;
  }
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kConnectMilliseconds);
  for (;;) {
    pollfd done{fd, POLLOUT, 0};
    const int ready = ::poll(&done, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error = ready == 0 ? "no connection within " + std::to_string(kConnectMilliseconds / 1000) + " seconds"
                         : ErrnoText(errno);
      CloseDescriptor(fd);
      return -1;
    }
    break;
  }
  int result = 0;
  socklen_t size = sizeof result;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
  if (result != 0) {
    error = ErrnoText(result);
    CloseDescriptor(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool SplitHostAndPort(const std::string& address, std::string& host, std::string& port) {
  std::size_t colon = 0;
  if (!address.empty() && address[0] == '[') {
    const std::size_t close = address.find(']');
    if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':') {
      return false;
    }
    host = address.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    host = address.substr(0, colon);
  }
  port = address.substr(colon + 1);
  return !host.empty() && !port.empty();
}

bool IsHostAndPort(const std::string& device) {
  if (device.empty() || device[0] == '/' || device[0] == '.') return false;
  if (device.starts_with("tcp:") || device.starts_with("sim:")) return false;
  std::string host;
  std::string port;
  if (!SplitHostAndPort(device, host, port)) return false;
  return port.find_first_not_of("0123456789") == std::string::npos;
}

bool IsCharacterDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

std::unique_ptr<SerialLink> OpenTerminalDevice(const std::string& path, std::string& error,
                                               const LinkOptions& options) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = OpenErrorText(errno);
    return nullptr;
  }
  termios current{};
  if (::tcgetattr(fd, &current) != 0) {
    error = "not a serial device";
    CloseDescriptor(fd);
    return nullptr;
  }
  bool exclusive = false;
  if (!HoldExclusively(fd, exclusive, error)) {
    CloseDescriptor(fd);
    return nullptr;
  }
  termios settings = SerialSettings(current, options.rtsCts);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    // A pty may refuse line settings it has no use for.
    settings = PtySettings(current);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
      error = "cannot set the line: " + ErrnoText(errno);
      if (exclusive) ::ioctl(fd, TIOCNXCL);
      CloseDescriptor(fd);
      return nullptr;
    }
  }
  // Serial ports have modem lines; ptys have none, so nothing to watch.
  // Without flow control clear-to-send is not waited for.
  int lines = 0;
  const bool modemLines = options.rtsCts && ::ioctl(fd, TIOCMGET, &lines) == 0;
  ::tcflush(fd, TCIOFLUSH);
  return std::make_unique<DescriptorLink>(fd, DescriptorLink::Kind::kTerminal, modemLines, exclusive);
}

std::unique_ptr<SerialLink> OpenTcpBridge(const std::string& host, const std::string& port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  const int lookup = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses);
  if (lookup != 0) {
    error = ::gai_strerror(lookup);
    return nullptr;
  }
  int fd = -1;
  for (const addrinfo* address = addresses; address != nullptr && fd < 0; address = address->ai_next) {
    fd = ConnectSocket(*address, error);
  }
  ::freeaddrinfo(addresses);
  if (fd < 0) return nullptr;
  // Commands are a few bytes each and the reply is awaited at once.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<DescriptorLink>(fd, DescriptorLink::Kind::kSocket, false);
}

}  // namespace velmaro
