/*
 * Puts the simulated radio behind a pseudo-terminal and does the I/O that the engine leaves out.
 * ParseSimOptions checks the arguments; RunSimHost then runs a single-threaded loop that advances
 * the engine to the present, writes the bytes that are due, flushes the trace and sleeps in poll
 * until the next deadline or input. Bytes from the pty go to the engine; lines from the control
 * pipe act on the link, the engine or the radio's front panel. Signals arrive through a pipe, so
 * the loop ends normally and the destructor can remove the link and the control pipe.
 */
#include "sim/sim_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/files/descriptor.h"
#include "sim/sim_models.h"

namespace velmaro::sim {

namespace {

constexpr int kMaxBaud = 4000000;
// Bounds the memory a writer without newlines can take up; a longer line is dropped whole.
constexpr std::size_t kMaxControlLine = 4096;

// Repeats facts kept elsewhere, such as the 11 bits a byte, the delay and meter limits and the
// option names in ParseSimOptions, so it has to be changed along with them.
const char kUsage[] =
    "Usage: velmaro-sim [--model N|NAME] [--link PATH] [--baud BITS_PER_SECOND | --baud 0]\n"
    "                   [--trace FILE] [--fault LIST] [--seconds S] [--control PATH]\n"
    "                   [--status-length N[,padded]] [--junk nul|high|endless]\n"
    "\n"
    "A simulated radio behind a pseudo-terminal. The first line on standard\n"
    "output is the path of the pty to open as the radio's serial port.\n"
    "\n"
    "  --model N|NAME   the radio, by number or by name (any case; default 1):\n"
    "                   1 TS-940S, 2 TS-811, 3 TS-711, 4 TS-440S, 5 R5000,\n"
    "                   6 TS-140S, 7 TS-790A, 8 TS-950S, 9 TS-850S (the number\n"
    "                   each reports to ID; any other from 0 to 999 is a Kenwood\n"
    "                   radio without a name); and by Hamlib's model numbers\n"
    "                   2037 TS-590SG (Kenwood, ID 023), 3073 IC-7300 (Icom\n"
    "                   CI-V, address 94h)\n"
    "  --link PATH      make PATH a symbolic link to the pty\n"
    "  --baud B         pace both directions at B bit/s, 11 bits a byte\n"
    "                   (default 4800, the TS-590SG 9600, the IC-7300 19200;\n"
    "                   0: no pacing)\n"
    "  --trace FILE     write 'SECONDS > COMMAND' for every command received and\n"
    "                   'SECONDS < REPLY' for every reply sent (seconds since the\n"
    "                   start; bytes other than printable ASCII as \\xHH; on the\n"
    "                   IC-7300 every byte in hex: FE FE 94 E0 03 FD)\n"
    "  --fault LIST     comma-separated faults: drop=P (reply lost), garble=P\n"
    "                   (one reply byte altered), error=P (?; instead), delay=MS,\n"
    "                   silent (no answers), seed=N (repeatable draws),\n"
    "                   mute=NAMES (these commands go unanswered), refuse=NAMES\n"
    "                   (answered with the radio's error: ?; or the CI-V FA frame);\n"
    "                   NAMES split by +, a Kenwood command by its two letters\n"
    "                   (mute=RT+XT+LK), a CI-V command by its leading bytes in\n"
    "                   hex (refuse=21+1C00: 21 names every 21 xx); neither is\n"
    "                   carried out\n"
    "  --seconds S      end after S seconds\n"
    "  --control PATH   create a named pipe: each line is a front-panel command\n"
    "                   (FA00007050000; MD3; TX; ...; on the IC-7300 a CI-V\n"
    "                   command in hex: 07 01; 05 00 00 05 07 00), LINK DOWN\n"
    "                   (the pty is closed, the link removed) or LINK UP (a new\n"
    "                   pty, its path printed as a new line, the link pointed\n"
    "                   at it), and the test controls STATUS LENGTH n [PADDED],\n"
    "                   STATUS PADDED, STATUS NORMAL, JUNK NUL|HIGH|ENDLESS|OFF\n"
    "                   (as the options), the meters' readings: SMETER n (the\n"
    "                   S-meter: SM; on the TS-850S, TS-950S and TS-790A, SM0;\n"
    "                   on the TS-590SG, 15 02 on the IC-7300), POWER n, SWR n,\n"
    "                   ALC n (read while transmitting: 15 11, 15 12, 15 13 on\n"
    "                   the IC-7300, SWR and ALC through RM on the TS-590SG;\n"
    "                   0 on receive), n from 0 to 30 on the Kenwoods, to 255\n"
    "                   on the IC-7300; MUTE NAMES, REFUSE NAMES (as mute=\n"
    "                   and refuse=, names split by commas: MUTE RT,XT;\n"
    "                   REFUSE 1C 00), ANSWER NAMES or ANSWER ALL (answered\n"
    "                   again)\n"
    "  --status-length N[,padded]\n"
    "                   answer IF with N bytes (the status cut, \";\" last), or\n"
    "                   with padded the same characters and blanks up to 38 bytes\n"
    "  --junk KIND      a bad line from the start: every reply as NUL bytes (nul),\n"
    "                   with the high bit set (high), or one line without end\n"
    "                   instead of any reply (endless)\n"
    "  --help           show this text\n"
    "\n"
    "Ends on SIGTERM, SIGINT or SIGHUP and removes the link and the pipe.\n";

// Used for whole numbers and for seconds. For a double, from_chars also accepts "inf" and "nan",
// so the caller has to check for those.
template <typename Number>
bool ReadNumber(const std::string& text, Number& number) {
  Number value{};
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size()) return false;
  number = value;
  return true;
}

// Expects a name that ParseSimOptions found in its list. An option that gets no branch here would
// land in the last one and be stored as the control path.
bool ReadOptionValue(const std::string& name, const std::string& value, SimOptions& options, std::string& error) {
  if (name == "model") {
    return ParseSimModel(value, options.model, error);
  } else if (name == "baud") {
    if (ReadNumber(value, options.baud) && options.baud >= 0 && options.baud <= kMaxBaud) return true;
    error = "--baud takes bits per second (0 for no pacing), not \"" + value + "\"";
  } else if (name == "seconds") {
    double seconds = 0;
    // "nan" fails the comparison with 0 and "inf" fails isfinite.
    if (ReadNumber(value, seconds) && seconds > 0 && std::isfinite(seconds)) {
      options.seconds = seconds;
      return true;
    }
    error = "--seconds takes a number of seconds above 0, not \"" + value + "\"";
  } else if (name == "fault") {
    return ParseFaults(value, options.faults, error);
  } else if (name == "status-length") {
    if (ParseStatusShape(value, options.statusShape, error)) return true;
    error = "--status-length: " + error;
  } else if (name == "junk") {
    // "off" is a valid junk kind for the control pipe but is refused as an option. The message
    // replaces the one from ParseJunk, which would offer it.
    if (ParseJunk(value, options.junk, error) && options.junk != JunkKind::kOff) return true;
    error = "--junk takes nul, high or endless, not \"" + value + "\"";
  } else {
    std::string& path = name == "link" ? options.link : name == "trace" ? options.trace : options.control;
    if (!value.empty()) {
      path = value;
      return true;
    }
    error = "--" + name + " takes a path";
  }
  return false;
}

// Set by the signal handler through a pipe, so that poll() wakes up.
int signalWrite = -1;

void OnSignal(int) {
  // The signal may interrupt code that is about to read errno after a failed call, and write can
  // overwrite it.
  int saved = errno;
  if (signalWrite >= 0) {
    // write may be called in a signal handler. The pipe does not block, so a full one cannot hang
    // the handler, and the bytes already in it wake the loop just as well.
    ssize_t written = write(signalWrite, "s", 1);
    (void)written;
  }
  errno = saved;
}

// Reads errno, so it has to be called before any cleanup that could change it; the callers below
// build the message first and close or unlink afterwards.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Owns the pty, the link, the control pipe, the trace file and the signal pipe. master_ below 0
// stands for a pulled cable: the engine keeps running, but nothing reaches a client.
class Host {
 public:
  explicit Host(const SimOptions& options)
      : options_(options), engine_(options.model, options.baud, options.faults) {
    engine_.radio().SetStatusShape(options.statusShape);
    // Time 0 is the moment that Setup later stores in start_, so junk set here is on the line from
    // the start.
    engine_.SetJunk(0, options.junk);
  }
  ~Host();
  // A copy would close the same descriptors and remove the same files a second time.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  int Run();

