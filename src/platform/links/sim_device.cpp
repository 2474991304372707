/*
 * Runs the simulated radio as a child process and hands back the path of its pty. StartSimulator
 * locates the simulator from the running program's own path and PATH, and StartSimulatorProgram
 * reuses a live child or forks a new one, whose first output line, read through a pipe, decides
 * success. Started children stay in one process-wide list, which serves both the reuse and the
 * cleanup at exit.
 */
#include "platform/links/sim_device.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/process/child_process.h"

namespace velmaro {

namespace {

constexpr int kStartTimeoutMs = 5000;
constexpr const char* kSimulatorName = "velmaro-sim";
// The installed simulator's directory seen from the installed program's
// (the build sets it from the install layout).
#ifdef VELMARO_SIM_FROM_BIN
constexpr const char* kSimulatorFromBin = VELMARO_SIM_FROM_BIN;
#else
constexpr const char* kSimulatorFromBin = "../libexec/velmaro";
#endif
// Bounds the first line, so a child that writes without a newline cannot make it grow past this.
constexpr std::size_t kMaxLine = 4096;

struct Simulator {
  pid_t pid;
  std::string program;
  int model;
  std::string ptyPath;
};

// A function-local static, built on first use; callers get the one shared list, not a copy.
std::vector<Simulator>& Simulators() {
  static std::vector<Simulator> simulators;
  return simulators;
}

// The simulators end with the program; PR_SET_PDEATHSIG covers a program
// that is killed before it can get here.
void EndSimulators() {
  // All are signalled before the first wait, so they shut down side by side rather than one after
  // another.
  for (const Simulator& simulator : Simulators()) kill(simulator.pid, SIGTERM);
  for (const Simulator& simulator : Simulators()) waitpid(simulator.pid, nullptr, 0);
  Simulators().clear();
}

// WNOHANG gives 0 while the child lives. Once it has ended, this call also reaps it, so its pid
// may be reused and the entry must then be dropped.
bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The first line the child writes: the pty path, or why it could not start.
std::string ReadFirstLine(int input) {
  std::string line;
  // One deadline covers the whole line, not each byte: when 1.2 s have passed, the next poll gets
  // at most 3800 ms.
  double deadline = Seconds() + kStartTimeoutMs / 1000.0;
  while (line.size() < kMaxLine) {
    int left = static_cast<int>((deadline - Seconds()) * 1000.0);
    pollfd ready{input, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, left) <= 0) break;
    char c = 0;
    // End of file also stops here, so a child that exits early returns what it wrote so far,
    // perhaps nothing.
    if (read(input, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

}  // namespace

std::vector<std::string> SimulatorCandidates(const std::string& programDirectory, const std::string& path) {
  std::vector<std::string> candidates = {programDirectory + "/" + kSimulatorName,
                                         programDirectory + "/" + kSimulatorFromBin + "/" + kSimulatorName};
  std::size_t start = 0;
  // The <= lets a trailing colon count as an empty entry: "/usr/bin:" gives /usr/bin, then ".". A
  // wholly empty path adds nothing.
  while (!path.empty() && start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty PATH entry is the current directory.
    const std::string directory = end == start ? "." : path.substr(start, end - start);
    candidates.push_back(directory + "/" + kSimulatorName);
    start = end + 1;
  }
  return candidates;
}

std::string FindSimulator(const std::string& programDirectory, const std::string& path, std::string& error) {
  for (const std::string& candidate : SimulatorCandidates(programDirectory, path)) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  error = std::string("cannot start the simulated radio: ") + kSimulatorName + " is not in " + programDirectory +
          ", not in " + programDirectory + "/" + kSimulatorFromBin + " and not on PATH";
  return {};
}

bool StartSimulator(int model, std::string& ptyPath, std::string& error) {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    error = std::string("cannot start the simulated radio: cannot find the running program: ") + std::strerror(errno);
    return false;
  }
  // readlink writes no terminating null, so the length bounds the text.
  const std::string program(self, static_cast<std::size_t>(length));
  const char* path = std::getenv("PATH");
  const std::string simulator = FindSimulator(program.substr(0, program.rfind('/')), path ? path : "", error);
  if (simulator.empty()) return false;
  return StartSimulatorProgram(simulator, model, ptyPath, error);
}

bool StartSimulatorProgram(const std::string& program, int model, std::string& ptyPath, std::string& error) {
  std::vector<Simulator>& simulators = Simulators();
  // Must precede the search below, or the pty path of an ended simulator could be handed out.
  std::erase_if(simulators, [](const Simulator& simulator) { return !Running(simulator.pid); });
  for (const Simulator& simulator : simulators) {
    if (simulator.program == program && simulator.model == model) {
      ptyPath = simulator.ptyPath;
      return true;
    }
  }

  if (access(program.c_str(), X_OK) != 0) {
    error = "cannot start the simulated radio: " + program + ": " + std::strerror(errno);
    return false;
  }
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    error = std::string("cannot start the simulated radio: ") + std::strerror(errno);
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the simulated radio: ") + std::strerror(errno);
    CloseDescriptor(output[0]);
    CloseDescriptor(output[1]);
    return false;
  }
  if (pid == 0) ExecChild(program, {kSimulatorName, "--model", std::to_string(model)}, output[1], parent);

  // While the parent held this write end, the child's exit would bring no end of file and the read
  // would last until the deadline.
  CloseDescriptor(output[1]);
  std::string line = ReadFirstLine(output[0]);
  CloseDescriptor(output[0]);
  // A pty path is absolute, so a leading slash tells it from an error message. On failure the
  // child is ended and reaped here, since it never enters the list.
  if (line.empty() || line[0] != '/') {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    error = "cannot start the simulated radio: " + (line.empty() ? program + " gave no pty" : line);
    return false;
  }
  static bool endRegistered = false;
  if (!endRegistered) {
    // Simulators() has already built the list above, so at exit this handler runs before the list
    // is destroyed.
    std::atexit(EndSimulators);
    endRegistered = true;
  }
  simulators.push_back({pid, program, model, line});
  ptyPath = line;
  return true;
}

}  // namespace velmaro
