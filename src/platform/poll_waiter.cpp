#include "platform/poll_waiter.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/emergency_receive.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/serial_link.h"
#include "platform/terminal_signals.h"

namespace velmaro {

namespace {

// No wait is longer than a day; the callers wait again.
constexpr double kLongestWait = 86400;

// Holds the terminal's signals back from here to ppoll, so that one arriving
// while the screen is drawn or the timeout computed wakes ppoll at once.
class SignalsHeld {
 public:
  SignalsHeld() { sigprocmask(SIG_BLOCK, &terminal_signals::WaitSignals(), &before_); }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  const sigset_t& Before() const { return before_; }

 private:
  sigset_t before_;
};

// A signal ends the program here, between two steps: a command the program
// was sending has gone out whole, so the emergency bytes follow it cleanly.
[[noreturn]] void EndBySignal(int signal) {
  SendEmergencyReceive();
  throw ProgramExit{128 + signal};
}

void EndIfAsked() {
  if (int signal = terminal_signals::ExitSignal(); signal != 0) EndBySignal(signal);
}

}  // namespace

void PollWaiter::Wait(double deadline, Keyboard* keys, SerialLink* link) {
  SignalsHeld held;
  RunBeforeBlock();
  EndIfAsked();

  double until = deadline;
  if (keys != nullptr) until = std::min(until, keys->NextArrival());
  double now = clock_.Now();
  // The rest of a reply still on the line is not waited for byte by byte.
  const double quiet = link != nullptr ? link->QuietUntil() : 0;
  const bool watchLink = link != nullptr && link->Descriptor() >= 0 && quiet <= now;
  if (link != nullptr) until = std::min(until, quiet > now ? quiet : link->NextArrival());
  if (until <= now) {
    ServiceSources();
    EndIfAsked();
    return;
  }

  std::vector<pollfd> fds;
  int keyIndex = -1;
  if (keys != nullptr && keys->Descriptor() >= 0) {
    keyIndex = static_cast<int>(fds.size());
    fds.push_back({keys->Descriptor(), POLLIN, 0});
  }
  if (watchLink) fds.push_back({link->Descriptor(), POLLIN, 0});
  std::vector<WaitSource::Watch> watches;
  for (const WaitSource* source : Sources()) source->Watches(watches);
  for (const WaitSource::Watch& watch : watches) {
    const short events = static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0));
    fds.push_back({watch.descriptor, events, 0});
  }

  timespec timeout{};
  timespec* timeoutOrNone = nullptr;
  if (until != kNever) {
    double seconds = std::min(until - now, kLongestWait);
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_nsec = static_cast<long>(std::ceil((seconds - static_cast<double>(timeout.tv_sec)) * 1e9));
    if (timeout.tv_nsec >= 1000000000L) {
      ++timeout.tv_sec;
      timeout.tv_nsec = 0;
    }
    timeoutOrNone = &timeout;
  }

  terminal_signals::SetWaiting(true);
  int ready = ppoll(fds.data(), fds.size(), timeoutOrNone, &held.Before());
  terminal_signals::SetWaiting(false);
  EndIfAsked();
  ServiceSources();

  // A terminal that hung up reads nothing ever again, also when no hang-up
  // signal reached us (it reports the end of input as input): end as on
  // SIGHUP, rather than wake at once on every wait.
  if (ready > 0 && keyIndex >= 0) {
    const short events = fds[static_cast<std::size_t>(keyIndex)].revents;
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal_signals::NoteTerminalLost();
  }
  // So does one that the sources (the terminal's output) found gone.
  EndIfAsked();
}

}  // namespace velmaro
