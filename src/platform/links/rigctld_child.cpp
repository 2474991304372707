#include "platform/links/rigctld_child.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/files/descriptor.h"
#include "platform/links/posix_links.h"
#include "platform/links/wire_trace.h"
#include "platform/process/child_process.h"
#include "platform/process/emergency_receive.h"

namespace velmaro {

namespace {

constexpr const char* kRigctldName = "rigctld";
constexpr int kHamlibDummy = 1;
constexpr const char* kPackageAdvice = "rigctld (Hamlib) is not on PATH: install it (Debian, Ubuntu: libhamlib-utils)";
// How long a starting rigctld may take to listen (it opens the radio first).
constexpr double kStartSeconds = 10;
constexpr int kRetryMilliseconds = 20;
// How long a closing link waits for rigctld to answer what it was sent.
constexpr double kCloseSeconds = 3;
// How long an ended rigctld may take to go before it is killed.
constexpr double kEndSeconds = 2;
// Output kept of a rigctld that failed to start, for its message.
constexpr std::size_t kKeptOutput = 2000;
constexpr std::size_t kLongestNote = 500;
constexpr std::size_t kMostNotes = 65536;

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int MillisecondsLeft(double deadline) {
  const double left = (deadline - Seconds()) * 1000;
  return left > 0 ? static_cast<int>(left) + 1 : 0;
}

// A port on the loopback address that nothing listens on now.
int FreeLoopbackPort(std::string& error) {
  FdCloser probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (probe.get() < 0 || ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    error = std::string("no free port for rigctld: ") + std::strerror(errno);
    return 0;
  }
  return ntohs(address.sin_port);
}

// Ends the child: SIGTERM, then SIGKILL if it does not go in time.
void EndChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const double deadline = Seconds() + kEndSeconds;
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Seconds() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    poll(nullptr, 0, kRetryMilliseconds);
  }
}

// The child's output, read without blocking into whole lines.
class ChildOutput {
 public:
  explicit ChildOutput(int fd) : fd_(fd) {}
  ~ChildOutput() { CloseDescriptor(fd_); }
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // Reads what waits; whole lines go to notes.
  void Drain() {
    char buffer[4096];
    for (;;) {
      if (fd_ < 0) return;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // End of file: every writer (rigctld) has gone.
        if (n == 0) CloseDescriptor(fd_);
        return;
      }
      for (ssize_t i = 0; i < n; ++i) Take(buffer[i]);
    }
  }
  std::string TakeNotes() { return std::exchange(notes_, {}); }
  // The last line the child wrote (the one it has not ended yet, if any).
  std::string LastLine() const { return line_.empty() ? last_ : line_; }
  void AddNote(const std::string& note) { notes_ += note + "\n"; }
  const std::string& Kept() const { return kept_; }
  int Descriptor() const { return fd_; }

 private:
  void Take(char c) {
    if (kept_.size() < kKeptOutput) kept_ += c;
    if (c == '\r') return;
    if (c != '\n') {
      if (line_.size() < kLongestNote) line_ += c;
      return;
    }
    // Nobody takes the notes without a trace: keep only the latest.
    if (notes_.size() > kMostNotes) notes_.erase(0, notes_.size() / 2);
    if (!line_.empty()) {
      notes_ += "rigctld: " + line_ + "\n";
      last_ = line_;
    }
    line_.clear();
  }
  int fd_;
  std::string line_, notes_, kept_, last_;
};

// The connection to a child rigctld; closing it ends the child.
class RigctldChildLink : public SerialLink {
 public:
  RigctldChildLink(std::unique_ptr<SerialLink> socket, pid_t pid, std::unique_ptr<ChildOutput> output)
      : socket_(std::move(socket)), pid_(pid), output_(std::move(output)) {}
  ~RigctldChildLink() override {
    // rigctld answers what it has been sent (the transmitter's "T 0" among
    // it), sees the connection end and closes its side; then it is ended.
    const int fd = socket_->Descriptor();
    ForgetEmergencyReceive(fd);
    ::shutdown(fd, SHUT_WR);
    const double deadline = Seconds() + kCloseSeconds;
    char buffer[512];
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      const int left = MillisecondsLeft(deadline);
      if (left == 0 || poll(&ready, 1, left) <= 0) break;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    socket_.reset();
    EndChild(pid_);
  }
  RigctldChildLink(const RigctldChildLink&) = delete;
  RigctldChildLink& operator=(const RigctldChildLink&) = delete;

  bool Send(std::string_view bytes) override {
    output_->Drain();
    return socket_->Send(bytes);
  }
  int ReadByte() override {
    const int byte = socket_->ReadByte();
    if (byte != kNoByte) return byte;
    output_->Drain();
    return byte;
  }
  bool DiscardInput() override {
    output_->Drain();
    return socket_->DiscardInput();
  }
  int Descriptor() const override { return socket_->Descriptor(); }
  void ExpectReply(int bytes) override { socket_->ExpectReply(bytes); }
  double QuietUntil() const override { return socket_->QuietUntil(); }
  void Note(std::string_view event) override { socket_->Note(event); }
  std::string TakeNotes() override {
    output_->Drain();
    return output_->TakeNotes();
  }
  // rigctld's own words are escaped before they reach the terminal.
  std::string LastWords() override {
    output_->Drain();
    return TraceText(output_->LastLine());
  }

