// velmaro-sim's host in a child process on a real pty: pacing against the
// real clock, faults, the trace file, the front-panel pipe, link down and up,
// clients that close and reopen, signals, and the options.

#include "sim/sim_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace velmaro::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the measured times and the
// time-outs hold.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A scratch directory for links, pipes and traces.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/velmaro-sim-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // Declare the Scratch before the SimProcess that uses it. Destructors run in reverse order, so
  // the simulator is stopped before its link, pipe and trace file are removed with the directory.
  ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// velmaro-sim's host running in a child process, its standard output on a pipe.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) {
    // The child writes the pty path to this pipe in place of the test program's standard output,
    // and ReadLine takes it from there.
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      close(output[1]);
      SimOptions options;
      std::string error;
      // Status 2 means the options were refused. It stays apart from the host's own results, so a
      // test expecting 0 or 1 also notices a mistake in its arguments.
      int status = 2;
      if (ParseSimOptions(args, options, error) == OptionsResult::Run) status = RunSimHost(options);
      // _exit does not flush stdio, so this has to be done by hand. _exit is used all the same
      // because exit would run the test program's exit handlers a second time, in the child.
      std::fflush(stdout);
      _exit(status);
    }
    // With the parent's write end closed, the end of the child ends the pipe as well, and ReadLine
    // returns at once without waiting for its time-out.
    close(output[1]);
    output_ = output[0];
  }
  ~SimProcess() {
    // Wait sets pid_ to -1 once the child has been collected. Without this check kill would be
    // called with -1, which signals every process the user may signal.
    if (pid_ > 0) Stop();
    close(output_);
  }
  // A copy would stop the same child and close the same descriptor a second time.
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The next line on its standard output ("" after a time-out).
  std::string ReadLine(double timeout = 5) {
    std::string line;
    Clock::time_point start = Clock::now();
    for (;;) {
      // The time left shrinks with each byte, so the time-out covers the whole line and not each
      // wait.
      int left = static_cast<int>((timeout - SecondsSince(start)) * 1000);
      pollfd ready{output_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, left) <= 0) return "";
      char c = 0;
      // Reading one byte at a time leaves whatever follows the newline in the pipe for the next
      // call. A line cut off by the time-out or the end of the pipe is dropped and "" returned.
      if (read(output_, &c, 1) != 1) return "";
      if (c == '\n') return line;
      line += c;
    }
  }
  // Sends the signal and returns the exit status (-1 when it did not end).
  int Stop(int signal = SIGTERM) {
    kill(pid_, signal);
    return Wait(5);
  }
  int Wait(double timeout) {
    Clock::time_point start = Clock::now();
    while (SecondsSince(start) < timeout) {
      int status = 0;
      // waitpid cannot be given a time limit, so the child is asked for every 10 ms without
      // blocking.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A child ended by a signal gives 128 plus its number, as in a shell: SIGTERM would be
        // 143. This keeps it apart from a clean exit with 0 and from -1 for a child still running.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// A client of the pty, as a rig-control program opens it.
class Client {
 public:
  explicit Client(const std::string& path) {
    // O_NONBLOCK keeps a read from hanging; all waiting is done by poll in Read, which has a time
    // limit.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd_, 0) << path;
    termios settings{};
    tcgetattr(fd_, &settings);
    // With echo left on, the terminal would send the simulator's replies back to it as if they
    // were commands. Raw mode also leaves the bytes unchanged, which the CI-V frames need.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void Send(const std::string& bytes) { EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Reads until count bytes came or the time is up; firstByte receives the
  // time of the first byte, relative to start.
  std::string Read(std::size_t count, double timeout, Clock::time_point start = Clock::now(), double* firstByte = nullptr) {
    // The default for start is evaluated anew at each call, so the time-out normally runs from the
    // call. A caller that passes an earlier start has both the time-out and firstByte counted from
    // there.
    std::string bytes;
    while (bytes.size() < count) {
      int left = static_cast<int>((timeout - SecondsSince(start)) * 1000);
      pollfd ready{fd_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, left) <= 0) break;
      char buffer[256];
      // No more than count bytes are taken, and any surplus stays in the pty for the next Read. A
      // test can therefore find out afterwards whether too much was sent.
      ssize_t got = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (got <= 0) break;
      if (bytes.empty() && firstByte != nullptr) *firstByte = SecondsSince(start);
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  std::string Ask(const std::string& command, std::size_t replyLength, double timeout = 1) {
    // Bytes still waiting from an earlier reply are not cleared, so they would be taken for the
    // beginning of this one.
    Send(command);
    return Read(replyLength, timeout);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

const std::string kStatus = "IF00014195000     +00000000002000000 ;";

TEST(SimHostTest, PacesAStatusReplyAtFourThousandEightHundredBitsPerSecond) {
  SimProcess sim({"--model", "1"});
  std::string pty = sim.ReadLine();
  ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
  Client client(pty);
  // The clock starts before the command is sent, so the time measured includes the 3 bytes going
  // in.
  Clock::time_point start = Clock::now();
  double first = 0;
  client.Send("IF;");
  EXPECT_EQ(client.Read(38, 2, start, &first), kStatus);
  double whole = SecondsSince(start);
  // 3 bytes in, 38 bytes out at 11 bits a byte: 94 ms, the reply 87 ms of it.
  EXPECT_GE(whole, 0.090);
  // The upper limit is wide because a busy machine may wake the processes late, while the lower
  // one shows that the line is paced.
  EXPECT_LT(whole, 0.5);
  // From the first byte to the last there are 37 byte times, about 85 ms. The limit of 75 ms
  // leaves room for a first byte that is read late.
  EXPECT_GE(whole - first, 0.075);
}

TEST(SimHostTest, UnpacedAnswersAtOnce) {
  SimProcess sim({"--model", "9", "--baud", "0"});
  Client client(sim.ReadLine());
  Clock::time_point start = Clock::now();
  EXPECT_EQ(client.Ask("IF;", 38), kStatus);
  // At 4800 bit/s the same exchange would take 94 ms, so staying under 50 ms shows that nothing
  // was paced.
  EXPECT_LT(SecondsSince(start), 0.05);
}

TEST(SimHostTest, TraceHasOneLinePerCommandAndReply) {
  Scratch scratch;
  std::string trace = scratch / "trace.log";
  {
    SimProcess sim({"--model", "1", "--trace", trace});
    Client client(sim.ReadLine());
    EXPECT_EQ(client.Ask("ID;", 6), "ID001;");
    // Setting the VFO brings no reply, so the test listens for 0.2 s and expects to hear nothing.
    // The trace must then show this command without a "<" line after it.
    EXPECT_EQ(client.Ask("FA00007050000;", 1, 0.2), "");
    EXPECT_EQ(client.Ask("XY;", 2), "?;");
    // The simulator has to end before the file is read, so that the trace is complete.
    EXPECT_EQ(sim.Stop(), 0);
  }
  std::regex line(R"((\d+\.\d{3}) ([<>]) (.*))");
  std::vector<std::string> texts;
  double last = 0;
  std::istringstream lines(ReadFile(trace));
  for (std::string text; std::getline(lines, text);) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(text, parts, line)) << text;
    double seconds = std::stod(parts[1]);
    // Times may be equal but must not go back, since the lines are written in the order in which
    // things happened.
    EXPECT_GE(seconds, last);
    last = seconds;
    texts.push_back(parts[2].str() + " " + parts[3].str());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"> ID;", "< ID001;", "> FA00007050000;", "> XY;", "< ?;"}));
}

struct HostFault {
  std::string faults;
  std::string reply;  // to ID;, read for 0.5 s
};

TEST(SimHostTest, PlaysEachFault) {
  const std::vector<HostFault> cases = {
      {"error=1,seed=3", "?;"},
      {"drop=1,seed=3", ""},
      {"silent,seed=3", ""},
  };
  for (const HostFault& c : cases) {
    SCOPED_TRACE(c.faults);
    SimProcess sim({"--baud", "0", "--fault", c.faults});
    Client client(sim.ReadLine());
    // Six bytes are asked for, the length of a good reply. The two bytes of "?;" do not fill that,
    // so Read waits out the 0.5 s and would also catch anything sent after them.
    EXPECT_EQ(client.Ask("ID;", 6, 0.5), c.reply);
  }
}

TEST(SimHostTest, GarbledRepliesRepeatWithTheSameSeed) {
  std::vector<std::string> runs;
  // Each run is a new process, so equal replies can only come from the seed and not from a state
  // carried over.
  for (int run = 0; run < 2; ++run) {
    SimProcess sim({"--baud", "0", "--fault", "garble=1,seed=12"});
    Client client(sim.ReadLine());
    std::string replies;
    for (int i = 0; i < 5; ++i) replies += client.Ask("IF;", 38);
    runs.push_back(replies);
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Garbling changes bytes but not their number, so the five replies still make 190 bytes.
  EXPECT_EQ(runs[0].size(), 5 * kStatus.size());
  EXPECT_NE(runs[0].substr(0, 38), kStatus);
}

TEST(SimHostTest, DelayHoldsTheReplyBack) {
  SimProcess sim({"--baud", "0", "--fault", "delay=300"});
  Client client(sim.ReadLine());
  Clock::time_point start = Clock::now();
  EXPECT_EQ(client.Ask("ID;", 6), "ID001;");
  // The limit lies 10 ms below the delay, which leaves a margin for rounding and the clock.
  EXPECT_GE(SecondsSince(start), 0.29);
}

TEST(SimHostTest, SurvivesClientsThatCloseAndReopen) {
  SimProcess sim({"--baud", "0"});
  std::string pty = sim.ReadLine();
  // The client closes at the end of each round and leaves the pty without one. On Linux the
  // simulator's side then reports a hang-up, which the host must not take for the end of its work.
  for (int round = 0; round < 3; ++round) {
    Client client(pty);
    EXPECT_EQ(client.Ask("ID;", 6), "ID001;");
  }
}

TEST(SimHostTest, FrontPanelPipeAndLinkDownAndUp) {
  Scratch scratch;
  std::string control = scratch / "panel";
  std::string link = scratch / "radio";
  SimProcess sim({"--model", "8", "--baud", "0", "--control", control, "--link", link});
  std::string pty = sim.ReadLine();
  char target[256] = {};
  // readlink adds no terminating zero; the zeroed buffer, of which one byte is held back, provides
  // it.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), pty);

  // The pipe is opened without O_CREAT, so the host must have made it before it printed the pty
  // path that was read above.
  int panel = open(control.c_str(), O_WRONLY);
  ASSERT_GE(panel, 0);
  auto press = [&](const std::string& line) { ASSERT_EQ(write(panel, line.data(), line.size()), static_cast<ssize_t>(line.size())); };
  {
    Client client(link);
    // One write carries several lines, with a carriage return and an empty line among them. Both
    // have to be skipped without disturbing the commands.
    press("FA00007050000;\nMD3;\r\n\nTX;\n");
    // The panel and the pty are read apart: ask until the panel has acted.
    // The TS-950S leaves the bank blank and sends tone "08".
    const std::string expected = "IF00007050000     +000000 0013000008 ;";
    // In this status "13" are the transmit flag and mode 3, so a match shows that the whole batch
    // has been carried out, TX last.
    std::string status;
    for (int tries = 0; tries < 50 && status != expected; ++tries) status = client.Ask("IF;", 38);
    EXPECT_EQ(status, expected);
    // Nothing answered the panel: only the reply above went out.
    EXPECT_EQ(client.Read(1, 0.1), "");

    press("LINK DOWN\n");
    pollfd gone{client.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&gone, 1, 2000), 1);
    // A hang-up is reported by poll even though only POLLIN was asked for. A client sees LINK DOWN
    // as it would see its serial adapter pulled out.
    EXPECT_NE(gone.revents & (POLLHUP | POLLERR), 0);
    char byte = 0;
    EXPECT_LE(read(client.fd(), &byte, 1), 0);
  }
  struct stat info{};
  // lstat looks at the link itself. stat would also fail on a link left behind with its target
  // gone, and would not show that the link was removed.
  EXPECT_NE(lstat(link.c_str(), &info), 0);

  // RX is sent while no pty exists and must still reach the radio. The last status shows it: the
  // transmit flag is 0 again, while frequency and mode are kept.
  press("RX;\nLINK UP\n");
  std::string fresh = sim.ReadLine();
  ASSERT_EQ(fresh.rfind("/dev/", 0), 0u) << fresh;
  // The new path may be shorter than the old one, whose end would otherwise remain in the buffer.
  std::fill(std::begin(target), std::end(target), 0);
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), fresh);
  Client again(link);
  EXPECT_EQ(again.Ask("IF;", 38), "IF00007050000     +000000 0003000008 ;");
  close(panel);
}