 private:
  double Now() const;
  bool Setup(std::string& error);
  bool OpenLine(std::string& error);
  void CloseLine();
  bool PointLink(std::string& error);
  void RemoveLink();
  bool OpenControl(std::string& error);
  void ReadWire();
  void WriteWire(const std::string& bytes);
  void ReadControl();
  void HandleControl(std::string line);
  void AnnounceLine();
  // The cable pulled: the pty closed, the link removed.
  void PullCable();
  // A new pty in place of the old one; stops the host when none can be made.
  void PlugCable();
  void FlushTrace();

  SimOptions options_;
  SimEngine engine_;
  // Zero of every time given to the engine and of the seconds in the trace.
  timespec start_{};
  int signalPipe_[2] = {-1, -1};
  int master_ = -1;
  int slave_ = -1;  // held open so that the pty survives clients that close it
  std::string ptyPath_;
  // The pty path that PointLink last wrote into the link; empty while there is no link of ours to
  // remove.
  std::string linkTarget_;
  int control_ = -1;
  int controlKeeper_ = -1;  // our own writer: no end of file between writers
  std::string controlBuffer_;
  bool controlOverlong_ = false;
  std::FILE* trace_ = nullptr;
  bool stopping_ = false;
};

Host::~Host() {
  // Goes before CloseLine, so that the link does not lead to a closed pty, whose name the system
  // may give to someone else.
  RemoveLink();
  CloseLine();
  // OpenControl sets control_ after it has made the pipe itself, so a file it refused to replace
  // is not removed here.
  if (control_ >= 0) {
    CloseDescriptor(control_);
    CloseDescriptor(controlKeeper_);
    unlink(options_.control.c_str());
  }
  if (trace_ != nullptr) std::fclose(trace_);
  // Cleared before the pipe is closed; a signal arriving in between would otherwise write to a
  // closed or reused descriptor.
  signalWrite = -1;
  for (int& fd : signalPipe_) CloseDescriptor(fd);
}

double Host::Now() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond part may be negative and the sum is still right: from 10.9 s to 12.1 s gives 2
  // - 0.8 = 1.2.
  return static_cast<double>(now.tv_sec - start_.tv_sec) + static_cast<double>(now.tv_nsec - start_.tv_nsec) * 1e-9;
}

