#include "server/rig_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "models/models.h"
#include "radio/freq_text.h"
#include "radio/send_command.h"
#include "radio/status_text.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

// Commands a client may have skipped as unknown before it is dropped.
constexpr int kMaxUnknown = 16;
// Lines taken from the clients at one step boundary; the rest wait for the next.
constexpr int kLinesPerBoundary = 32;
// The longest walk of the RIT/XIT offset, in steps of the radio.
constexpr int kMaxOffsetSteps = 999;
// Steps sent before a query that waits for them (3 bytes each: 16 take 110 ms
// of line time at 4800 bit/s, well inside a reply's deadline).
constexpr int kStepsPerSync = 16;
// How long the line must stay silent before a read after a refused setting:
// a few byte times at 4800 bit/s.
constexpr double kQuietSeconds = 0.02;
constexpr int kClientsWidth = 11;
// Replies of the read-backs: "FA" and 11 digits, "MD" and a digit, each with ";".
constexpr std::size_t kFrequencyDigits = 11;
constexpr int kFrequencyReplyLength = 14;
constexpr int kModeReplyLength = 4;
// The replies to "FL;" ("FL" and two filter codes) and "SM;" ("SM" and four digits).
constexpr int kFilterReplyLength = 9;
constexpr int kSMeterReplyLength = 7;

std::int64_t DigitsValue(const std::string& digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}


// The radio of the session as a client sees it. radioFree says whether this
// is a step boundary where commands may go to the radio.
class SessionRig : public RigAccess {
 public:
  SessionRig(Session& session, const RigServerHooks& hooks, bool radioFree)
      : session_(session), rig_(session.rig), hooks_(hooks), radioFree_(radioFree) {}

  bool keyed = false;   // a "T 1" went out
  bool failed = false;  // the radio or its link failed

  int Read(RigView& view) override {
    if (!HaveRadio()) return Fail(NoRadio());
    const double now = session_.platform.clock.Now();
    if (radioFree_ && (rig_.statusTime < 0 || now - rig_.statusTime >= kStatusFreshSeconds)) {
      if (!Refresh()) return Fail(kRigTimedOut);
    }
    if (rig_.statusTime < 0) return Fail(kRigTimedOut);
    Fill(view);
    return kRigOk;
  }

  int SetFrequency(int vfo, std::int64_t hertz) override {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%011lld", static_cast<long long>(hertz));
    const char letter = vfo == 1 ? 'B' : 'A';
    auto took = [&](const RigView& view) {
      return view.vfo == 2 || (vfo == 1 ? view.frequencyB : view.frequencyA) == hertz;
    };
    if (Unchanged([&](const RigView& view) { return view.vfo != 2 && took(view); })) return kRigOk;
    // The frequency is read back alone: "FA;" after "FA...", not the whole status.
    const std::string query = std::string("F") + letter;
    return Set(query + digits, took, Check{query, kFrequencyReplyLength, [this, letter](const std::string& reply) {
                                             return TakeFrequency(letter, reply);
                                           }});
  }

  int SetMode(int digit) override {
    auto took = [&](const RigView& view) { return view.modeDigit == digit; };
    if (Unchanged(took)) return kRigOk;
    // Read back with "MD;" where the radio answers it; else the short check.
    if (ModelFor(rig_.modelIndex).queries.mode) {
      return Set("MD" + std::to_string(digit), took,
                 Check{"MD", kModeReplyLength, [this](const std::string& reply) { return TakeMode(reply[2] - '0'); }});
    }
    return Set("MD" + std::to_string(digit), took, ShortCheck([this, digit] { return TakeMode(digit); }));
  }

  int SelectVfo(int vfo) override {
    auto took = [&](const RigView& view) { return view.vfo == vfo; };
    if (Unchanged(took)) return kRigOk;
    // A radio without "FN" (the TS-950S) selects the VFO with "FR".
    const std::string command =
        (SelectsReceiveTransmit(ModelFor(rig_.modelIndex)) ? "FR" : "FN") + std::to_string(vfo);
    // The VFO changes more than one field of the status: it is read whole.
    return Set(command, took);
  }

  int SetTransmit(bool on) override {
    // As the space bar does: the state says transmitting from here on, so
    // that every way out of the program puts the radio back to receive.
    if (on) keyed = true;
    return Set(
        on ? "TX" : "RX", [&](const RigView& view) { return view.transmitting == on; },
        ShortCheck([this, on] { return TakeFlag(kStatusTransmit, on); }));
  }

