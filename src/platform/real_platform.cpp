/*
 * Builds the services for a run on a real terminal and puts the terminal back at its end.
 * Construction checks the terminal, opens the trace, takes the signals and only then starts the
 * screen. Restore undoes this; the destructor calls it directly, std::exit and std::terminate
 * reach it through the shared active pointer.
 */
#include "platform/real_platform.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "platform/files/posix_files.h"
#include "platform/links/link_opener.h"
#include "platform/links/wire_trace.h"
#include "platform/poll_waiter.h"
#include "platform/process/process.h"
#include "platform/process/terminal_signals.h"
#include "platform/terminal/bell_tone.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/tty_keyboard.h"
#include "platform/terminal/visible_keyboard.h"
#include "platform/time/real_clock.h"

namespace velmaro {

namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;

// The platform whose terminal std::exit and std::terminate put back.
RealPlatform* active = nullptr;
std::terminate_handler previousTerminate = nullptr;

void RestoreActive() {
  if (active != nullptr) active->Restore();
}

// The terminal goes back first, so that whatever the earlier handler prints lands on the shell's
// screen.
[[noreturn]] void RestoreThenTerminate() {
  RestoreActive();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

// Runs before Impl is built, so the modes read are the shell's, not yet changed by curses.
termios ShellModes() {
  if (isatty(kInputFd) == 0 || isatty(kOutputFd) == 0) {
    throw FatalError{"standard input and output must be a terminal", 1};
  }
  termios modes{};
  tcgetattr(kInputFd, &modes);
  return modes;
}

// The signal handlers are taken before curses starts, so that it installs
// none of its own, and given back after it has ended.
struct SignalScope {
  explicit SignalScope(const termios& shell) { terminal_signals::Install(kInputFd, kOutputFd, shell); }
  ~SignalScope() { terminal_signals::Uninstall(); }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
};

std::unique_ptr<WireTrace> OpenTrace(const std::string& path) {
  if (path.empty()) return nullptr;
  std::string error;
  std::unique_ptr<WireTrace> trace = WireTrace::Create(path, error);
  if (!trace) throw FatalError{error, 1};
  return trace;
}

}  // namespace

// Members are built in the order declared and destroyed in reverse. That order matters: a trace
// that fails to open throws before the signals and terminal are taken, and the terminal is
// destroyed before the signal scope.
struct RealPlatform::Impl {
  Impl(const TerminalOptions& options, const LinkOptions& linkOptions, const termios& shell)
      : trace(OpenTrace(linkOptions.tracePath)),
        signals(shell),
        terminal(options.colors, kInputFd, kOutputFd),
        keyboard(kInputFd, clock),
        waiter(clock),
        tone(clock, options.sound, [this] { terminal.Bell(); }),
        visibleKeyboard(keyboard, terminal, tone),
        links(linkOptions),
        tracingLinks(trace ? std::make_unique<TracingLinkOpener>(links, *trace) : nullptr),
        ticker(clock),
        platform{terminal, visibleKeyboard, clock, waiter, tone, files, Opener(), ticker} {
    waiter.AddSource(&terminal.Output());
    if (trace) platform.note = [this](std::string_view text) { trace->Line('!', text); };
  }

  // Called while platform is being initialised, so links and tracingLinks must be declared above
  // it.
  LinkOpener& Opener() { return tracingLinks ? static_cast<LinkOpener&>(*tracingLinks) : links; }

  RealClock clock;
  std::unique_ptr<WireTrace> trace;
  SignalScope signals;
  CursesTerminal terminal;
  TtyKeyboard keyboard;
  PollWaiter waiter;
  BellTone tone;
  // The pages read keys only while the terminal shows them.
  VisibleKeyboard visibleKeyboard;
  PosixFiles files;
  PosixLinkOpener links;
  std::unique_ptr<TracingLinkOpener> tracingLinks;
  Ticker ticker;
  Platform platform;
};

RealPlatform::RealPlatform(const TerminalOptions& options, const LinkOptions& links)
    : impl_(std::make_unique<Impl>(options, links, ShellModes())) {
  // The hooks are set once per process. Setting them again would save RestoreThenTerminate as its
  // own previous handler, and it would call itself without end.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(RestoreActive);
    previousTerminate = std::set_terminate(RestoreThenTerminate);
  }
  active = this;
}

RealPlatform::~RealPlatform() { Restore(); }

Platform& RealPlatform::platform() { return impl_->platform; }

WireTrace* RealPlatform::trace() { return impl_->trace.get(); }

// The terminal closes while the handlers are still in place, so a signal during Close is still
// handled. Clearing active keeps the exit hooks from reaching a destroyed object.
void RealPlatform::Restore() {
  impl_->terminal.Close();
  terminal_signals::Uninstall();
  if (active == this) active = nullptr;
}

}  // namespace velmaro