// Runs once, before the loop. On failure it leaves what it has opened to the destructor. The
// control pipe and the link are ready before Run prints the pty path, so a client that waits for
// that line can use them at once.
bool Host::Setup(std::string& error) {
  clock_gettime(CLOCK_MONOTONIC, &start_);
  if (pipe(signalPipe_) != 0) {
    error = SystemError("cannot create a pipe");
    return false;
  }
  for (int fd : signalPipe_) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Set before the handlers are installed, so the first signal already finds the pipe.
  signalWrite = signalPipe_[1];
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  // Printing to a standard output whose reader has gone then fails with an error instead of ending
  // the process without cleanup.
  signal(SIGPIPE, SIG_IGN);

  if (!options_.trace.empty()) {
    trace_ = std::fopen(options_.trace.c_str(), "w");
    if (trace_ == nullptr) {
      error = SystemError("cannot write the trace file " + options_.trace);
      return false;
    }
  }
  if (!options_.control.empty() && !OpenControl(error)) return false;
  return OpenLine(error) && PointLink(error);
}

bool Host::OpenLine(std::string& error) {
  // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = SystemError("cannot create a pseudo-terminal");
    CloseLine();
    return false;
  }
  // ptsname returns a buffer that a later call may overwrite, which is why the name is copied into
  // ptyPath_.
  const char* name = ptsname(master_);
  slave_ = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    error = SystemError("cannot open the pseudo-terminal's slave side");
    CloseLine();
    return false;
  }
  ptyPath_ = name;
  // Raw, so that what the client sends is neither echoed nor translated
  // until the client sets its own line settings.
  termios settings{};
  tcgetattr(slave_, &settings);
  cfmakeraw(&settings);
  tcsetattr(slave_, TCSANOW, &settings);
  // Reads and writes on the pty must not block, or a client that stops reading would stall the
  // timing and the control pipe too.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  return true;
}