  int SetSplit(bool on) override {
    auto took = [&](const RigView& view) { return view.split == on; };
    if (Unchanged(took)) return kRigOk;
    return Set(on ? "SP1" : "SP0", took, ShortCheck([this, on] { return TakeFlag(kStatusSplit, on); }));
  }

  int ReadPassband(int& hertz) override {
    std::string reply;
    if (int error = Exchange("FL", reply, kFilterReplyLength); error != kRigOk) return error;
    hertz = FilterPassband(reply);
    return kRigOk;
  }

  int SetPassband(int hertz) override {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    SendCommand(session_, "FL" + std::string(FilterCodes(hertz)));
    return HaveRadio() ? kRigOk : Fail(NoRadio());
  }

  int ReadSMeter(int& raw) override {
    std::string reply;
    if (int error = Exchange("SM", reply, kSMeterReplyLength); error != kRigOk) return error;
    raw = 0;
    for (char c : StatusField(reply, 3, 4)) {
      if (c < '0' || c > '9') return Fail(kRigProtocol);
      raw = raw * 10 + (c - '0');
    }
    return kRigOk;
  }

  int ReadLock(bool& on) override {
    std::string reply;
    if (int error = Exchange("LK", reply, kLockReplyLength); error != kRigOk) return error;
    on = reply[2] == '1';
    rig_.lockOn = on;
    return kRigOk;
  }

  int SetLock(bool on) override {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    SendCommand(session_, on ? "LK1" : "LK0");
    bool now = !on;
    if (int error = ReadLock(now); error != kRigOk) return error;
    return now == on ? kRigOk : Fail(kRigRejected);
  }

  int SelectMemory(int channel) override {
    // The bank column blank, as the TS-440S and R5000 need it.
    char command[8];
    std::snprintf(command, sizeof command, "MC %02d", channel);
    return Set(command, [&](const RigView& view) { return view.memoryChannel == channel; });
  }

  int SendRaw(const std::string& command, std::string& reply) override {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    std::string name = command.substr(0, 2);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (command.size() > 2 || name == "TX" || name == "RX") {
      // A setting has no reply, "TX;" and "RX;" neither. A raw "TX" keys
      // the transmitter as "T 1" does, and is watched as that is.
      if (name == "TX") keyed = true;
      SendCommand(session_, command);
      if (!HaveRadio()) return Fail(NoRadio());
      if (name == "TX" || name == "RX") Refresh();
      reply.clear();
      return kRigOk;
    }
    std::string received;
    SendCommand(session_, command, received, kReplySize);
    if (!HaveRadio()) return Fail(NoRadio());
    const std::size_t end = received.find(';');
    // A read the radio refuses ("?;") or leaves unanswered counts as a
    // failed exchange of the link; a status read after it, answered, shows
    // the link sound again, so that a client's raw commands never bring the
    // link-failure notice of a sound line.
    if (end == std::string::npos || !IsWellFormedReply(command, received.substr(0, end + 1))) Refresh();
    if (end == std::string::npos) return Fail(kRigTimedOut);
    reply = received.substr(0, end + 1);
    return kRigOk;
  }

  int SetOffset(bool xit, bool on, int hertz) override {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    const bool wasOn = xit ? rig_.xitOn : rig_.ritOn;
    if (on != wasOn) SendCommand(session_, std::string(xit ? "XT" : "RT") + (on ? "1" : "0"));
    // The radio moves the shared offset one step per RU or RD; a client's
    // offset is walked to in those steps, and what the radio then holds is
    // what the client reads back.
    if (on) {
      const int from = OffsetHertz(rig_.statusText);
      const OffsetControl& offset = xit ? ModelFor(rig_.modelIndex).xit : ModelFor(rig_.modelIndex).rit;
      const int stepHertz = offset.step > 0 ? offset.step : 10;
      int steps = (std::clamp(hertz, offset.low, offset.high) - from) / stepHertz;
      if (steps > kMaxOffsetSteps) steps = kMaxOffsetSteps;
      if (steps < -kMaxOffsetSteps) steps = -kMaxOffsetSteps;
      // A set command gets no reply, so nothing waits for it to leave: steps
      // sent in one go queue up on the line, and the reply to the status
      // query behind them would miss its deadline. A lock query after every
      // few steps waits until they are on the wire.
      const int count = steps < 0 ? -steps : steps;
      for (int i = 0; i < count && HaveRadio(); ++i) {
        SendCommand(session_, steps > 0 ? "RU" : "RD");
        if (i % kStepsPerSync == kStepsPerSync - 1) {
          std::string reply;
          SendCommand(session_, "LK", reply, kLockReplyLength);
        }
      }
    }
    if (!HaveRadio()) return Fail(NoRadio());
    if (!Refresh()) return Fail(kRigTimedOut);
    RigView view;
    Fill(view);
    return (xit ? view.xit : view.rit) == on ? kRigOk : Fail(kRigRejected);
  }