 private:
  std::unique_ptr<SerialLink> socket_;
  pid_t pid_;
  std::unique_ptr<ChildOutput> output_;
};

}  // namespace

std::string FindRigctld(const std::string& path, std::string& error) {
  std::size_t begin = 0;
  while (!path.empty() && begin <= path.size()) {
    std::size_t end = path.find(':', begin);
    if (end == std::string::npos) end = path.size();
    const std::string directory = end == begin ? "." : path.substr(begin, end - begin);
    const std::string candidate = directory + "/" + kRigctldName;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  error = kPackageAdvice;
  return {};
}

std::vector<std::string> RigctldArguments(const RigctldStart& start, int port) {
  std::vector<std::string> arguments = {"-m", std::to_string(start.model)};
  if (!start.device.empty()) {
    arguments.push_back("-r");
    arguments.push_back(start.device);
  }
  if (start.speed > 0) {
    arguments.push_back("-s");
    arguments.push_back(std::to_string(start.speed));
  }
  // Hamlib's dummy radio keys its transmitter only when told that it can.
  if (start.model == kHamlibDummy) {
    arguments.push_back("-P");
    arguments.push_back("RIG");
  }
  for (std::string argument : {"-T", "127.0.0.1", "-t"}) arguments.push_back(argument);
  arguments.push_back(std::to_string(port));
  arguments.push_back("-o");
  return arguments;
}

std::unique_ptr<SerialLink> OpenRigctldChild(const RigctldStart& start, std::string& error) {
  const char* path = std::getenv("PATH");
  const std::string program = FindRigctld(path != nullptr ? path : "", error);
  if (program.empty()) return nullptr;
  return OpenRigctldChild(program, start, error);
}

std::unique_ptr<SerialLink> OpenRigctldChild(const std::string& program, const RigctldStart& start,
                                             std::string& error) {
  const int port = FreeLoopbackPort(error);
  if (port == 0) return nullptr;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    error = std::string("cannot start rigctld: ") + std::strerror(errno);
    return nullptr;
  }
  const pid_t parent = getpid();
  const std::vector<std::string> arguments = RigctldArguments(start, port);
  std::vector<std::string> commandLine = {kRigctldName};
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start rigctld: ") + std::strerror(errno);
    CloseDescriptor(output[0]);
    CloseDescriptor(output[1]);
    return nullptr;
  }
  if (pid == 0) ExecChild(program, commandLine, output[1], parent);
  CloseDescriptor(output[1]);
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  auto childOutput = std::make_unique<ChildOutput>(output[0]);

  // rigctld listens once it has opened the radio: connect until it does, or
  // until it has ended.
  const std::string portText = std::to_string(port);
  const double deadline = Seconds() + kStartSeconds;
  for (;;) {
    std::string connectError;
    std::unique_ptr<SerialLink> socket = OpenTcpBridge("127.0.0.1", portText, connectError);
    if (socket) {
      // The trace names the child and its port, so that the radio can be
      // looked at beside the program.
      std::string command = "rigctld started (pid " + std::to_string(pid) + "):";
      for (const std::string& argument : arguments) command += " " + argument;
      childOutput->AddNote(command);
      return std::make_unique<RigctldChildLink>(std::move(socket), pid, std::move(childOutput));
    }
    childOutput->Drain();
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    if (ended || Seconds() >= deadline) {
      if (!ended) EndChild(pid);
      childOutput->Drain();
      std::string said = childOutput->Kept();
      while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
      if (const std::size_t newline = said.rfind('\n'); newline != std::string::npos) said.erase(0, newline + 1);
      error = ended ? "rigctld ended at its start" : "rigctld did not listen within 10 seconds";
      if (!said.empty()) error += ": " + TraceText(said);
      return nullptr;
    }
    if (start.wait) {
      start.wait(kRetryMilliseconds / 1000.0);
    } else {
      poll(nullptr, 0, kRetryMilliseconds);
    }
  }
}

bool ListRigctldModels(std::string& output, std::string& error) {
  const char* path = std::getenv("PATH");
  const std::string program = FindRigctld(path != nullptr ? path : "", error);
  if (program.empty()) return false;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("cannot run rigctld: ") + std::strerror(errno);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot run rigctld: ") + std::strerror(errno);
    CloseDescriptor(pipeEnds[0]);
    CloseDescriptor(pipeEnds[1]);
    return false;
  }
  if (pid == 0) ExecChild(program, {kRigctldName, "-l"}, pipeEnds[1], parent);
  CloseDescriptor(pipeEnds[1]);
  FdCloser input(pipeEnds[0]);
  output.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(input.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "rigctld -l failed: " + TraceText(output.substr(0, std::min<std::size_t>(output.find('\n'), kLongestNote)));
    return false;
  }
  return true;
}

}  // namespace velmaro