// HandleControl, WriteWire and Run test master_ for a negative value to see that the cable is out,
// so closing has to leave it at one.
void Host::CloseLine() {
  CloseDescriptor(master_);
  CloseDescriptor(slave_);
}

bool Host::PointLink(std::string& error) {
  if (options_.link.empty()) return true;
  struct stat info{};
  // lstat looks at the link itself and not at its target, so an old link may be replaced while an
  // ordinary file or directory is refused.
  if (lstat(options_.link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
    error = options_.link + " exists and is not a symbolic link";
    return false;
  }
  // A new link beside the old one, then renamed over it: never missing.
  std::string temporary = options_.link + ".tmp" + std::to_string(getpid());
  // symlink fails on an existing name, such as one left behind by an earlier process with the same
  // number.
  unlink(temporary.c_str());
  if (symlink(ptyPath_.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), options_.link.c_str()) != 0) {
    error = SystemError("cannot make the link " + options_.link);
    unlink(temporary.c_str());
    return false;
  }
  // Recorded after success, so RemoveLink does not touch a link that this host failed to make.
  linkTarget_ = ptyPath_;
  return true;
}

// Removes the link if it still points at our pty. Another process may have pointed it elsewhere in
// the meantime, and that link stays.
void Host::RemoveLink() {
  if (linkTarget_.empty()) return;
  std::array<char, PATH_MAX> target{};
  ssize_t length = readlink(options_.link.c_str(), target.data(), target.size() - 1);
  // readlink adds no terminating zero, so the text is built from the returned length; a failure
  // gives -1 and is skipped.
  if (length > 0 && std::string(target.data(), static_cast<std::size_t>(length)) == linkTarget_) {
    unlink(options_.link.c_str());
  }
  // Makes a second call harmless, as when the destructor runs after the cable was pulled.
  linkTarget_.clear();
}

bool Host::OpenControl(std::string& error) {
  const std::string& path = options_.control;
  struct stat info{};
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISFIFO(info.st_mode)) {
      error = path + " exists and is not a named pipe";
      return false;
    }
    // A pipe left over from an earlier run is replaced by a fresh one; anything else at that path
    // was refused above.
    unlink(path.c_str());
  }
  if (mkfifo(path.c_str(), 0600) != 0) {
    error = SystemError("cannot create the named pipe " + path);
    return false;
  }
  // The reading end comes first: opening it with O_NONBLOCK succeeds without a writer, whereas
  // opening the writing end that way fails while nobody reads.
  control_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  controlKeeper_ = control_ < 0 ? -1 : open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (controlKeeper_ < 0) {
    error = SystemError("cannot open the named pipe " + path);
    CloseDescriptor(control_);
    unlink(path.c_str());
    return false;
  }
  return true;
}

void Host::AnnounceLine() {
  std::printf("%s\n", ptyPath_.c_str());
  // Standard output is buffered in blocks when it is a pipe or a file, and a program waiting for
  // the path would not get it without the flush.
  std::fflush(stdout);
}

// Takes one buffer a call. What is left makes the next poll return at once, so the engine gets to
// run in between.
void Host::ReadWire() {
  char buffer[4096];
  ssize_t count = read(master_, buffer, sizeof buffer);
  if (count > 0) {
    engine_.Input(Now(), std::string_view(buffer, static_cast<std::size_t>(count)));
    return;
  }
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // The pty failed under us: carry on with a new one, as after LINK UP.
  std::fprintf(stderr, "velmaro-sim: %s failed, opening a new pty\n", ptyPath_.c_str());
  // The old pty has to be closed first, since OpenLine overwrites master_ and slave_ without
  // closing them.
  PullCable();
  PlugCable();
}

