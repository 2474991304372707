#include "platform/emergency_receive.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/posix_links.h"
#include "radio/send_command.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::TestRig;

// The master side of a pty; the program's link opens the slave.
class PtyPair {
 public:
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) path_ = ::ptsname(master_);
  }
  ~PtyPair() {
    if (master_ >= 0) ::close(master_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  int master() const { return master_; }
  const std::string& path() const { return path_; }

  // Everything waiting on the master side now.
  std::string Take() const {
    std::string bytes;
    char buffer[256];
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, 50) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::string path_;
};

class EmergencyReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.path().empty());
    std::string error;
    session.link.channel = OpenTerminalDevice(pty.path(), error);
    ASSERT_NE(session.link.channel, nullptr) << error;
    session.rig.modelIndex = 1;
  }
  void TearDown() override { ClearEmergencyReceive(); }

  PtyPair pty;
  TestRig rig;
  Session& session = *rig.session;
};

// Every "TX" that goes out arms the receive command on the open link, every
// "RX" disarms it, whoever sends them; a command that does not go out does
// neither, and a link that closes takes its bytes with it.
TEST_F(EmergencyReceiveTest, FollowsTheTransmitterOnTheWire) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    int failuresBefore;  // 10 and more: commands are not sent
    bool closeTheLink;
    bool armed;
  };
  const Case cases[] = {
      {"TX arms", {"TX"}, 0, false, true},
      {"RX disarms", {"TX", "RX"}, 0, false, false},
      {"other commands leave it armed", {"TX", "FA00014195000", "LK1", "SP0", "RC"}, 0, false, true},
      {"nothing before a TX", {"FA00014195000", "RX"}, 0, false, false},
      {"a TX that does not go out", {"TX"}, 12, false, false},
      {"a closed link", {"TX"}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.link.transmitterKeyed = false;
    ClearEmergencyReceive();
    if (!session.link.channel) SetUp();
    for (const std::string& command : c.commands) {
      // A command that expects no reply counts as good: the count is set again.
      session.link.failureCount = static_cast<std::int16_t>(c.failuresBefore);
      SendCommand(session, command);
    }
    const int fd = session.link.channel->Descriptor();
    if (c.closeTheLink) session.link.channel.reset();
    pty.Take();
    EXPECT_EQ(EmergencyReceiveDescriptor(), c.armed ? fd : -1);
    EXPECT_EQ(SendEmergencyReceive(), c.armed);
    EXPECT_EQ(pty.Take(), c.armed ? "RX;" : "");
    EXPECT_FALSE(SendEmergencyReceive()) << "once only";
  }
}

// A line that takes nothing (flow control holding it, a pty nobody reads)
// holds the program's end no longer than the bounded wait.
TEST_F(EmergencyReceiveTest, AStuckLineCostsTheBoundedWaitOnly) {
  const int fd = session.link.channel->Descriptor();
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {}
  while (::write(fd, "x", 1) > 0) {}
  ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  SetEmergencyReceive(fd, "RX;");
  const auto start = std::chrono::steady_clock::now();
  // Whether the bytes find room as the pty moves its buffers is the kernel's
  // affair; the wait is ours.
  SendEmergencyReceive();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, kEmergencyWaitSeconds + 0.15);
}

}  // namespace
}  // namespace velmaro