 private:
  bool HaveRadio() const { return session_.link.channel != nullptr && rig_.modelIndex != 0; }
  // No radio identified yet (none answers on the port): rigctld's open of
  // such a radio fails with a time-out, and so do the requests here, at once.
  int NoRadio() const { return rig_.modelIndex == 0 ? kRigTimedOut : kRigIoError; }

  // A read of the radio's own: the reply, starting with the command's letters.
  int Exchange(const char* command, std::string& reply, int length) {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    SendCommand(session_, command, reply, length);
    if (!HaveRadio()) return Fail(NoRadio());
    if (!reply.starts_with(command) || reply.size() < static_cast<std::size_t>(length)) return Fail(kRigTimedOut);
    return kRigOk;
  }
  bool Free() const { return radioFree_ && HaveRadio() && rig_.pollEnabled; }

  int Fail(int error) {
    failed = true;
    return error;
  }

  // Drops what arrives until the line has been quiet for a while (the tail
  // of a reply that came late); it waits in the waiter, as a reply does.
  void LetLineGoQuiet() {
    SerialLink* channel = session_.link.channel.get();
    Clock& clock = session_.platform.clock;
    double quietUntil = clock.Now() + kQuietSeconds;
    while (channel != nullptr && clock.Now() < quietUntil) {
      const int byte = channel->ReadByte();
      if (byte == SerialLink::kLinkError) return;
      if (byte != SerialLink::kNoByte) {
        quietUntil = clock.Now() + kQuietSeconds;
        continue;
      }
      session_.platform.waiter.Wait(quietUntil, nullptr, channel);
    }
  }

  // The status reply and the other VFO, read now; false when the radio did not answer.
  bool Refresh() {
    const double before = rig_.statusTime;
    hooks_.readStatus();
    if (rig_.statusTime == before || rig_.statusTime < 0) return false;
    hooks_.showStatus();
    return true;
  }

  void Fill(RigView& view) const {
    view.vfo = DigitValue(rig_.vfoDigit);
    const std::int64_t current = DigitsValue(rig_.freqDigits);
    const std::int64_t other = DigitsValue(rig_.otherFreqDigits);
    view.frequencyA = view.vfo == 1 ? other : current;
    view.frequencyB = view.vfo == 1 ? current : other;
    view.modeDigit = DigitValue(rig_.modeDigit);
    view.split = rig_.splitOn;
    view.transmitting = rig_.transmitting;
    view.rit = rig_.ritOn;
    view.xit = rig_.xitOn;
    view.offset = OffsetHertz(rig_.statusText);
    const std::string channel = StatusField(rig_.statusText, kStatusChannel, 2);
    view.memoryChannel = DigitValue(channel.substr(0, 1)) * 10 + DigitValue(channel.substr(1, 1));
    view.statusLength = rig_.statusLength;
  }

  // How a setting is read back: the query, its reply's length, and what the
  // reply changes in the state (false: the reply was not one to take).
  struct Check {
    std::string query;
    int replyLength = 0;
    std::function<bool(const std::string&)> take;
  };

  // After a setting whose reply-less command the status shows in one field:
  // "LK;", the shortest query every radio answers. A radio that refuses the
  // setting answers "?;" first, so a good lock reply says the setting was taken.
  template <typename Take>
  Check ShortCheck(Take take) {
    return Check{"LK", kLockReplyLength, [this, take](const std::string& reply) {
                   rig_.lockOn = reply[2] == '1';
                   return take();
                 }};
  }