void Host::PullCable() {
  // Drops what is still queued, so that replies meant for the old pty do not come out of the next
  // one.
  engine_.CutLine();
  RemoveLink();
  CloseLine();
}

// Expects the line to be closed. The new pty usually has another path, hence the new link and the
// new announcement.
void Host::PlugCable() {
  std::string error;
  if (!OpenLine(error) || !PointLink(error)) {
    std::fprintf(stderr, "velmaro-sim: %s\n", error.c_str());
    stopping_ = true;
    return;
  }
  AnnounceLine();
}

void Host::WriteWire(const std::string& bytes) {
  // While the cable is out, bytes that fall due are thrown away here; the engine has already
  // counted them as sent.
  if (master_ < 0 || bytes.empty()) return;
  // Bytes that the pty cannot take (nobody reads it) are lost, as on a line.
  ssize_t written = write(master_, bytes.data(), bytes.size());
  (void)written;
}

// Puts lines together across reads: "FA0000" in one and "7050000;" with its newline in the next
// are handled as one line. Once a line is too long, the rest is skipped up to the newline, where
// the flag is reset and the next line starts afresh.
void Host::ReadControl() {
  char buffer[1024];
  ssize_t count = read(control_, buffer, sizeof buffer);
  if (count <= 0) return;
  for (char c : std::string_view(buffer, static_cast<std::size_t>(count))) {
    if (c != '\n') {
      if (controlBuffer_.size() < kMaxControlLine) {
        controlBuffer_ += c;
      } else {
        controlOverlong_ = true;
      }
      continue;
    }
    if (controlOverlong_) {
      std::fprintf(stderr, "velmaro-sim: front panel: line too long, ignored\n");
    } else {
      HandleControl(controlBuffer_);
    }
    controlBuffer_.clear();
    controlOverlong_ = false;
  }
}

void Host::HandleControl(std::string line) {
  const char* blanks = " \t\r";
  // For a line of blanks find_first_not_of gives npos and all of it is erased; the next step then
  // turns npos + 1 into 0, which is valid on an empty string.
  line.erase(0, line.find_first_not_of(blanks));
  line.erase(line.find_last_not_of(blanks) + 1);
  if (line.empty()) return;
  if (line == "LINK DOWN") {
    // A repeated LINK DOWN or LINK UP does nothing, so a pty in use is not replaced by accident.
    if (master_ >= 0) PullCable();
    return;
  }
  if (line == "LINK UP") {
    if (master_ < 0) PlugCable();
    return;
  }
  std::string error;
  switch (ApplyControl(engine_, Now(), line, error)) {
    case ControlResult::kDone: return;
    case ControlResult::kBad:
      std::fprintf(stderr, "velmaro-sim: control: %s\n", error.c_str());
      return;
    // Leaves the switch, and the line is tried as a front-panel command.
    case ControlResult::kNotControl: break;
  }
  if (!engine_.FrontPanel(Now(), line)) {
    std::fprintf(stderr, "velmaro-sim: front panel: not possible on this radio: %s\n", line.c_str());
  }
}

void Host::FlushTrace() {
  // Taken even without a trace file, since the engine goes on collecting lines and they would pile
  // up.
  std::vector<std::string> lines = engine_.TakeTrace();
  if (trace_ == nullptr || lines.empty()) return;
  for (const std::string& line : lines) std::fprintf(trace_, "%s\n", line.c_str());
  // Lets a test read the file while the host is still running.
  std::fflush(trace_);
}

