#include "platform/links/posix_links.h"
#include "platform/links/link_opener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <time.h>

namespace velmaro {
namespace {

// Waits (up to a second) until the link's descriptor has something to say.
void AwaitInput(const SerialLink& link) {
  pollfd ready{link.Descriptor(), POLLIN, 0};
  ::poll(&ready, 1, 1000);
}

// Reads count bytes from the link, waiting for each.
std::string ReadBytes(SerialLink& link, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const int byte = link.ReadByte();
    if (byte == SerialLink::kLinkError) break;
    if (byte == SerialLink::kNoByte) {
      AwaitInput(link);
      continue;
    }
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

std::string ReadFrom(int fd, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) break;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void WriteTo(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The master side of a pty; the slave's path is what the program opens.
class PtyPair {
 public:
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) path_ = ::ptsname(master_);
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  const std::string& path() const { return path_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string path_;
};

TEST(PosixLinks, APtyCarriesRawBytesBothWays) {
  PtyPair pty;
  ASSERT_FALSE(pty.path().empty());
  PosixLinkOpener opener;
  std::string error;
  auto link = opener.Open(pty.path(), error);
  ASSERT_NE(link, nullptr) << error;

  termios settings{};
  ASSERT_EQ(::tcgetattr(link->Descriptor(), &settings), 0);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(settings.c_cflag & PARENB, 0u);
  EXPECT_NE(settings.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B4800));

  EXPECT_TRUE(link->Send("FA00014195000;\r\x13"));
  EXPECT_EQ(ReadFrom(pty.master(), 16), "FA00014195000;\r\x13");

  EXPECT_EQ(link->ReadByte(), SerialLink::kNoByte);
  WriteTo(pty.master(), std::string("ID005;\n\x11\xff", 9));
  EXPECT_EQ(ReadBytes(*link, 9), std::string("ID005;\n\x11\xff", 9));
  EXPECT_EQ(link->ReadByte(), SerialLink::kNoByte);
}

TEST(PosixLinks, DiscardInputDropsWhatWaits) {
  PtyPair pty;
  std::string error;
  auto link = OpenTerminalDevice(pty.path(), error);
  ASSERT_NE(link, nullptr) << error;
  WriteTo(pty.master(), "LK1;IF");
  AwaitInput(*link);
  EXPECT_EQ(link->ReadByte(), 'L');  // the rest waits in the link's buffer
  EXPECT_TRUE(link->DiscardInput());
  EXPECT_EQ(link->ReadByte(), SerialLink::kNoByte);
  WriteTo(pty.master(), "ID");
  EXPECT_EQ(ReadBytes(*link, 2), "ID");
}

double Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// After the first bytes of a reply, the link sleeps for the line time of the
// rest and then takes it in one read; a reply that is complete, or that
// starts otherwise than its command (an error reply), is not waited for.
TEST(PosixLinks, TheRestOfAReplyIsTakenInOneReadAfterItsLineTime) {
  constexpr double kByte = 11.0 / 4800;
  struct Case {
    const char* name;
    std::string first;  // what has arrived when the link first reads
    double quiet;  // the line time of the bytes still to come, 0: none
  };
  const Case cases[] = {
      {"the first byte of 14", "F", 13 * kByte},
      {"five of 14", "FA000", 9 * kByte},
      {"complete", "FA00014195000;", 0},
      {"an error reply", "?", 0},
      {"ended early", "F;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    std::string error;
    std::unique_ptr<SerialLink> link = OpenTerminalDevice(pty.path(), error);
    ASSERT_NE(link, nullptr) << error;
    ASSERT_TRUE(link->Send("FA;"));
    link->ExpectReply(14);
    EXPECT_EQ(ReadFrom(pty.master(), 3), "FA;");
    // Right after the send the wait comes first: nothing can be there yet.
    EXPECT_EQ(link->ReadByte(), SerialLink::kNoByte);
    EXPECT_EQ(link->QuietUntil(), 0);

    WriteTo(pty.master(), c.first);
    AwaitInput(*link);
    const double before = Now();
    EXPECT_EQ(ReadBytes(*link, c.first.size()), c.first);
    if (c.quiet == 0) {
      EXPECT_EQ(link->QuietUntil(), 0);
      continue;
    }
    EXPECT_NEAR(link->QuietUntil() - before, c.quiet, 0.003);
    // Until then the link does not ask the device; then one read takes the rest.
    const std::string rest = std::string("FA00014195000;").substr(c.first.size());
    WriteTo(pty.master(), rest);
    EXPECT_EQ(link->ReadByte(), SerialLink::kNoByte);
    while (Now() < link->QuietUntil()) ::usleep(1000);
    for (char expected : rest) EXPECT_EQ(link->ReadByte(), static_cast<unsigned char>(expected));
    EXPECT_EQ(link->QuietUntil(), 0);
  }
}

TEST(PosixLinks, APtyWhoseOtherSideClosesIsALinkError) {
  PtyPair pty;
  std::string error;
  auto link = OpenTerminalDevice(pty.path(), error);
  ASSERT_NE(link, nullptr) << error;
  pty.CloseMaster();
  EXPECT_EQ(link->ReadByte(), SerialLink::kLinkError);
  EXPECT_EQ(link->ReadByte(), SerialLink::kLinkError) << "a failed device stays failed";
  EXPECT_FALSE(link->DiscardInput());
  EXPECT_FALSE(link->Send("IF;"));
}

TEST(PosixLinks, DevicesThatCannotBeOpenedSayWhy) {
  PosixLinkOpener opener;
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/velmaro-no-such-device", "No such file or directory"},
      {"/dev/null", "not a serial device"},
      {"tcp:", "tcp:HOST:PORT"},
      {"tcp:localhost", "tcp:HOST:PORT"},
      {"tcp:[::1]", "tcp:HOST:PORT"},
      {"tcp::4001", "tcp:HOST:PORT"},
      {"sim:x", "sim:MODEL"},
      {"sim:0", "sim:MODEL"},
  };
  for (const auto& [device, reason] : cases) {
    std::string error;
    EXPECT_EQ(opener.Open(device, error), nullptr) << device;
    EXPECT_NE(error.find(reason), std::string::npos) << device << ": " << error;
  }
}

// A listening socket on the loopback interface, on a free port.
class Bridge {
 public:
  Bridge() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = std::to_string(ntohs(address.sin_port));
  }
  ~Bridge() {
    CloseListener();
    CloseConnection();
  }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  const std::string& port() const { return port_; }
  int Accept() { return connection_ = ::accept(listener_, nullptr, nullptr); }
  void CloseListener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }
  void CloseConnection() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
  }