// The test controls on the pipe: a short status, then junk, then a good line again.
TEST(SimHostTest, ControlPipeShapesTheStatusAndPlaysJunk) {
  Scratch scratch;
  std::string control = scratch / "panel";
  SimProcess sim({"--model", "1", "--baud", "0", "--control", control, "--status-length", "34"});
  Client client(sim.ReadLine());
  // The length 34 counts the closing ";", so 33 bytes of the normal status come before it.
  EXPECT_EQ(client.Ask("IF;", 34), kStatus.substr(0, 33) + ";");
  int panel = open(control.c_str(), O_WRONLY);
  ASSERT_GE(panel, 0);
  auto press = [&](const std::string& line) { ASSERT_EQ(write(panel, line.data(), line.size()), static_cast<ssize_t>(line.size())); };
  // The pipe and the pty are read apart: ask until the control has acted.
  auto askUntil = [&](const std::string& command, std::size_t length, const std::string& expected) {
    std::string reply;
    // Until the control line has acted, replies of the earlier shape still come in. A shorter one
    // waits out its 0.1 s, and 50 tries allow about 5 s in all.
    for (int tries = 0; tries < 50 && reply != expected; ++tries) reply = client.Ask(command, length, 0.1);
    EXPECT_EQ(reply, expected);
  };
  press("STATUS LENGTH 34 PADDED\n");
  // Padding fills the short status up to its usual 38 bytes: 33 bytes, 4 blanks and the ";".
  askUntil("IF;", 38, kStatus.substr(0, 33) + "    ;");
  press("STATUS NORMAL\nJUNK NUL\n");
  askUntil("ID;", 6, std::string(6, '\0'));
  press("JUNK ENDLESS\n");
  // No command is sent here: the endless line comes by itself, and 4096 bytes without a ";" are
  // far more than one reply.
  const std::string endless = client.Read(4096, 1.0);
  EXPECT_EQ(endless.size(), 4096u);
  EXPECT_EQ(endless.find(';'), std::string::npos);
  press("JUNK OFF\n");
  // What the endless line left on the way is read away before the check.
  for (int tries = 0; tries < 50 && client.Read(4096, 0.05).size() > 0; ++tries) {
  }
  askUntil("ID;", 6, "ID001;");
  close(panel);
}

