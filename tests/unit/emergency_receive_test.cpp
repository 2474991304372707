#include "platform/process/emergency_receive.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/links/posix_links.h"
#include "platform/links/wire_trace.h"
#include "platform/process/terminal_signals.h"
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

// A signal that comes while the program is not waiting (drawing, computing)
// gets the second to reach a wait; when that runs out, or a second signal
// comes first, the handler ends the program itself. Either way the armed
// receive command goes out first and the wire trace records it. Each case
// runs in a child process, since the handler ends its process.
TEST(EndingSignals, TheHandlerSendsTheReceiveCommandWhenTheProgramHangs) {
  struct Case {
    const char* name;
    std::vector<int> signals;  // raised one after the other, not waiting
    int status;                // the child's exit status
  };
  const std::vector<Case> cases = {
      {"a second signal", {SIGTERM, SIGINT}, 128 + SIGINT},
      {"the same signal twice", {SIGHUP, SIGHUP}, 128 + SIGHUP},
      {"one signal, then the grace second runs out", {SIGTERM}, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    test::TempDirectory directory;
    const std::string tracePath = directory.path() + "/wire.trace";
    int line[2];
    ASSERT_EQ(pipe2(line, O_NONBLOCK), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      std::unique_ptr<WireTrace> trace = WireTrace::Create(tracePath, error);
      termios none{};
      terminal_signals::Install(-1, -1, none);
      SetEmergencyReceive(line[1], "RX;");
      for (int signal : c.signals) raise(signal);
      // Busy, never waiting, for longer than the grace second.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < until) {}
      _exit(99);
    }
    close(line[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    char bytes[16];
    const ssize_t n = read(line[0], bytes, sizeof bytes);
    close(line[0]);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "RX;") << c.name;
    const std::string traced = directory.Read("wire.trace");
    const std::size_t at = traced.rfind(" > ");
    ASSERT_NE(at, std::string::npos) << c.name << ": " << traced;
    EXPECT_EQ(traced.substr(at), " > RX;\n") << c.name;
    // Stamped as the trace's other lines are: seconds to the millisecond.
    const std::string stamp = traced.substr(0, at);
    EXPECT_EQ(stamp.size() - stamp.find('.'), 4U) << c.name << ": " << stamp;
  }
}

// What the radio takes is what the trace shows, unprintable bytes escaped;
// a line that takes none of them says so instead.
TEST(EndingSignals, TheTraceLineOfTheReceiveCommand) {
  test::TempDirectory directory;
  std::string error;
  {
    std::unique_ptr<WireTrace> trace = WireTrace::Create(directory.path() + "/wire.trace", error);
    ASSERT_NE(trace, nullptr) << error;
    int line[2];
    ASSERT_EQ(pipe2(line, O_NONBLOCK), 0);
    SetEmergencyReceive(line[1], std::string("RX;\r\\", 5));
    EXPECT_TRUE(SendEmergencyReceive());
    close(line[0]);
    // The radio's side is gone: nothing goes.
    SetEmergencyReceive(line[1], "RX;");
    signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(SendEmergencyReceive());
    signal(SIGPIPE, SIG_DFL);
    close(line[1]);
  }
  // A trace that has closed records nothing more.
  int line[2];
  ASSERT_EQ(pipe2(line, O_NONBLOCK), 0);
  SetEmergencyReceive(line[1], "RX;");
  EXPECT_TRUE(SendEmergencyReceive());
  close(line[0]);
  close(line[1]);

  const std::string traced = directory.Read("wire.trace");
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < traced.size();) {
    const std::size_t end = traced.find('\n', from);
    const std::string whole = traced.substr(from, end - from);
    lines.push_back(whole.substr(whole.find(' ') + 1));
    from = end == std::string::npos ? traced.size() : end + 1;
  }
  const std::vector<std::string> expected = {"> RX;\\x0D\\\\",
                                             "! the receive command at the end did not go out whole: 0 of 3 bytes"};
  EXPECT_EQ(lines, expected) << traced;
}

}  // namespace
}  // namespace velmaro
