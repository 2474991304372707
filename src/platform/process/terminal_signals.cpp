/*
 * Handles exit, stop, resize and crash signals so that the terminal gets its shell modes back even
 * when the normal unwinding is not reached. Install, SetProgramModes and SetEscapes fill one
 * shared state with signals blocked, and the handlers read it. The handlers pass news to the main
 * program through flags and a byte in a pipe; the program collects it with ExitSignal and the Take
 * calls. Uninstall hands the signals back to their earlier handlers.
 */
#include "platform/process/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/process/emergency_receive.h"
#include "platform/process/signal_mask.h"

namespace velmaro::terminal_signals {

namespace {

constexpr double kGraceSeconds = 1;

constexpr std::array kExitSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handlers read lives here, written before they can run.
struct EscapeText {
  std::array<char, 256> bytes{};
  std::size_t length = 0;
};

struct State {
  bool installed = false;
  int inputFd = -1;
  int outputFd = -1;
  termios shell{};
  termios program{};
  // Until SetProgramModes runs, a continue leaves the terminal modes alone.
  bool haveProgram = false;
  EscapeText restore;
  EscapeText reenter;
  struct sigaction previous[NSIG];
  sigset_t waitSignals;
  // The wake-up pipe: a handler writes a byte, the waiter's poll sees it.
  int wakeRead = -1;
  int wakeWrite = -1;
};
State state;

volatile sig_atomic_t exitSignal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t waiting = 0;

// Async-signal-safe: wakes a waiter about to block (or blocked) in poll.
void Wake() {
  if (state.wakeWrite < 0) return;
  // The interrupted code may be about to read errno.
  const int savedErrno = errno;
  const char byte = 0;
  // A full pipe already wakes the waiter: a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(state.wakeWrite, &byte, 1);
  errno = savedErrno;
}

// A short write goes on from where it ended; an error other than EINTR gives up, so a failing
// terminal does not keep a handler looping.
void WriteAll(int fd, const EscapeText& text) {
  std::size_t done = 0;
  while (done < text.length) {
    ssize_t n = write(fd, text.bytes.data() + done, text.length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// Async-signal-safe: write() and tcsetattr() only.
void RestoreFromHandler() {
  WriteAll(state.outputFd, state.restore);
  tcsetattr(state.inputFd, TCSANOW, &state.shell);
}

// Skips destructors and exit hooks, which must not run inside a handler. SIGINT (2) gives status
// 130.
[[noreturn]] void EndFromHandler(int signal) {
  SendEmergencyReceive();
  RestoreFromHandler();
  _exit(128 + signal);
}

void SetHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

void OnExitSignal(int signal) {
  if (waiting != 0) {
    // The waiter is at its poll; it sees the signal and ends the program.
    exitSignal = signal;
    Wake();
    return;
  }
  // An earlier signal is still waiting to be noticed, so this one does not wait for the grace
  // time.
  if (exitSignal != 0) EndFromHandler(signal);
  exitSignal = signal;
  Wake();
  alarm(static_cast<unsigned>(kGraceSeconds));
}

// Reports the signal that began the grace time, not SIGALRM: after SIGTERM (15) the status is 143.
void OnGraceOver(int) {
  if (exitSignal != 0) EndFromHandler(exitSignal);
}

void OnStop(int) {
  int savedErrno = errno;
  RestoreFromHandler();
  // With the default action back, the raise below stops the process instead of entering this
  // handler again.
  SetHandler(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs; without this the raise would stay pending and
  // the program would not stop here.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Here the program has been continued.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  SetHandler(SIGTSTP, OnStop, SA_RESTART);
  if (state.haveProgram) tcsetattr(state.inputFd, TCSANOW, &state.program);
  WriteAll(state.outputFd, state.reenter);
  continued = 1;
  Wake();
  errno = savedErrno;
}

void OnContinue(int) {
  // Also after a stop that the program could not prepare for (SIGSTOP).
  int savedErrno = errno;
  if (state.haveProgram) tcsetattr(state.inputFd, TCSANOW, &state.program);
  continued = 1;
  Wake();
  errno = savedErrno;
}

void OnResize(int) {
  resized = 1;
  Wake();
}

void OnCrash(int signal) {
  SendEmergencyReceive();
  RestoreFromHandler();
  // The raised signal stays pending until this handler returns, then meets the previous action,
  // such as a core dump.
  sigaction(signal, &state.previous[signal], nullptr);
  raise(signal);
}

// Text beyond 256 bytes is cut.
void CopyEscape(EscapeText& to, std::string_view text) {
  to.length = std::min(text.size(), to.bytes.size());
  std::memcpy(to.bytes.data(), text.data(), to.length);
}

struct Handled {
  int signal;
  void (*handler)(int);
};

}  // namespace

void Install(int inputFd, int outputFd, const termios& shell) {
  WithSignalsBlocked([&] {
    // A second Install would save these handlers as the previous ones, and Uninstall could no
    // longer give the originals back.
    if (state.installed) return;
    state.inputFd = inputFd;
    state.outputFd = outputFd;
    state.shell = shell;
    state.haveProgram = false;
    state.restore.length = 0;
    state.reenter.length = 0;
    exitSignal = 0;
    resized = 0;
    continued = 0;
    waiting = 0;
    sigemptyset(&state.waitSignals);
    // The pipe outlives Uninstall and is used again. Should pipe2 fail, both ends stay -1 and Wake
    // does nothing.
    if (state.wakeRead < 0) {
      int ends[2];
      if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        state.wakeRead = ends[0];
        state.wakeWrite = ends[1];
      }
    }
    std::array<Handled, kExitSignals.size() + kCrashSignals.size() + 4> handled{};
    std::size_t n = 0;
    for (int signal : kExitSignals) handled[n++] = {signal, OnExitSignal};
    for (int signal : kCrashSignals) handled[n++] = {signal, OnCrash};
    handled[n++] = {SIGALRM, OnGraceOver};
    handled[n++] = {SIGTSTP, OnStop};
    handled[n++] = {SIGCONT, OnContinue};
    handled[n++] = {SIGWINCH, OnResize};
    for (const Handled& h : handled) {
      struct sigaction action {};
      action.sa_handler = h.handler;
      sigemptyset(&action.sa_mask);
      // Exit signals must interrupt ppoll; the others may restart calls.
      action.sa_flags = h.handler == OnExitSignal ? 0 : SA_RESTART;
      sigaction(h.signal, &action, &state.previous[h.signal]);
    }
    for (int signal : kExitSignals) sigaddset(&state.waitSignals, signal);
    for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&state.waitSignals, signal);
    state.installed = true;
  });
}

void SetProgramModes(const termios& program) {
  WithSignalsBlocked([&] {
    state.program = program;
    state.haveProgram = true;
  });
}

void SetEscapes(std::string_view restore, std::string_view reenter) {
  WithSignalsBlocked([&] {
    CopyEscape(state.restore, restore);
    CopyEscape(state.reenter, reenter);
  });
}

void Uninstall() {
  WithSignalsBlocked([&] {
    if (!state.installed) return;
    // A grace alarm left running could arrive after the handlers are gone, and SIGALRM's default
    // action kills the process.
    alarm(0);
    for (int signal : kExitSignals) sigaction(signal, &state.previous[signal], nullptr);
    for (int signal : kCrashSignals) sigaction(signal, &state.previous[signal], nullptr);
    for (int signal : {SIGALRM, SIGTSTP, SIGCONT, SIGWINCH}) {
      sigaction(signal, &state.previous[signal], nullptr);
    }
    state.installed = false;
    waiting = 0;
  });
}

int ExitSignal() { return exitSignal; }

void NoteTerminalLost() {
  WithSignalsBlocked([] {
    // A signal already recorded keeps its place, and with it the exit status.
    if (exitSignal == 0) exitSignal = SIGHUP;
  });
}

bool TakeResized() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

bool TakeContinued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

const sigset_t& WaitSignals() { return state.waitSignals; }

void SetWaiting(bool isWaiting) { waiting = isWaiting ? 1 : 0; }

int WakeDescriptor() { return state.installed ? state.wakeRead : -1; }

// Reads until a short or failed read: 130 waiting bytes take reads of 64, 64 and 2. The pipe is
// non-blocking, so an empty one does not hang the caller.
void TakeWakes() {
  char bytes[64];
  while (state.wakeRead >= 0 && read(state.wakeRead, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {}
}

}  // namespace velmaro::terminal_signals