// Each round advances the engine first and asks for the next deadline afterwards, since advancing
// is what moves that deadline. Returns 1 when the setup or poll fails.
int Host::Run() {
  std::string error;
  if (!Setup(error)) {
    std::fprintf(stderr, "velmaro-sim: %s\n", error.c_str());
    return 1;
  }
  AnnounceLine();
  double end = options_.seconds ? *options_.seconds : kNoDeadline;
  while (!stopping_) {
    double now = Now();
    if (now >= end) break;
    WriteWire(engine_.Advance(now));
    FlushTrace();

    double due = std::min(engine_.NextDue(), end);
    // -1 makes poll wait without limit, for when neither the engine nor --seconds sets a deadline.
    int timeout = -1;
    if (due < kNoDeadline) {
      // Rounds up: 0.4 ms becomes 1. Rounded down to 0, poll would return at once and the loop
      // would spin until the deadline.
      double ms = std::ceil((due - Now()) * 1000.0);
      timeout = ms <= 0 ? 0 : ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = {signalPipe_[0], POLLIN, 0};
    // Positions in fds, or -1 when that descriptor is not open; the signal pipe is always at 0.
    int wire = -1;
    int panel = -1;
    if (master_ >= 0) {
      wire = static_cast<int>(count);
      fds[count++] = {master_, POLLIN, 0};
    }
    if (control_ >= 0) {
      panel = static_cast<int>(count);
      fds[count++] = {control_, POLLIN, 0};
    }
    if (poll(fds.data(), count, timeout) < 0) {
      // Usually one of the signals handled above; its byte is in the pipe by now, and the next
      // poll reports it.
      if (errno == EINTR) continue;
      std::fprintf(stderr, "velmaro-sim: %s\n", SystemError("poll").c_str());
      return 1;
    }
    if (fds[0].revents != 0) stopping_ = true;
    // Tests for any event and not just POLLIN, so that an error or hangup on the pty also gets to
    // ReadWire, which replaces the pty.
    if (wire >= 0 && fds[static_cast<std::size_t>(wire)].revents != 0) ReadWire();
    if (panel >= 0 && fds[static_cast<std::size_t>(panel)].revents != 0) ReadControl();
  }
  // Sends what came due during the last round. Replies due later are not waited for.
  WriteWire(engine_.Advance(Now()));
  FlushTrace();
  return 0;
}

}  // namespace

// Reads all arguments first and checks what depends on the radio afterwards, because --model may
// follow --fault or --status-length. On Bad, options may already hold some of the values.
OptionsResult ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error) {
  bool baudGiven = false;
  static const std::array<std::string, 9> kValued = {"model",   "link",    "baud",          "trace", "fault",
                                                     "seconds", "control", "status-length", "junk"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return OptionsResult::Help;
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument \"" + arg + "\"";
      return OptionsResult::Bad;
    }
    // Splits at the first "=", so "--fault=drop=0.1" gives the name "fault" and the value
    // "drop=0.1". The leading "--" was checked above, so equals is at least 2 and the subtraction
    // cannot wrap.
    std::size_t equals = arg.find('=');
    std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (std::find(kValued.begin(), kValued.end(), name) == kValued.end()) {
      error = "unknown option \"" + arg + "\"";
      return OptionsResult::Bad;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, even one that begins with "--".
      value = args[++i];
    } else {
      error = "--" + name + " needs a value";
      return OptionsResult::Bad;
    }
    if (!ReadOptionValue(name, value, options, error)) return OptionsResult::Bad;
    baudGiven = baudGiven || name == "baud";
  }
  // Waits until the model is final, as the default speed depends on it.
  if (!baudGiven) options.baud = DefaultBaud(options.model);
  // A trial run against the chosen radio. The engine's constructor ignores the error for a bad
  // name, so this is where the user gets to see it.
  for (const NamedFault& named : options.faults.commands) {
    CommandFaults check;
    if (!check.Set(*MakePersonality(options.model), named.fault, named.names, error)) {
      error = "--fault " + std::string(named.fault == CommandFault::kMute ? "mute" : "refuse") + "=" + named.names +
              ": " + error;
      return OptionsResult::Bad;
    }
  }
  // A shape equal to the default means that none was asked for, which suits every radio.
  if (options.statusShape != StatusShape{} && !MakePersonality(options.model)->HasStatusReply()) {
    error = "--status-length: the " + std::string(SimModelName(options.model)) + " has no status reply";
    return OptionsResult::Bad;
  }
  return OptionsResult::Run;
}

const char* SimUsage() { return kUsage; }

int RunSimHost(const SimOptions& options) {
  // A local object, so its destructor has cleaned up by the time the exit code is returned, after
  // a failed setup as well.
  Host host(options);
  return host.Run();
}

}  // namespace velmaro::sim
