#include "platform/poll_waiter.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/links/serial_link.h"
#include "platform/process/emergency_receive.h"
#include "platform/process/process.h"
#include "platform/process/terminal_signals.h"
#include "platform/terminal/keyboard.h"

namespace velmaro {

namespace {

// No wait is longer than a day; the callers wait again.
constexpr double kLongestWait = 86400;

// Marks the program as at its wait for the signal handlers, on every way out.
class AtTheWait {
 public:
  AtTheWait() { terminal_signals::SetWaiting(true); }
  ~AtTheWait() { terminal_signals::SetWaiting(false); }
  AtTheWait(const AtTheWait&) = delete;
  AtTheWait& operator=(const AtTheWait&) = delete;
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
  // What the last wait found of the keyboard holds only until this one.
  if (toldAbsent_ != nullptr) {
    toldAbsent_->NoteInputKnownAbsent(false);
    toldAbsent_ = nullptr;
  }
  RunBeforeBlock();
  // No signal mask to change (two system calls a wait): from here a handler
  // only records its signal and writes the wake-up pipe, which the poll
  // watches, so that one that comes after this look still ends the poll.
  std::optional<AtTheWait> atTheWait(std::in_place);
  EndIfAsked();

  double until = deadline;
  if (keys != nullptr) until = std::min(until, keys->NextArrival());
  double now = clock_.Now();
  // The rest of a reply still on the line is not waited for byte by byte.
  const double quiet = link != nullptr ? link->QuietUntil() : 0;
  const bool watchLink = link != nullptr && link->Descriptor() >= 0 && quiet <= now;
  if (link != nullptr) until = std::min(until, quiet > now ? quiet : link->NextArrival());
  if (until <= now) {
    atTheWait.reset();
    EndIfAsked();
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
  const int wakeIndex = static_cast<int>(fds.size());
  const int wake = terminal_signals::WakeDescriptor();
  if (wake >= 0) fds.push_back({wake, POLLIN, 0});
  // Each source's watches follow the keyboard and the link, in the order of
  // the sources; first[i] is where source i's begin.
  std::vector<WaitSource::Watch> watches;
  std::vector<std::size_t> first;
  for (const WaitSource* source : Sources()) {
    first.push_back(watches.size());
    source->Watches(watches);
  }
  first.push_back(watches.size());
  const std::size_t sourceBase = fds.size();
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

  int ready = ppoll(fds.data(), fds.size(), timeoutOrNone, nullptr);
  atTheWait.reset();
  if (ready > 0 && wake >= 0 && (fds[static_cast<std::size_t>(wakeIndex)].revents & POLLIN) != 0) {
    terminal_signals::TakeWakes();
  }
  // A watched keyboard without input need not be asked again before the next wait.
  if (ready >= 0 && keyIndex >= 0) {
    const short events = fds[static_cast<std::size_t>(keyIndex)].revents;
    if ((events & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) {
      keys->NoteInputKnownAbsent(true);
      toldAbsent_ = keys;
    }
  }
  EndIfAsked();
  // Only what poll found ready is read or written: no read of an idle
  // client, no accept without a connection waiting. A failed ppoll (EINTR)
  // found nothing.
  const std::vector<WaitSource*>& sources = Sources();
  std::vector<WaitSource::Ready> found;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    found.clear();
    for (std::size_t w = first[i]; w < first[i + 1]; ++w) {
      const short events = ready > 0 ? fds[sourceBase + w].revents : 0;
      found.push_back({(events & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0, (events & (POLLOUT | POLLERR)) != 0});
    }
    sources[i]->Service(&found);
  }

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