TEST(SimHostTest, SignalsEndItCleanly) {
  for (int signal : {SIGTERM, SIGINT}) {
    Scratch scratch;
    std::string control = scratch / "panel";
    std::string link = scratch / "radio";
    SimProcess sim({"--control", control, "--link", link});
    // Waiting for the path makes sure that the link and the pipe are there before the signal is
    // sent. Otherwise the checks for their removal could pass without anything having been
    // removed.
    EXPECT_FALSE(sim.ReadLine().empty());
    // Status 0 shows that the host took the signal and ended by itself; ended by the signal it
    // would give 143 or 130.
    EXPECT_EQ(sim.Stop(signal), 0);
    struct stat info{};
    EXPECT_NE(lstat(link.c_str(), &info), 0);
    EXPECT_NE(lstat(control.c_str(), &info), 0);
  }
}

TEST(SimHostTest, SecondsEndsTheRun) {
  SimProcess sim({"--seconds", "0.3"});
  EXPECT_FALSE(sim.ReadLine().empty());
  // Wait is used instead of Stop because no signal may help: the run must end by its own limit.
  EXPECT_EQ(sim.Wait(3), 0);
}

TEST(SimHostTest, RefusesToSetUpOverSomethingElse) {
  Scratch scratch;
  std::string file = scratch / "file";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // a simulator starts.
  std::ofstream(file) << "keep me";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--link", file}, {"--control", file}, {"--trace", scratch / "missing/trace.log"}}) {
    SimProcess sim(args);
    EXPECT_EQ(sim.ReadLine(1), "");
    // Status 1 is a set-up that failed; refused options would give 2. No path may be printed in
    // that case, since a caller would take it for a working radio.
    EXPECT_EQ(sim.Wait(3), 1);
  }
  EXPECT_EQ(ReadFile(file), "keep me");
}

