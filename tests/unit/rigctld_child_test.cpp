#include "platform/links/rigctld_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace velmaro {
namespace {

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The first line the link brings within five seconds.
std::string ReadLine(SerialLink& link) {
  // On a time-out the partial line comes back, so a mute child fails the caller's comparison
  // instead of hanging the test.
  std::string line;
  const double deadline = Seconds() + 5;
  while (Seconds() < deadline) {
    const int byte = link.ReadByte();
    if (byte == '\n') return line;
    // A negative value means no byte yet; the loop then sleeps 2 ms rather than spin.
    if (byte >= 0) {
      line += static_cast<char>(byte);
    } else {
      usleep(2000);
    }
  }
  return line;
}

// A shell script standing in for rigctld.
struct TempScript {
  explicit TempScript(const std::string& body) {
    char name[] = "/tmp/velmaro-rigctld-XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    const std::string text = "#!/bin/sh\n" + body + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    chmod(name, 0700);
  }
  ~TempScript() { unlink(path.c_str()); }
  std::string path;
};

std::string Rigctld(std::string& error) {
  const char* path = std::getenv("PATH");
  return FindRigctld(path != nullptr ? path : "", error);
}

TEST(RigctldChild, TheArgumentsNameTheModelDeviceSpeedAndTheVfoAwareForm) {
  EXPECT_EQ(RigctldArguments({.model = 3073, .speed = 19200, .device = "/dev/ttyUSB0", .wait = {}}, 4711),
            (std::vector<std::string>{"-m", "3073", "-r", "/dev/ttyUSB0", "-s", "19200", "-T", "127.0.0.1", "-t",
                                      "4711", "-o"}));
  // The dummy has no device, and keys its transmitter only when told it can.
  EXPECT_EQ(RigctldArguments({.model = 1, .speed = 0, .device = "", .wait = {}}, 4711),
            (std::vector<std::string>{"-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", "4711", "-o"}));
}

TEST(RigctldChild, AMissingRigctldNamesThePackage) {
  std::string error;
  EXPECT_EQ(FindRigctld("/nonexistent:/also/not", error), "");
  EXPECT_NE(error.find("libhamlib-utils"), std::string::npos) << error;
}

TEST(RigctldChild, TheDummyAnswersAndEndsWithItsLink) {
  std::string error;
  const std::string program = Rigctld(error);
  if (program.empty()) GTEST_SKIP() << error;
  std::unique_ptr<SerialLink> link = OpenRigctldChild(program, {.model = 1, .speed = 0, .device = "", .wait = {}}, error);
  ASSERT_NE(link, nullptr) << error;
  const std::string notes = link->TakeNotes();
  ASSERT_NE(notes.find("rigctld started (pid "), std::string::npos) << notes;
  const pid_t pid = std::atoi(notes.c_str() + notes.find("(pid ") + 5);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(link->Send("\\chk_vfo\n"));
  EXPECT_EQ(ReadLine(*link), "1");
  ASSERT_TRUE(link->Send("+f VFOA\n"));
  EXPECT_EQ(ReadLine(*link), "get_freq: VFOA");
  EXPECT_EQ(ReadLine(*link), "Frequency: 145000000");
  EXPECT_EQ(ReadLine(*link), "RPRT 0");
  // The link's end is told to rigctld (its socket shut down for writing), so
  // that it ends at once, without the wait for its last answers running out.
  const double closing = Seconds();
  link.reset();
  EXPECT_LT(Seconds() - closing, 2.0);
  // The child is gone (reaped) once the link is closed.
  EXPECT_NE(kill(pid, 0), 0);
}

TEST(RigctldChild, ARigctldThatCannotStartSaysWhy) {
  std::string error;
  const std::string program = Rigctld(error);
  if (program.empty()) GTEST_SKIP() << error;
  EXPECT_EQ(OpenRigctldChild(program, {.model = 999999, .speed = 0, .device = "", .wait = {}}, error), nullptr);
  EXPECT_NE(error.find("rigctld ended at its start"), std::string::npos) << error;
}

// rigctld's own words reach the terminal and the trace escaped: a child
// that writes control bytes and ends has them as \xNN in its last words and
// in the reason its start failed.
TEST(RigctldChild, ItsOwnWordsAreEscaped) {
  TempScript script("printf 'first\\n\\033(0junk\\001\\n'; exit 3");
  std::string error;
  EXPECT_EQ(OpenRigctldChild(script.path, {.model = 1, .speed = 0, .device = "", .wait = {}}, error), nullptr);
  EXPECT_NE(error.find("\\x1B(0junk\\x01"), std::string::npos) << error;
  EXPECT_EQ(error.find('\033'), std::string::npos) << error;
}

// What a rigctld says as it dies at its start is the message's end: its
// last line, after the reason.
TEST(RigctldChild, ARigctldThatDiesWithAMessageGivesItsLastLine) {
  char directory[] = "/tmp/velmaro-rigctld-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string program = std::string(directory) + "/rigctld";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\necho 'starting' >&2\necho 'Unknown rig num 42, or initialization error.' >&2\nexit 2\n";
  }
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  std::string error;
  EXPECT_EQ(OpenRigctldChild(program, {.model = 42, .speed = 0, .device = "", .wait = {}}, error), nullptr);
  EXPECT_EQ(error, "rigctld ended at its start: Unknown rig num 42, or initialization error.");
  unlink(program.c_str());
  rmdir(directory);
}

}  // namespace
}  // namespace velmaro
