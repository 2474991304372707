#include "radio/send_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/process/emergency_receive.h"
#include "platform/process/process.h"
#include "radio/connect.h"
#include "state/session.h"

namespace velmaro {

namespace {

// Failure counts that change the behaviour of the transaction.
constexpr int kNoticeAbove = 5;
constexpr int kSilentFrom = 10;
constexpr int kForcedTimeOutAbove = 1000;

constexpr int kLinkErrorTone = 750;

// The exit status when the user declines to try again.
constexpr int kDeclinedStatus = 1;

enum class Transaction { kCompleted, kLinkError };
enum class AfterRecovery { kReturn, kRestart };

constexpr std::string_view kEmergencyReceive = "RX;";

// Every "TX" that goes out, from any caller, arms the receive command for a
// program ended by a signal; every "RX" that goes out disarms it.
void FollowTransmitter(LinkState& link, std::string_view sent) {
  if (sent.starts_with("TX")) {
    link.transmitterKeyed = true;
  } else if (sent.starts_with("RX")) {
    link.transmitterKeyed = false;
  } else {
    return;
  }
  ArmEmergencyReceive(link);
}

// "trying COM1: /dev/ttyUSB0": the device being tried, while no radio is
// identified yet; "" once one is.
std::string DeviceTried(const Session& session) {
  if (session.rig.modelIndex != 0) return {};
  std::string error;
  return "trying COM" + session.rig.port + ": " + DeviceForPort(session, session.rig.port, error);
}

// One exchange: discard what waits, send the command, read the reply against
// the deadline, count the failure or clear the count, show or clear the
// waiting notice. kLinkError abandons it where the error happened, with reply
// holding what had arrived so far.
Transaction RunTransaction(Session& session, std::string_view command, std::string& reply,
                           int replyLength) {
  LinkState& link = session.link;
  // Blanks first: a transaction abandoned on a closed port must not leave the
  // caller an earlier reply to read.
  reply.assign(kReplySize, ' ');
  SerialLink* channel = link.channel.get();
  if (channel == nullptr || !channel->DiscardInput()) return Transaction::kLinkError;
  if (link.failureCount > kForcedTimeOutAbove) {
    link.failureCount = 0;
    return Transaction::kLinkError;
  }
  if (link.failureCount < kSilentFrom) {
    // The radio ends a command at its first ";": a parameter that holds one
    // (typed, or read from a file) must not start a command of its own.
    std::string wire(command.substr(0, command.find(';')));
    wire += ';';
    if (!channel->Send(wire)) return Transaction::kLinkError;
    FollowTransmitter(link, wire);
  }
  channel->ExpectReply(replyLength);

  // The deadline covers the whole reply, not each byte. A reply ends at its
  // ";": one shorter than asked for is complete, the rest stays blank.
  Clock& clock = session.platform.clock;
  const double deadline = clock.Now() + kReplyDeadline;
  bool timedOut = false;
  int received = 0;
  while (received < replyLength) {
    const int byte = channel->ReadByte();
    if (byte == SerialLink::kLinkError) return Transaction::kLinkError;
    if (byte != SerialLink::kNoByte) {
      reply[static_cast<std::size_t>(received++)] = static_cast<char>(byte);
      if (byte == ';') break;
      continue;
    }
    if (clock.Now() >= deadline) {
      timedOut = true;
      break;
    }
    session.platform.waiter.Wait(deadline, nullptr, channel);
  }
  const bool failed =
      replyLength > 0 &&
      (timedOut || !IsWellFormedReply(command, std::string_view(reply).substr(0, static_cast<std::size_t>(received))));
  // A line that answers junk costs the whole wait, as a silent one does, so
  // that a flood of junk fails no faster than silence.
  if (failed && !timedOut) {
    while (clock.Now() < deadline) session.platform.waiter.Wait(deadline, nullptr, nullptr);
  }

  if (timedOut) {
    char note[80];
    std::snprintf(note, sizeof note, "time-out: %d of %d reply bytes within %.1f s", received, replyLength,
                  kReplyDeadline);
    channel->Note(note);
  }
  if (failed) {
    ++link.failureCount;
    if (link.failureCount > kNoticeAbove) link.waitNoticeShown = true;
  } else {
    link.failureCount = 0;
  }

  if (link.waitNoticeShown) {
    // A key pressed while the notice is up drops the link.
    if (link.observer && link.observer->Waiting(DeviceTried(session))) {
      session.rig.modelIndex = 0;
      link.portSwitched = false;
      link.channel.reset();
    }
    if (link.failureCount == 0) {
      if (link.observer) link.observer->Answering(session.rig.modelIndex == 0);
      link.waitNoticeShown = false;
    }
  }
  return Transaction::kCompleted;
}

std::string OtherPort(const std::string& port) { return port == "1" ? "2" : "1"; }

// What is left to do after the user answered "Y" and the link was rebuilt.
void FinishRetry(Session& session) {
  session.link.portSwitched = false;
  session.link.failureCount = 0;
  if (session.link.observer) session.link.observer->Reconnected();
}

// The link-failure question through the observer; note, when given, says why
// the last "Y" failed. Returns when the answer is yes; anything else (or no
// observer to ask) ends the program.
void AskToTryAgain(Session& session, std::string_view note) {
  LinkObserver* observer = session.link.observer.get();
  const SerialLink* channel = session.link.channel.get();
  const bool clearToSendLow = note.empty() && channel != nullptr && channel->ClearToSendLow();
  if (observer == nullptr || !observer->AskToTryAgain(note, clearToSendLow)) EndProgram(kDeclinedStatus);
  observer->Reconnecting();
}

// Marks the recovery as running ConnectRadio for as long as it does.
class RebuildScope {
 public:
  explicit RebuildScope(LinkRebuild& rebuild) : rebuild_(rebuild) { rebuild_.active = true; }
  ~RebuildScope() { rebuild_ = LinkRebuild{}; }
  RebuildScope(const RebuildScope&) = delete;
  RebuildScope& operator=(const RebuildScope&) = delete;

 private:
  LinkRebuild& rebuild_;
};

// Opens the port of rig.port again and identifies the radio. From inside the
// ConnectRadio of a running recovery the request goes to that recovery, which
// connects again as soon as its ConnectRadio has stopped.
void RebuildLink(Session& session, bool retryAnswered) {
  LinkRebuild& rebuild = session.link.rebuild;
  if (rebuild.active) {
    rebuild.again = true;
    rebuild.retryAnswered = rebuild.retryAnswered || retryAnswered;
    return;
  }
  RebuildScope scope(rebuild);
  rebuild.retryAnswered = retryAnswered;
  do {
    rebuild.again = false;
    try {
      ConnectRadio(session);
    } catch (const FatalError& failure) {
      // "Y" while the device is still missing (the adapter unplugged, the
      // bridge down): say so and ask again instead of ending the program.
      if (!rebuild.retryAnswered) throw;
      AskToTryAgain(session, failure.message);
      rebuild.again = true;
    }
  } while (rebuild.again);
  if (rebuild.retryAnswered) FinishRetry(session);
}

// Entered when a link error interrupted the transaction.
AfterRecovery Recover(Session& session) {
  RigState& rig = session.rig;
  LinkState& link = session.link;
  // While no radio is identified, the other port is tried once, silently;
  // never a port that was chosen, by a word or by naming a device.
  const bool portChosen = !session.options.commandLine.empty() || session.options.deviceNamed;
  if (rig.modelIndex == 0 && !portChosen && !link.portSwitched) {
    rig.port = OtherPort(rig.port);
    link.portSwitched = true;
    const bool nested = link.rebuild.active;
    RebuildLink(session, false);
    return nested ? AfterRecovery::kReturn : AfterRecovery::kRestart;
  }

  session.platform.tone.Sound(kLinkErrorTone, kToneTick);
  ++link.failureCount;
  if (link.failureCount <= kNoticeAbove) return AfterRecovery::kReturn;

  AskToTryAgain(session, {});
  if (link.channel) link.channel->DiscardInput();
  rig.modelIndex = 0;
  link.channel.reset();
  RebuildLink(session, true);
  return AfterRecovery::kReturn;
}

}  // namespace

bool IsWellFormedReply(std::string_view command, std::string_view received) {
  if (received.size() < 3 || received.back() != ';') return false;
  if (received.substr(0, 2) != command.substr(0, 2)) return false;
  // An error mark anywhere fails the reply.
  if (received.find_first_of("E?") != std::string_view::npos) return false;
  if (command.substr(0, 2) == "ID") {
    return received.size() == kIdReplyLength &&
           std::all_of(received.begin() + 2, received.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
  }
  return true;
}

void ArmEmergencyReceive(const LinkState& link) {
  const int fd = link.channel ? link.channel->Descriptor() : -1;
  if (link.transmitterKeyed && fd >= 0) {
    SetEmergencyReceive(fd, kEmergencyReceive);
  } else {
    ClearEmergencyReceive();
  }
}

void LetTheNextCommandGoOut(LinkState& link) {
  link.failureCount = std::min<std::int16_t>(link.failureCount, kSilentFrom - 1);
}

void SendCommand(Session& session, std::string_view command, std::string& reply, int replyLength) {
  replyLength = std::clamp(replyLength, 0, kReplySize);
  // A port switch starts the transaction again on the new port.
  while (RunTransaction(session, command, reply, replyLength) == Transaction::kLinkError) {
    if (Recover(session) == AfterRecovery::kReturn) return;
  }
}

void SendCommand(Session& session, std::string_view command) {
  std::string reply;
  SendCommand(session, command, reply, 0);
}

}  // namespace velmaro