// The radios of today by name or number, each at its own line speed unless
// --baud says otherwise; the IC-7300 has no status reply to shape.
TEST(SimHostTest, ReadsTheModelByNameOrNumberWithItsOwnSpeed) {
  struct Case {
    std::vector<std::string> args;
    int model;
    int baud;
  };
  // Names are matched without regard to case. A speed given with --baud wins wherever it stands:
  // with "--baud 0" first, the model after it must not put its own 19200 back.
  const std::vector<Case> cases = {
      {{"--model", "IC-7300"}, 3073, 19200},
      {{"--model=ic-7300"}, 3073, 19200},
      {{"--model", "3073"}, 3073, 19200},
      {{"--model", "TS-590SG"}, 2037, 9600},
      {{"--model", "2037"}, 2037, 9600},
      {{"--model", "ts-850s"}, 9, 4800},
      {{"--model", "R5000"}, 5, 4800},
      {{"--model", "23"}, 23, 4800},
      {{"--baud", "0", "--model", "IC-7300"}, 3073, 0},
      {{"--model", "TS-590SG", "--baud", "115200"}, 2037, 115200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    SimOptions options;
    std::string error;
    ASSERT_EQ(ParseSimOptions(c.args, options, error), OptionsResult::Run) << error;
    EXPECT_EQ(options.model, c.model);
    EXPECT_EQ(options.baud, c.baud);
  }
  // 7300 is part of a name and not a model number, and "TS-590" is not completed to TS-590SG.
  const std::vector<std::vector<std::string>> bad = {
      {"--model", "IC-705"}, {"--model", "7300"}, {"--model", ""}, {"--model", "TS-590"}};
  for (const auto& args : bad) {
    SimOptions options;
    std::string error;
    EXPECT_EQ(ParseSimOptions(args, options, error), OptionsResult::Bad) << args[1];
    EXPECT_NE(error.find("--model takes a number"), std::string::npos) << error;
  }
  SimOptions options;
  std::string error;
  EXPECT_EQ(ParseSimOptions({"--model", "IC-7300", "--status-length", "34"}, options, error), OptionsResult::Bad);
  EXPECT_NE(error.find("the IC-7300 has no status reply"), std::string::npos) << error;
  // The same length is accepted for the TS-590SG, so the refusal above comes from the radio and
  // not from the value.
  EXPECT_EQ(ParseSimOptions({"--model", "TS-590SG", "--status-length", "34"}, options, error), OptionsResult::Run);
}

// The IC-7300 behind the pty: CI-V frames in and out, paced at 19200 bit/s
// by default, the trace in hex, the front panel in hex.
TEST(SimHostTest, SpeaksCiVAsTheIc7300) {
  // Bytes from hex: "FE FE 94 E0 03 FD".
  auto Civ = [](const std::string& hex) {
    std::string bytes;
    // Each byte takes three characters, two digits and a blank, so "FE FE 94 E0 03 FD" with its 17
    // characters gives 6 bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  };
  Scratch scratch;
  const std::string trace = scratch / "trace.log";
  const std::string control = scratch / "panel";
  {
    SimProcess sim({"--model", "IC-7300", "--trace", trace, "--control", control});
    Client client(sim.ReadLine());
    const std::string read = Civ("FE FE 94 E0 03 FD");
    // The two addresses change places in the answer. The frequency follows with two decimal digits
    // a byte, the lowest first: 00 50 19 14 00 read backwards is 0014195000, or 14.195 MHz.
    EXPECT_EQ(client.Ask(read, 11), Civ("FE FE E0 94 03 00 50 19 14 00 FD"));
    {
      // The stream is closed at the end of this block, which sends the line off. It holds the
      // command and its data without the FE FE, addresses and FD of a frame; 00 50 02 07 00 is
      // 7.025 MHz.
      std::ofstream panel(control);
      panel << "05 00 50 02 07 00\n";
    }
    std::string answer;
    // The pipe and the pty are read apart, so the first answers may still carry the old frequency.
    for (int i = 0; i < 50 && answer != Civ("FE FE E0 94 03 00 50 02 07 00 FD"); ++i) {
      usleep(20000);
      answer = client.Ask(read, 11);
    }
    EXPECT_EQ(answer, Civ("FE FE E0 94 03 00 50 02 07 00 FD"));
    // 6 bytes in, 11 out at 19200 bit/s: about 10 ms.
    Clock::time_point start = Clock::now();
    client.Send(Civ("FE FE 94 E0 19 00 FD"));
    EXPECT_EQ(client.Read(8, 1, start), Civ("FE FE E0 94 19 00 94 FD"));
    // This frame has 7 bytes and its answer 8. At 11 bits a byte, 15 bytes take 165 / 19200 s or
    // 8.6 ms, just above the limit.
    EXPECT_GE(SecondsSince(start), 0.0085);
    EXPECT_EQ(sim.Stop(), 0);
  }
  const std::string lines = ReadFile(trace);
  EXPECT_NE(lines.find(" > FE FE 94 E0 03 FD\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" < FE FE E0 94 03 00 50 19 14 00 FD\n"), std::string::npos) << lines;
}

TEST(SimHostTest, ReadsItsOptions) {
  SimOptions options;
  std::string error;
  // Both ways of writing an option are mixed on purpose: the value as the next argument or after
  // "=".
  ASSERT_EQ(ParseSimOptions({"--model", "9", "--baud=0", "--seconds", "2.5", "--fault", "drop=0.1,seed=4", "--link",
                             "/tmp/x", "--trace=t.log", "--control", "p"},
                            options, error),
            OptionsResult::Run)
      << error;
  EXPECT_EQ(options.model, 9);
  EXPECT_EQ(options.baud, 0);
  EXPECT_EQ(options.seconds, 2.5);
  EXPECT_EQ(options.faults.drop, 0.1);
  EXPECT_EQ(options.faults.seed, 4u);
  EXPECT_EQ(options.link, "/tmp/x");
  EXPECT_EQ(options.trace, "t.log");
  EXPECT_EQ(options.control, "p");
  EXPECT_EQ(options.statusShape, StatusShape{});
  EXPECT_EQ(options.junk, JunkKind::kOff);

  SimOptions shaped;
  ASSERT_EQ(ParseSimOptions({"--status-length", "34,padded", "--junk=endless"}, shaped, error), OptionsResult::Run)
      << error;
  EXPECT_EQ(shaped.statusShape, (StatusShape{34, true}));
  EXPECT_EQ(shaped.junk, JunkKind::kEndless);

  SimOptions defaults;
  EXPECT_EQ(ParseSimOptions({}, defaults, error), OptionsResult::Run);
  EXPECT_EQ(defaults.model, 1);
  EXPECT_EQ(defaults.baud, 4800);
  // Without --seconds the option holds no value at all, which is different from 0: a 0 is refused
  // below.
  EXPECT_FALSE(defaults.seconds);
  // --help wins even after a valid option, so the caller is told to print the help and not to run.
  EXPECT_EQ(ParseSimOptions({"--model", "3", "--help"}, defaults, error), OptionsResult::Help);

  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  // Most of these are values out of range or of the wrong kind. "inf" does read as a number and
  // has to be refused separately. "off" is a word for the control pipe, not for --junk, where
  // leaving the option out means the same.
  const std::vector<Bad> bad = {
      {{"--model"}, "--model needs a value"},
      {{"--model", "x"}, "--model takes a number"},
      {{"--model", "1000"}, "--model takes a number"},
      {{"--model=-1"}, "--model takes a number"},
      {{"--baud", "fast"}, "--baud takes"},
      {{"--baud", "-4800"}, "--baud takes"},
      {{"--seconds", "0"}, "--seconds takes"},
      {{"--seconds", "inf"}, "--seconds takes"},
      {{"--fault", "drop=2"}, "bad fault"},
      {{"--fault", "mute="}, "bad fault"},
      // Names are checked against the radio, whichever option comes first.
      {{"--fault", "mute=21", "--model", "TS-590SG"}, "--fault mute=21: bad command name"},
      {{"--fault", "refuse=RT", "--model=IC-7300"}, "--fault refuse=RT: bad command name"},
      {{"--link", ""}, "--link takes a path"},
      {{"--status-length", "2"}, "--status-length: bad status length"},
      {{"--status-length", "34,short"}, "--status-length: bad status length"},
      {{"--junk", "off"}, "--junk takes nul, high or endless"},
      {{"--junk", "noise"}, "--junk takes nul, high or endless"},
      {{"--colour"}, "unknown option"},
      {{"radio"}, "unexpected argument"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args[0]);
    SimOptions ignored;
    EXPECT_EQ(ParseSimOptions(b.args, ignored, error), OptionsResult::Bad);
    // Part of the message is enough here, so the wording around it can change without breaking the
    // test.
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace velmaro::sim
