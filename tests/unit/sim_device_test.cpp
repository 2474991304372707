// sim:MODEL devices: velmaro-sim started as a child behind a pty.

#include "platform/links/sim_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/links/link_opener.h"
#include "platform/links/posix_links.h"
#include "platform/links/rigctld_child.h"
#include "sim/sim_models.h"

namespace velmaro {
namespace {

// The velmaro-sim of this build: the test programs live one folder below.
std::string BuiltSimulator() {
  // readlink adds no terminating zero, so the returned length sets the end of the string. Two cuts
  // at the last slash follow: /build/tests/unit_tests becomes /build/tests, then /build/ with
  // velmaro-sim added. When readlink fails the path is empty and the result is the bare name
  // velmaro-sim.
  char self[PATH_MAX] = {};
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/') + 1) + "velmaro-sim";
}

bool Exists(const std::string& path) {
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

// Asks the radio behind the pty for its identification.
std::string Identify(const std::string& pty) {
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test program.
  int fd = open(pty.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return "cannot open " + pty;
  // In the default line mode a read would wait for a newline, and these replies end in ";" without
  // one. Raw mode hands the bytes over as they come.
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
  std::string reply;
  if (write(fd, "ID;", 3) == 3) {
    // An identification such as "ID009;" is 6 bytes. Each read asks for no more than is still
    // missing, so the 8-byte buffer cannot overflow. After 2 s of silence the part received so far
    // is returned, and the caller's comparison then shows it.
    while (reply.size() < 6) {
      pollfd ready{fd, POLLIN, 0};
      char buffer[8];
      if (poll(&ready, 1, 2000) != 1) break;
      ssize_t got = read(fd, buffer, 6 - reply.size());
      if (got <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return reply;
}

bool GoneWithin(const std::string& path, int milliseconds) {
  // The look comes before the sleep, so a path already gone costs no wait. 3000 ms gives 150
  // looks, 20 ms apart.
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (!Exists(path)) return true;
    usleep(20000);
  }
  return false;
}

TEST(SimDeviceTest, SaysWhenTheSimulatorIsNotBesideTheProgram) {
  std::string pty;
  std::string error;
  // This counts on the test programs living one folder below velmaro-sim and on none being on
  // PATH. The "/" at the end of the second text checks that the message names an absolute folder.
  EXPECT_FALSE(StartSimulator(1, pty, error));
  EXPECT_NE(error.find("cannot start the simulated radio"), std::string::npos) << error;
  EXPECT_NE(error.find("velmaro-sim is not in /"), std::string::npos) << error;
  EXPECT_NE(error.find("not on PATH"), std::string::npos) << error;
}

// Next to the program (a build), the installed tree's libexec, then PATH.
TEST(SimDeviceTest, LooksNextToTheProgramThenInLibexecThenOnPath) {
  // The empty entry between the two colons of PATH stands for the current folder and gives
  // "./velmaro-sim". An empty PATH as a whole adds nothing, which leaves the two fixed places.
  EXPECT_EQ(SimulatorCandidates("/opt/v/bin", "/usr/bin::/x"),
            (std::vector<std::string>{"/opt/v/bin/velmaro-sim", "/opt/v/bin/../libexec/velmaro/velmaro-sim",
                                      "/usr/bin/velmaro-sim", "./velmaro-sim", "/x/velmaro-sim"}));
  EXPECT_EQ(SimulatorCandidates("/b", "").size(), 2U);

  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
  char pattern[] = "/tmp/velmaro-simfind.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  // mkdir makes one level at a time, so /libexec has to come before /libexec/velmaro.
  for (const char* dir : {"/bin", "/libexec", "/libexec/velmaro", "/path"}) mkdir((root + dir).c_str(), 0700);
  auto program = [&](const std::string& file) {
    // An empty file with the execute bit is enough, because FindSimulator is asked for a path here
    // and nothing is run.
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0700);
    close(fd);
  };
  std::string error;
  EXPECT_EQ(FindSimulator(root + "/bin", root + "/path", error), "");
  EXPECT_NE(error.find(root + "/bin"), std::string::npos) << error;
  // The places are filled from the last choice to the first. Each new file must therefore win over
  // the ones already there, which proves the order and not just that a file is found.
  program(root + "/path/velmaro-sim");
  EXPECT_EQ(FindSimulator(root + "/bin", root + "/path", error), root + "/path/velmaro-sim");
  program(root + "/libexec/velmaro/velmaro-sim");
  EXPECT_EQ(FindSimulator(root + "/bin", root + "/path", error), root + "/bin/../libexec/velmaro/velmaro-sim");
  program(root + "/bin/velmaro-sim");
  EXPECT_EQ(FindSimulator(root + "/bin", root + "/path", error), root + "/bin/velmaro-sim");
  // A file that cannot be run is passed over.
  chmod((root + "/bin/velmaro-sim").c_str(), 0600);
  EXPECT_EQ(FindSimulator(root + "/bin", root + "/path", error), root + "/bin/../libexec/velmaro/velmaro-sim");
  std::system(("rm -rf " + root).c_str());
}

TEST(SimDeviceTest, SaysWhenTheProgramGivesNoPty) {
  std::string pty;
  std::string error;
  // /bin/false starts but ends without printing a path, while the second program cannot be started
  // at all. The two failures have to give different messages, the second with the system's own
  // error text.
  EXPECT_FALSE(StartSimulatorProgram("/bin/false", 1, pty, error));
  EXPECT_NE(error.find("gave no pty"), std::string::npos) << error;
  EXPECT_FALSE(StartSimulatorProgram("/nonexistent/velmaro-sim", 1, pty, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(SimDeviceTest, StartsOneRadioPerModelAndUsesItAgain) {
  std::string program = BuiltSimulator();
  if (!Exists(program)) GTEST_SKIP() << program << " is not built";
  std::string nine;
  std::string again;
  std::string four;
  std::string error;
  ASSERT_TRUE(StartSimulatorProgram(program, 9, nine, error)) << error;
  EXPECT_EQ(Identify(nine), "ID009;");
  // Asking for model 9 a second time must give the pty of the simulator already running. Model 4
  // below must get another one.
  ASSERT_TRUE(StartSimulatorProgram(program, 9, again, error)) << error;
  EXPECT_EQ(again, nine);
  ASSERT_TRUE(StartSimulatorProgram(program, 4, four, error)) << error;
  EXPECT_NE(four, nine);
  EXPECT_EQ(Identify(four), "ID004;");
}

// In a child: start a simulator, hand its pty path over, then end with exit
// (the exit handler ends the simulator) or _exit (the parent-death signal does).
void RunAndEnd(bool cleanExit, std::string& pty) {
  int channel[2];
  // ASSERT macros need a function returning void, so the path goes back through the pty parameter.
  ASSERT_EQ(pipe(channel), 0);
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string path;
    std::string error;
    if (StartSimulatorProgram(BuiltSimulator(), 1, path, error)) {
      // The newline ends the path on the pipe and the parent cuts it off again. When the simulator
      // does not start, nothing is written, pty stays empty and the caller's "/dev/" check fails.
      path += "\n";
      if (write(channel[1], path.data(), path.size()) < 0) _exit(3);
    }
    close(channel[1]);
    if (cleanExit) std::exit(0);
    _exit(0);
  }
  // While the parent held its own write end open, the read below could not see the end of the
  // pipe, and it would hang if the child ended without writing.
  close(channel[1]);
  char buffer[256] = {};
  ssize_t got = read(channel[0], buffer, sizeof buffer - 1);
  close(channel[0]);
  // The child has ended before this function returns, so the caller's 3 s count the simulator's
  // end alone.
  waitpid(child, nullptr, 0);
  pty = std::string(buffer, got > 0 ? static_cast<std::size_t>(got - 1) : 0);
}

TEST(SimDeviceTest, SimulatorEndsWithTheProgram) {
  if (!Exists(BuiltSimulator())) GTEST_SKIP() << BuiltSimulator() << " is not built";
  for (bool cleanExit : {true, false}) {
    SCOPED_TRACE(cleanExit ? "exit" : "_exit");
    std::string pty;
    RunAndEnd(cleanExit, pty);
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
    EXPECT_TRUE(GoneWithin(pty, 3000)) << pty << " is still there";
  }
}

// velmaro-sim behind the Hamlib link: the radio of the Hamlib model, at the
// line speed velmaro-sim gives that radio.
TEST(SimDeviceTest, TheHamlibLinkFindsVelmaroSimsRadioAndItsSpeed) {
  struct Case {
    int hamlibModel;
    int simulatedModel;  // 0: velmaro-sim plays no such radio
  };
  for (const Case& c : {Case{2011, 1}, Case{2009, 9}, Case{2015, 5}, Case{2037, sim::kTs590sg},
                        Case{3073, sim::kIc7300}, Case{1, 0}, Case{3081, 0}, Case{23, 0}}) {
    SCOPED_TRACE(c.hamlibModel);
    // Two functions with nearly the same name are compared here. SimulatorModelForHamlib also
    // knows the TS-590SG and the IC-7300; SimulatedModelForHamlib below gives 0 for both.
    EXPECT_EQ(SimulatorModelForHamlib(c.hamlibModel), c.simulatedModel);
  }
  // The program's Kenwood link knows only the nine.
  EXPECT_EQ(SimulatedModelForHamlib(3073), 0);
  EXPECT_EQ(SimulatedModelForHamlib(2037), 0);
  for (int model : {1, 9, 42, 99, sim::kTs590sg, sim::kIc7300}) {
    SCOPED_TRACE(model);
    EXPECT_TRUE(SimulatorPlays(model));
    EXPECT_EQ(SimulatorSpeed(model), sim::DefaultBaud(model));
  }
  // These numbers sit just outside what is played: 0 and 100 around 1 to 99, 2036 below 2037 and
  // 3074 above 3073.
  for (int model : {0, 100, 999, 2036, 3074, -1}) EXPECT_FALSE(SimulatorPlays(model)) << model;
}

TEST(SimDeviceTest, TheHamlibLinkRefusesARadioVelmaroSimDoesNotPlay) {
  PosixLinkOpener opener;
  std::string error;
  EXPECT_EQ(opener.OpenRigctld({.model = 1035, .speed = 0, .device = "sim", .wait = {}}, error), nullptr);
  EXPECT_EQ(error,
            "no simulated radio for Hamlib's model 1035 (velmaro-sim plays Hamlib's "
            "2011, 2008, 2006, 2002, 2015, 2025, 2007, 2012, 2009, 2037 or 3073)");
  for (const char* device : {"sim:0", "sim:100", "sim:2036", "sim:x", "sim:3073x"}) {
    SCOPED_TRACE(device);
    // Cleared on each pass, so that the message of the device before cannot satisfy the check.
    error.clear();
    EXPECT_EQ(opener.OpenRigctld({.model = 3073, .speed = 0, .device = device, .wait = {}}, error), nullptr);
    EXPECT_EQ(error, "the simulated radio is written sim:MODEL, MODEL a number from 1 to 99, 2037 or 3073");
  }
  // Without --rig the simulated radio stays the Kenwood link's, 1 to 99.
  error.clear();
  EXPECT_EQ(opener.Open("sim:3073", error), nullptr);
  EXPECT_EQ(error, "the simulated radio is written sim:MODEL, MODEL a number from 1 to 99");
}

}  // namespace
}  // namespace velmaro