  // The status read within the last second, whole, on a VFO: what a setting
  // changes can be written into it, and a setting it already shows skipped.
  bool StatusCurrent() const {
    const double now = session_.platform.clock.Now();
    return rig_.statusTime >= 0 && now - rig_.statusTime < kStatusFreshSeconds &&
           rig_.statusText.size() >= static_cast<std::size_t>(kStatusSplit) && rig_.vfoDigit != "2" &&
           rig_.freqDigits.size() == kFrequencyDigits && rig_.otherFreqDigits.size() == kFrequencyDigits;
  }

  // A setting that changes nothing sends nothing.
  template <typename Took>
  bool Unchanged(Took took) const {
    if (!Free() || !StatusCurrent()) return false;
    RigView view;
    Fill(view);
    return took(view);
  }

  bool TakeFrequency(char letter, const std::string& reply) {
    const std::string digits = reply.substr(2, kFrequencyDigits);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const bool inUse = (letter == 'B') == (rig_.vfoDigit == "1");
    if (inUse) {
      rig_.freqDigits = digits;
      rig_.statusText.replace(2, kFrequencyDigits, digits);
    } else {
      rig_.otherFreqDigits = digits;
    }
    (letter == 'B' ? rig_.vfoBText : rig_.vfoAText) = DigitsToDisplay(digits);
    return true;
  }

  bool TakeMode(int digit) {
    const std::string_view name = ModeNameOn(ModelFor(rig_.modelIndex), digit);
    if (digit < 0 || digit > 9 || name.empty()) return false;
    rig_.modeDigit = std::string(1, static_cast<char>('0' + digit));
    rig_.statusText[kStatusMode - 1] = rig_.modeDigit[0];
    rig_.modeName = name;
    return true;
  }

  bool TakeFlag(int position, bool on) {
    rig_.statusText[static_cast<std::size_t>(position - 1)] = on ? '1' : '0';
    if (position == kStatusSplit) rig_.splitDigit = on ? "1" : "0";
    return true;
  }

  // Sends a setting and checks that the radio took it: a setting the radio
  // refused is reported, not its wished-for value. With a check and a
  // current status, only what the setting changed is read back; otherwise
  // (or when the check's reply is not what was asked) the whole status.
  template <typename Took>
  int Set(const std::string& command, Took took, std::optional<Check> check = std::nullopt) {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    const bool current = check && StatusCurrent();
    SendCommand(session_, command);
    if (!HaveRadio()) return Fail(NoRadio());
    if (current) {
      std::string reply;
      SendCommand(session_, check->query, reply, check->replyLength);
      if (!HaveRadio()) return Fail(NoRadio());
      const std::string answer = reply.substr(0, reply.find(';') + 1);
      if (static_cast<int>(answer.size()) == check->replyLength && IsWellFormedReply(check->query, answer) &&
          check->take(answer)) {
        hooks_.showStatus();
        RigView view;
        Fill(view);
        return took(view) ? kRigOk : Fail(kRigRejected);
      }
    }
    // A radio that refuses a setting answers "?;", which lands in front of
    // the reply that follows and shifts every reply after it: the line is
    // let go quiet, then read again.
    if (!Refresh()) {
      LetLineGoQuiet();
      if (!Refresh()) return Fail(kRigTimedOut);
    }
    RigView view;
    Fill(view);
    return took(view) ? kRigOk : Fail(kRigRejected);
  }

  Session& session_;
  RigState& rig_;
  const RigServerHooks& hooks_;
  bool radioFree_;
};

}  // namespace

RigServer::RigServer(Session& session, LineServer& lines, RigServerHooks hooks)
    : session_(session), lines_(lines), hooks_(std::move(hooks)) {
  session_.platform.ticker.SetStepWork({[this] { AtBoundary(); }, [this] { WhileBlocked(); }});
}

RigServer::~RigServer() {
  session_.platform.ticker.SetStepWork({});
  // Straight onto the link: the program is ending, no transaction may start.
  try {
    if (pttOwner_ != 0 && session_.rig.transmitting && session_.link.channel) {
      session_.link.channel->Send("RX;");
      session_.rig.transmitting = false;
    }
  } catch (...) {
  }
}

void RigServer::AtBoundary() { Serve(true); }

void RigServer::WhileBlocked() { Serve(false); }