 private:
  int listener_ = -1;
  int connection_ = -1;
  std::string port_;
};

TEST(PosixLinks, ATcpBridgeCarriesBytesAndItsCloseIsALinkError) {
  Bridge bridge;
  PosixLinkOpener opener;
  std::string error;
  auto link = opener.Open("tcp:127.0.0.1:" + bridge.port(), error);
  ASSERT_NE(link, nullptr) << error;
  const int peer = bridge.Accept();
  ASSERT_GE(peer, 0);

  EXPECT_TRUE(link->Send("IF;"));
  EXPECT_EQ(ReadFrom(peer, 3), "IF;");
  WriteTo(peer, "FA00014195000;");
  EXPECT_EQ(ReadBytes(*link, 14), "FA00014195000;");
  EXPECT_EQ(link->ReadByte(), SerialLink::kNoByte);

  bridge.CloseConnection();
  AwaitInput(*link);
  EXPECT_EQ(link->ReadByte(), SerialLink::kLinkError);
  EXPECT_FALSE(link->DiscardInput());
}

// Hamlib's programs write a network radio as HOST:PORT.
TEST(PosixLinks, HostAndPortAloneIsATcpBridge) {
  Bridge bridge;
  PosixLinkOpener opener;
  std::string error;
  auto link = opener.Open("127.0.0.1:" + bridge.port(), error);
  ASSERT_NE(link, nullptr) << error;
  const int peer = bridge.Accept();
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(link->Send("ID;"));
  EXPECT_EQ(ReadFrom(peer, 3), "ID;");

  const std::pair<const char*, bool> cases[] = {
      {"shack:4001", true},      {"[::1]:4532", true},   {"192.168.1.9:7000", true},
      {"tcp:shack:4001", false}, {"sim:5", false},       {"/dev/ttyUSB0", false},
      {"./pty:1", false},        {"COM2:", false},       {":4001", false},
      {"shack:port", false},     {"ttyUSB0", false},     {"", false},
  };
  for (const auto& [device, hostAndPort] : cases) EXPECT_EQ(IsHostAndPort(device), hostAndPort) << device;
}

// A bare word on the command line is a device only where /dev has one of
// its name: a pty or a serial device, not a file, a directory or nothing.
TEST(PosixLinks, OnlyACharacterDeviceCountsAsADevice) {
  PtyPair pty;
  ASSERT_FALSE(pty.path().empty());
  const std::pair<std::string, bool> cases[] = {
      {pty.path(), true},     {"/dev/null", true},        {"/dev/pts", false},
      {"/etc/passwd", false}, {"/dev/ttyNOWHERE", false}, {"", false},
  };
  for (const auto& [path, device] : cases) EXPECT_EQ(IsCharacterDevice(path), device) << path;
}

// While the program holds a serial device, a second opener is turned away
// with a message that says so; once it lets go, the device opens again.
TEST(PosixLinks, ADeviceIsHeldExclusivelyWhileOpen) {
  PtyPair pty;
  std::string error;
  auto first = OpenTerminalDevice(pty.path(), error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(OpenTerminalDevice(pty.path(), error), nullptr);
  EXPECT_NE(error.find("another program holds the device"), std::string::npos) << error;
  first.reset();
  auto again = OpenTerminalDevice(pty.path(), error);
  EXPECT_NE(again, nullptr) << error;
}

// Without flow control the line is set up without RTS/CTS.
TEST(PosixLinks, FlowNoneLeavesRtsCtsOff) {
  PtyPair pty;
  std::string error;
  LinkOptions options;
  options.rtsCts = false;
  auto link = OpenTerminalDevice(pty.path(), error, options);
  ASSERT_NE(link, nullptr) << error;
  termios settings{};
  ASSERT_EQ(::tcgetattr(link->Descriptor(), &settings), 0);
  EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
  EXPECT_TRUE(link->Send("IF;"));
  EXPECT_FALSE(link->ClearToSendLow());
}

TEST(PosixLinks, SendingToAClosedBridgeFailsWithoutASignal) {
  Bridge bridge;
  std::string error;
  auto link = OpenTcpBridge("127.0.0.1", bridge.port(), error);
  ASSERT_NE(link, nullptr) << error;
  ASSERT_GE(bridge.Accept(), 0);
  bridge.CloseConnection();
  // The first send may still be taken; the peer's reset fails a later one.
  bool failed = false;
  for (int attempt = 0; attempt < 50 && !failed; ++attempt) {
    failed = !link->Send("IF;");
    if (!failed) ::usleep(10000);
  }
  EXPECT_TRUE(failed);
}

TEST(PosixLinks, ARefusedConnectionSaysWhy) {
  std::string port;
  {
    Bridge closed;
    port = closed.port();
  }
  PosixLinkOpener opener;
  std::string error;
  EXPECT_EQ(opener.Open("tcp:127.0.0.1:" + port, error), nullptr);
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmaro
