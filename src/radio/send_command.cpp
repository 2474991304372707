#include "radio/send_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/process.h"
#include "radio/connect.h"
#include "screen/keys.h"
#include "state/session.h"

namespace velmaro {

namespace {

// Failure counts that change the behaviour of the transaction.
constexpr int kNoticeAbove = 5;
constexpr int kSilentFrom = 10;
constexpr int kForcedTimeOutAbove = 1000;

constexpr int kNoticeRow = 2;
constexpr int kNoticeColumn = 19;
constexpr std::string_view kNotice = "I/O Waiting!";
constexpr int kNoticeClearWidth = 13;
// The title line before the notice: the model name from column 3, then
// " @ COMn: " (9 characters).
constexpr int kTitleColumn = 3, kTitleTail = 9;

// The notice stands at column 19, after the title of a model name of up to
// seven characters; after a longer name (Knwd <12>) it moves right, so that
// the colon of the title stays.
int NoticeColumn(const RigState& rig) {
  return std::max(kNoticeColumn, kTitleColumn + static_cast<int>(rig.modelName.size()) + kTitleTail);
}

constexpr int kLinkErrorTone = 750;

constexpr int kFailureTextRow = 15;
constexpr int kQuestionRow = 18;
constexpr int kDialogColumn = 15;
constexpr int kAnswerColumn = 47;
constexpr std::string_view kFailureText = "Timeout error... no response from IF232C Interface!";
constexpr std::string_view kRetryQuestion = "Do you want to try again (Y/N)?";
// Below the failure text when the interface never raised clear-to-send.
constexpr int kClearToSendRow = 16;
constexpr std::string_view kClearToSendText = "Clear-to-send (CTS) stays low: check the RTS/CTS lines";
constexpr std::string_view kClearToSendAdvice = "of the cable, or start VELMARO with --flow=none.";

// While no radio answers, the device being tried stands after the notice,
// up to the title bar's clock.
constexpr int kTryingGap = 1;
constexpr int kTryingLastColumn = 69;

// The exit status when the user declines to try again.
constexpr int kDeclinedStatus = 1;

enum class Transaction { kCompleted, kLinkError };
enum class AfterRecovery { kReturn, kRestart };

bool IsFailedReply(const std::string& reply) {
  return reply.find_first_of("E?") != std::string::npos;
}

// "trying COM1: /dev/ttyUSB0" after the notice, the start of a long device
// cut off; with text "" the blanks that take it away.
void ShowDeviceTried(Session& session, std::optional<std::string> text = std::nullopt) {
  const int column = NoticeColumn(session.rig) + kNoticeClearWidth + kTryingGap;
  const std::size_t width = static_cast<std::size_t>(std::max(0, kTryingLastColumn - column + 1));
  if (!text) {
    std::string error;
    text = "trying COM" + session.rig.port + ": " + DeviceForPort(session, session.rig.port, error);
  }
  if (text->size() > width && width > 10) *text = "trying ..." + text->substr(text->size() - (width - 10));
  text->resize(width, ' ');
  session.screen.PutText(*text, 0, kNoticeRow, column);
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
  }

  // The deadline covers the whole reply, not each byte.
  Clock& clock = session.platform.clock;
  const double deadline = clock.Now() + kReplyDeadline;
  bool timedOut = false;
  int position = 0;
  while (position < replyLength) {
    const int byte = channel->ReadByte();
    if (byte == SerialLink::kLinkError) return Transaction::kLinkError;
    if (byte != SerialLink::kNoByte) {
      reply[static_cast<std::size_t>(position++)] = static_cast<char>(byte);
      continue;
    }
    if (clock.Now() >= deadline) {
      timedOut = true;
      break;
    }
    session.platform.waiter.Wait(deadline, nullptr, channel);
  }

  if (timedOut) {
    char note[80];
    std::snprintf(note, sizeof note, "time-out: %d of %d reply bytes within %.1f s", position, replyLength,
                  kReplyDeadline);
    channel->Note(note);
  }
  if (timedOut || IsFailedReply(reply)) {
    ++link.failureCount;
    if (link.failureCount > kNoticeAbove) link.waitNoticeShown = true;
  } else {
    link.failureCount = 0;
  }

  if (link.waitNoticeShown) {
    TextScreen& screen = session.screen;
    screen.PutTextAttr(kNotice, 0, kNoticeRow, NoticeColumn(session.rig), session.rig.colors.alert);
    if (session.rig.modelIndex == 0) ShowDeviceTried(session);
    // A key pressed while the notice is up drops the link; the key is used up.
    if (!session.platform.keyboard.ReadKey().empty()) {
      session.rig.modelIndex = 0;
      link.portSwitched = false;
      link.channel.reset();
    }
    if (link.failureCount == 0) {
      screen.PutText(std::string(kNoticeClearWidth, ' '), 0, kNoticeRow, NoticeColumn(session.rig));
      if (session.rig.modelIndex == 0) ShowDeviceTried(session, "");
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
  session.rig.repaintPending = true;
  session.screen.Clear(session.rig.colors.normal, session.rig.colors.background);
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
    ConnectRadio(session);
  } while (rebuild.again);
  if (rebuild.retryAnswered) FinishRetry(session);
}

void ShowLinkFailureDialog(Session& session) {
  TextScreen& screen = session.screen;
  screen.Clear(session.rig.colors.normal, session.rig.colors.background);
  screen.PutText(kFailureText, 0, kFailureTextRow, kDialogColumn);
  SerialLink* channel = session.link.channel.get();
  if (channel != nullptr && channel->ClearToSendLow()) {
    screen.PutText(kClearToSendText, 0, kClearToSendRow, kDialogColumn);
    screen.PutText(kClearToSendAdvice, 0, kClearToSendRow + 1, kDialogColumn);
  }
  screen.PutText(kRetryQuestion, 0, kQuestionRow, kDialogColumn);
  screen.ShowCursor(kQuestionRow, kAnswerColumn);
  session.Present();
}

// Entered when a link error interrupted the transaction.
AfterRecovery Recover(Session& session) {
  RigState& rig = session.rig;
  LinkState& link = session.link;
  // While no radio is identified, the other port is tried once, silently.
  if (rig.modelIndex == 0 && session.options.commandLine.empty() && !link.portSwitched) {
    rig.port = OtherPort(rig.port);
    link.portSwitched = true;
    const bool nested = link.rebuild.active;
    RebuildLink(session, false);
    return nested ? AfterRecovery::kReturn : AfterRecovery::kRestart;
  }

  session.platform.tone.Sound(kLinkErrorTone, kToneTick);
  ++link.failureCount;
  if (link.failureCount <= kNoticeAbove) return AfterRecovery::kReturn;

  ShowLinkFailureDialog(session);
  const std::string key = WaitOneKey(session.platform);
  if (key != "Y" && key != "y") EndProgram(kDeclinedStatus);
  if (link.channel) link.channel->DiscardInput();
  rig.modelIndex = 0;
  link.channel.reset();
  RebuildLink(session, true);
  return AfterRecovery::kReturn;
}

}  // namespace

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