void RigServer::Serve(bool radioFree) {
  const bool nested = serving_;
  if (nested) radioFree = false;
  serving_ = true;
  struct Done {
    bool& flag;
    bool value;
    ~Done() { flag = value; }
  } done{serving_, nested};

  // A request whose radio link failed, and whose dialog now waits for the
  // user, is answered at once as failed.
  if (nested) AnswerInFlight();

  // A request in progress holds its client's record: forget clients only
  // at the outer level.
  if (!nested) {
    for (int id : lines_.TakeGone()) {
      clients_.erase(id);
      if (id == pttOwner_) Unkey(radioFree);
    }
  }
  CheckTransmitter(radioFree);

  int id = 0;
  std::string line;
  for (int n = 0; n < kLinesPerBoundary && lines_.NextLine(id, line); ++n) {
    Answer(id, clients_[id], line, radioFree);
  }
  // Only where the main screen's title bar is sure to be shown: not over the
  // about page, the exit question or the link-failure dialog.
  if (radioFree) ShowClients();
}

void RigServer::Answer(int id, Client& client, const std::string& line, bool radioFree) {
  client.lastHeard = session_.platform.clock.Now();
  const std::vector<RigCommand> commands = client.reader.Take(line);
  if (client.reader.Unknown() > kMaxUnknown) {
    lines_.Close(id);
    return;
  }
  for (const RigCommand& command : commands) {
    // The radio's capabilities are not known before it is identified.
    if (command.verb == RigVerb::kDumpState && session_.rig.modelIndex == 0) {
      lines_.Send(id, ErrorAnswer(command, kRigTimedOut));
      continue;
    }
    SessionRig rig(session_, hooks_, radioFree);
    const InFlight outer = inFlight_;
    inFlight_ = {id, &command, false};
    const RigAnswer answer = AnswerCommand(command, RigCapsFor(session_.rig.modelIndex), rig, client.state);
    const bool answered = inFlight_.answered;
    inFlight_ = outer;
    if (rig.keyed && !answered) pttOwner_ = id;
    // A keyed client whose request failed may never send its "T 0".
    if (rig.failed && id == pttOwner_) Unkey(radioFree);
    if (!answered) lines_.Send(id, answer.text);
    if (answer.close) {
      lines_.Close(id);
      return;
    }
  }
}

void RigServer::AnswerInFlight() {
  if (inFlight_.command == nullptr || inFlight_.answered) return;
  inFlight_.answered = true;
  lines_.Send(inFlight_.client, ErrorAnswer(*inFlight_.command, kRigIoError));
  // A "T 1" in flight may have gone out: it is taken back as well.
  const bool keying = inFlight_.command->verb == RigVerb::kSetPtt;
  if (keying) session_.rig.transmitting = true;
  if (keying || inFlight_.client == pttOwner_) Unkey(false);
}

void RigServer::CheckTransmitter(bool radioFree) {
  if (pttOwner_ == 0) return;
  // The space bar (or the radio's panel) has unkeyed it: nothing more to watch.
  if (!session_.rig.transmitting) {
    pttOwner_ = 0;
    return;
  }
  auto owner = clients_.find(pttOwner_);
  const double now = session_.platform.clock.Now();
  if (owner == clients_.end() || now - owner->second.lastHeard > kPttSilenceSeconds) Unkey(radioFree);
}

void RigServer::Unkey(bool radioFree) {
  pttOwner_ = 0;
  RigState& rig = session_.rig;
  if (!rig.transmitting || !session_.link.channel) return;
  if (radioFree) {
    SendCommand(session_, "RX");
  } else {
    // Not a step boundary, but no transaction runs while the program blocks
    // for one key: the command goes straight onto the link.
    session_.link.channel->Send("RX;");
  }
  rig.transmitting = false;
  if (rig.statusText.size() >= kStatusTransmit) rig.statusText[kStatusTransmit - 1] = '0';
  // While the program blocks for a key the screen may be the dialog's or
  // the about page: the fields are redrawn by the next poll instead.
  if (radioFree) {
    hooks_.showStatus();
  } else {
    ForceStatusRedraw(rig);
  }
}

void RigServer::ShowClients() {
  if (!session_.rig.mainScreenActive || session_.rig.statusHidden) return;
  std::string text = "Clients: " + std::to_string(lines_.Clients());
  text.resize(kClientsWidth, ' ');
  std::string shown;
  session_.screen.ReadText(shown, 0, fields::kClients.row, fields::kClients.col, kClientsWidth);
  if (shown != text) session_.screen.PutText(text, 0, fields::kClients.row, fields::kClients.col);
}

}  // namespace velmaro
