#include "server/rig_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "radio/kenwood_radio.h"
#include "radio/radio_text.h"
#include "radio/status_text.h"
#include "radio/transmit_watch.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

// What a client is told the radio has: a radio whose link carries rigctld's
// commands as its rigctld tells it ("\dump_state" is its own text), a
// Kenwood from the model table.
RigCaps CapsForClients(Session& session) {
  const RadioCaps& radio = SessionRadio(session).Caps();
  if (!radio.has.passThrough) return RigCapsFor(session.rig.modelIndex);
  RigCaps caps;
  if (radio.dumpState.empty()) caps = RigCapsFor(session.rig.modelIndex);
  caps.behindRigctld = true;
  caps.dumpCaps = radio.dumpCaps;
  caps.filter = radio.has.passband;
  caps.modes = radio.modes;
  if (radio.dumpState.empty()) return caps;
  caps.transmitter = !radio.receiverOnly;
  caps.split = radio.has.split;
  caps.rit = radio.has.rit || radio.has.offsetStep;
  caps.xit = radio.has.xit;
  caps.memory = radio.has.memory;
  for (const ModeInfo& mode : radio.modes) {
    const int id = static_cast<int>(mode.id);
    if (id >= 1 && id <= 9) caps.modeDigits += static_cast<char>('0' + id);
  }
  caps.dumpState = radio.dumpState;
  return caps;
}

// Commands a client may have skipped as unknown before it is dropped.
constexpr int kMaxUnknown = 16;
// Lines taken from the clients at one step boundary; the rest wait for the next.
constexpr int kLinesPerBoundary = 32;
// The longest walk of the RIT/XIT offset, in steps of the radio.
constexpr int kMaxOffsetSteps = 999;
constexpr int kClientsWidth = 11;

// Where the frequency stands in the status text (from 1).
constexpr int kStatusFrequencyPosition = 3;

Vfo VfoOfNumber(int vfo) { return vfo == 1 ? Vfo::kB : vfo == 2 ? Vfo::kMemory : Vfo::kA; }

// The radio of the session as a client sees it. radioFree says whether this
// is a step boundary where commands may go to the radio.
class SessionRig : public RigAccess {
 public:
  SessionRig(Session& session, const RigServerHooks& hooks, bool radioFree)
      : session_(session), rig_(session.rig), radio_(SessionRadio(session)), hooks_(hooks), radioFree_(radioFree) {}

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
    const Vfo which = vfo == 1 ? Vfo::kB : Vfo::kA;
    auto took = [&](const RigView& view) {
      return view.vfo == 2 || (vfo == 1 ? view.frequencyB : view.frequencyA) == hertz;
    };
    if (Unchanged([&](const RigView& view) { return view.vfo != 2 && took(view); })) return kRigOk;
    // The frequency is read back alone, not the whole status.
    return Set([&] { radio_.SetFrequency(which, hertz); }, took, Check{[this, which] {
                 const std::optional<Hertz> read = radio_.ReadFrequency(which);
                 if (read) TakeFrequency(which, *read);
                 return read.has_value();
               }});
  }

  int SetMode(int digit) override {
    const ModeId mode = static_cast<ModeId>(digit);
    auto took = [&](const RigView& view) { return view.modeDigit == digit; };
    if (Unchanged(took)) return kRigOk;
    auto send = [&] { radio_.SetMode(mode); };
    // Read back where the radio reports its mode; else the short check.
    if (radio_.Caps().has.modeRead) {
      return Set(send, took, Check{[this] {
                   const std::optional<ModeId> read = radio_.ReadMode();
                   return read && TakeMode(*read);
                 }});
    }
    return Set(send, took, ShortCheck([this, mode] { return TakeMode(mode); }));
  }

  int SelectVfo(int vfo) override {
    auto took = [&](const RigView& view) { return view.vfo == vfo; };
    if (Unchanged(took)) return kRigOk;
    // The VFO changes more than one field of the status: it is read whole.
    return Set([&] { radio_.SelectVfo(VfoOfNumber(vfo)); }, took);
  }

  int SetTransmit(int keying) override {
    // As the space bar does: the state says transmitting from here on, so
    // that every way out of the program puts the radio back to receive.
    const bool on = keying != 0;
    if (on) keyed = true;
    // The data input where the radio has it; elsewhere the one transmit command.
    const Keying how = static_cast<Keying>(std::clamp(keying, 0, 3));
    auto send = [&] { on ? radio_.Key(how) : radio_.SetTransmit(false); };
    auto took = [&](const RigView& view) { return view.transmitting == on; };
    // A radio that reports how it is keyed is read back whole: "t" then
    // answers what it reports.
    if (rig_.status.keying) return Set(send, took);
    return Set(send, took,
               ShortCheck([this, on] { return TakeFlag(kStatusTransmit, on); }));
  }

  int SetSplit(bool on) override {
    auto took = [&](const RigView& view) { return view.split == on; };
    if (Unchanged(took)) return kRigOk;
    return Set([&] { radio_.SetSplit(on); }, took, ShortCheck([this, on] { return TakeFlag(kStatusSplit, on); }));
  }

  int ReadPassband(int& hertz) override {
    if (!radio_.Caps().has.passband) return kRigNotAvailable;
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    const std::optional<Hertz> read = radio_.ReadPassband();
    if (!HaveRadio()) return Fail(NoRadio());
    if (!read) return Fail(kRigTimedOut);
    hertz = static_cast<int>(*read);
    return kRigOk;
  }

  int SetPassband(int hertz) override {
    if (!radio_.Caps().has.passband) return kRigNotAvailable;
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    radio_.SetPassband(hertz);
    return HaveRadio() ? kRigOk : Fail(NoRadio());
  }

  int ReadLevel(std::string_view name, int& value) override {
    const LevelCaps* level = radio_.Caps().FindLevel(name);
    if (level == nullptr || !level->read) return kRigNotAvailable;
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    const std::optional<double> read = radio_.ReadLevel(name);
    if (!HaveRadio()) return Fail(NoRadio());
    if (!read) return Fail(kRigTimedOut);
    value = static_cast<int>(*read);
    return kRigOk;
  }

  int ReadLock(bool& on) override {
    if (!radio_.Caps().has.lock) return kRigNotAvailable;
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    StatusRequest request;
    request.status = false;
    request.bothVfos = false;
    request.lock = true;
    const std::optional<bool> lock = radio_.ReadStatus(request).lock;
    if (!lock) return Fail(HaveRadio() ? kRigTimedOut : NoRadio());
    on = *lock;
    rig_.lockOn = on;
    return kRigOk;
  }

  int SetLock(bool on) override {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    radio_.SetLock(on);
    bool now = !on;
    if (int error = ReadLock(now); error != kRigOk) return error;
    return now == on ? kRigOk : Fail(kRigRejected);
  }

  int SelectMemory(int channel) override {
    if (!radio_.Caps().has.memoryChannel) return kRigNotAvailable;
    return Set([&] { radio_.SelectMemoryChannel(channel); },
               [&](const RigView& view) { return view.memoryChannel == channel; });
  }

  int SendRaw(const std::string& command, std::string& reply) override {
    if (!radio_.Caps().has.rawCommands) return kRigNotAvailable;
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    // A raw command may key the transmitter: it is watched as "T 1" is.
    keyed = true;
    const std::optional<std::string> answer = radio_.SendRaw(command);
    if (!HaveRadio()) return Fail(NoRadio());
    // A setting (no reply) may have changed anything, a read the radio
    // refused ("?;") or left unanswered counts as a failed exchange of the
    // link: the status read after it shows what holds and the link sound
    // again, so that a client's raw commands never bring the link-failure
    // notice of a sound line.
    const bool echoed = answer && answer->size() >= 2 && command.size() >= 2 &&
                        std::toupper(static_cast<unsigned char>((*answer)[0])) ==
                            std::toupper(static_cast<unsigned char>(command[0])) &&
                        std::toupper(static_cast<unsigned char>((*answer)[1])) ==
                            std::toupper(static_cast<unsigned char>(command[1]));
    if (!echoed) Refresh();
    keyed = rig_.transmitting;
    if (!answer) return Fail(kRigTimedOut);
    reply = *answer;
    return kRigOk;
  }

  int PassThrough(const RigCommand& command, std::vector<std::string>& lines) override {
    if (!radio_.Caps().has.passThrough) return kRigNotAvailable;
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    RigctldRequest request;
    request.name = std::string(command.name);
    request.takesVfo = command.takesVfo;
    request.vfo = command.vfo;
    request.args = command.args;
    const std::optional<RigctldReply> reply = radio_.PassThrough(request);
    if (!HaveRadio()) return Fail(NoRadio());
    if (!reply) return Fail(kRigTimedOut);
    // A command of the radio's own language may key the transmitter: it is
    // watched as "T 1" is once the status shows it keyed.
    if (command.name == "send_cmd" || command.name == "send_cmd_rx" || command.name == "send_raw") {
      keyed = true;
      Refresh();
      keyed = rig_.transmitting;
    }
    lines = reply->lines;
    if (reply->code != 0) return Fail(reply->code < 0 ? -reply->code : reply->code);
    return kRigOk;
  }

  int SetOffset(bool xit, bool on, int hertz) override {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    const bool wasOn = xit ? rig_.xitOn : rig_.ritOn;
    if (on != wasOn) xit ? radio_.SetXit(on) : radio_.SetRit(on);
    // The radio moves the shared offset one step per RU or RD; a client's
    // offset is walked to in those steps, and what the radio then holds is
    // what the client reads back.
    if (on) {
      const Hertz from = (xit ? rig_.status.xitOffset : rig_.status.ritOffset).value_or(0);
      const OffsetCaps& offset = xit ? radio_.Caps().xit : radio_.Caps().rit;
      const Hertz stepHertz = offset.step > 0 ? offset.step : 10;
      Hertz steps = (std::clamp<Hertz>(hertz, offset.low, offset.high) - from) / stepHertz;
      steps = std::clamp<Hertz>(steps, -kMaxOffsetSteps, kMaxOffsetSteps);
      radio_.StepOffset(static_cast<int>(steps));
    }
    if (!HaveRadio()) return Fail(NoRadio());
    if (!Refresh()) return Fail(kRigTimedOut);
    RigView view;
    Fill(view);
    return (xit ? view.xit : view.rit) == on ? kRigOk : Fail(kRigRejected);
  }

 private:
  bool HaveRadio() const { return radio_.Connected(); }
  // No radio identified yet (none answers on the port; it has no name):
  // rigctld's open of such a radio fails with a time-out, and so do the
  // requests here, at once.
  int NoRadio() const { return radio_.Caps().name.empty() ? kRigTimedOut : kRigIoError; }
  // The radio is free at a step boundary where the poll runs, and while a
  // page waits for the user with no exchange of its own under way.
  bool Free() const { return radioFree_ && HaveRadio() && (rig_.pollEnabled || rig_.userWaits > 0); }

  // What a setting changed is drawn at once (where an input field stands
  // over the fields, the page hides them: by the first poll after it).
  void Show() { hooks_.showStatus(); }

  int Fail(int error) {
    failed = true;
    return error;
  }

  // The status reply and the other VFO, read now; false when the radio did not answer.
  bool Refresh() {
    const double before = rig_.statusTime;
    hooks_.readStatus();
    if (rig_.statusTime == before || rig_.statusTime < 0) return false;
    Show();
    return true;
  }

  void Fill(RigView& view) const {
    const RadioStatus& status = rig_.status;
    const Vfo vfo = status.vfo.value_or(Vfo::kA);
    view.vfo = vfo == Vfo::kB ? 1 : vfo == Vfo::kMemory ? 2 : 0;
    // The VFO in use at the frequency of the status (on a memory channel:
    // VFO A at the channel's), the other as last read.
    const Hertz current = status.frequency.value_or(0);
    view.frequencyA = vfo == Vfo::kB ? status.vfoA.value_or(0) : current;
    view.frequencyB = vfo == Vfo::kB ? current : status.vfoB.value_or(0);
    view.modeDigit = static_cast<int>(status.mode.value_or(ModeId::kNone));
    view.passband = status.passband ? static_cast<int>(*status.passband) : -1;
    view.keying = status.keying ? static_cast<int>(*status.keying) : -1;
    view.split = rig_.splitOn;
    view.transmitting = rig_.transmitting;
    view.rit = rig_.ritOn;
    view.xit = rig_.xitOn;
    view.offset = static_cast<int>(status.ritOffset.value_or(0));
    view.memoryChannel = status.memoryChannel.value_or(0);
    view.statusLength = rig_.statusLength;
  }

  // How a setting is read back: a read of what it changed, taken into the
  // state (false: the read found nothing to take).
  struct Check {
    std::function<bool()> readAndTake;
  };

  // After a setting whose command the status shows in one field: the lock
  // read, the shortest every radio answers. A radio that refuses the setting
  // answers "?;" first, so a good lock reply says the setting was taken.
  template <typename Take>
  Check ShortCheck(Take take) {
    return Check{[this, take] {
      StatusRequest request;
      request.status = false;
      request.bothVfos = false;
      request.lock = true;
      const RadioStatus read = radio_.ReadStatus(request);
      if (!read.lock) return false;
      rig_.lockOn = *read.lock;
      rig_.status.lock = read.lock;
      return take();
    }};
  }

  // The status read within the last second, whole, on a VFO: what a setting
  // changes can be written into it, and a setting it already shows skipped.
  bool StatusCurrent() const {
    const RadioStatus& status = rig_.status;
    const double now = session_.platform.clock.Now();
    return rig_.statusTime >= 0 && now - rig_.statusTime < kStatusFreshSeconds && status.vfo &&
           *status.vfo != Vfo::kMemory && status.split && status.frequency && status.vfoA && status.vfoB;
  }

  // A setting that changes nothing sends nothing.
  template <typename Took>
  bool Unchanged(Took took) const {
    if (!Free() || !StatusCurrent()) return false;
    RigView view;
    Fill(view);
    return took(view);
  }

  // A status character that a setting read back changes, in the radio's own
  // status text, so that the next poll finds it as it is.
  void PatchStatusText(int position, std::string_view text) {
    const std::size_t at = static_cast<std::size_t>(position - 1);
    if (rig_.statusText.size() >= at + text.size()) rig_.statusText.replace(at, text.size(), text);
  }

  void TakeFrequency(Vfo vfo, Hertz hertz) {
    RadioStatus& status = rig_.status;
    if ((vfo == Vfo::kB) == (status.vfo == Vfo::kB)) {
      status.frequency = hertz;
      PatchStatusText(kStatusFrequencyPosition, ElevenDigits(hertz));
    }
    (vfo == Vfo::kB ? status.vfoB : status.vfoA) = hertz;
    (vfo == Vfo::kB ? rig_.vfoBText : rig_.vfoAText) = FrequencyDisplay(hertz);
  }

  bool TakeMode(ModeId mode) {
    const std::string_view name = ModeNameOf(radio_.Caps(), mode);
    if (name.empty()) return false;
    rig_.status.mode = mode;
    if (const std::optional<int> digit = DigitOfMode(mode)) {
      PatchStatusText(kStatusMode, std::string(1, static_cast<char>('0' + *digit)));
    }
    rig_.modeName = name;
    return true;
  }

  bool TakeFlag(int position, bool on) {
    PatchStatusText(position, on ? "1" : "0");
    (position == kStatusSplit ? rig_.status.split : rig_.status.transmitting) = on;
    return true;
  }

  // Sends a setting and checks that the radio took it: a setting the radio
  // refused is reported, not its wished-for value. With a check and a
  // current status, only what the setting changed is read back; otherwise
  // (or when the check's read finds nothing) the whole status.
  template <typename Send, typename Took>
  int Set(Send send, Took took, std::optional<Check> check = std::nullopt) {
    if (!Free()) return Fail(HaveRadio() ? kRigBusBusy : NoRadio());
    const bool current = check && StatusCurrent();
    send();
    if (!HaveRadio()) return Fail(NoRadio());
    if (current) {
      const bool taken = check->readAndTake();
      if (!HaveRadio()) return Fail(NoRadio());
      if (taken) {
        Show();
        RigView view;
        Fill(view);
        return took(view) ? kRigOk : Fail(kRigRejected);
      }
    }
    // A radio that refuses a setting answers "?;", which lands in front of
    // the reply that follows and shifts every reply after it: the line is
    // let go quiet, then read again.
    if (!Refresh()) {
      radio_.LetLineGoQuiet();
      if (!Refresh()) return Fail(kRigTimedOut);
    }
    RigView view;
    Fill(view);
    return took(view) ? kRigOk : Fail(kRigRejected);
  }

  Session& session_;
  RigState& rig_;
  Radio& radio_;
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
    if (pttOwner_ != 0 && session_.rig.transmitting && session_.radio && session_.radio->Connected()) {
      session_.radio->ReceiveAtOnce();
      session_.rig.transmitting = false;
    }
  } catch (...) {
  }
}

void RigServer::AtBoundary() { Serve(true); }

// A wait for one key is free for the radio when it is a page's wait for
// the user (a question, the file chooser), not the program's own (the
// link-failure dialog, the search for the radio).
void RigServer::WhileBlocked() { Serve(session_.rig.userWaits > 0); }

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
    lines_.LineDone(id);
  }
  // Only where the main screen's title bar is sure to be shown: not over the
  // about page, the exit question or the link-failure dialog.
  if (radioFree && session_.rig.userWaits == 0) ShowClients();
}

void RigServer::Answer(int id, Client& client, const std::string& line, bool radioFree) {
  client.lastHeard = session_.platform.clock.Now();
  // "\client_version NAME" (Hamlib 4.6 on): the client's name, kept for
  // the title bar and the journal.
  if (std::string_view rest = line; !rest.empty()) {
    if (rest.front() == '+' || rest.front() == ';' || rest.front() == '|' || rest.front() == ',') rest.remove_prefix(1);
    constexpr std::string_view kClientVersion = "\\client_version";
    if (rest.starts_with(kClientVersion) && (rest.size() == kClientVersion.size() || rest[kClientVersion.size()] == ' ')) {
      std::string name;
      for (char c : rest.substr(kClientVersion.size())) {
        if (c >= ' ' && c <= '~' && name.size() < 24) name += c;
      }
      const std::size_t first = name.find_first_not_of(' ');
      client.version = first == std::string::npos ? "" : name.substr(first);
      lines_.Send(id, "RPRT 0\n");
      return;
    }
  }
  // The protocol is ASCII: a line with any other byte is refused whole (a
  // logger may end its morse text with one), and the client stays.
  if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; })) {
    lines_.Send(id, "RPRT -" + std::to_string(kRigInvalid) + "\n");
    return;
  }
  const std::vector<RigCommand> commands = client.reader.Take(line);
  if (client.reader.Unknown() > kMaxUnknown) {
    lines_.Close(id);
    return;
  }
  for (const RigCommand& command : commands) {
    // One owner of the transmitter: while the keyboard or another client
    // holds it, this client's PTT is refused and the radio left as it is.
    if (command.verb == RigVerb::kSetPtt && HeldByOther(id)) {
      lines_.Send(id, ErrorAnswer(command, kRigRejected));
      continue;
    }
    if (command.verb == RigVerb::kSetPtt) NoteKeyer(session_.rig, id, KeyerName(id, client));
    // The radio's capabilities are not known before it is identified.
    const bool throughRigctld = SessionRadio(session_).Caps().has.passThrough;
    if (command.verb == RigVerb::kDumpState && session_.rig.modelIndex == 0 && !throughRigctld) {
      lines_.Send(id, ErrorAnswer(command, kRigTimedOut));
      continue;
    }
    SessionRig rig(session_, hooks_, radioFree);
    const InFlight outer = inFlight_;
    inFlight_ = {id, &command, false};
    const RigAnswer answer = AnswerCommand(command, CapsForClients(session_), rig, client.state);
    const bool answered = inFlight_.answered;
    inFlight_ = outer;
    if (rig.keyed && !answered) SetPttOwner(id);
    // A keyed client whose request failed may never send its "T 0".
    if (rig.failed && id == pttOwner_) Unkey(radioFree);
    if (command.verb == RigVerb::kSetPtt || rig.keyed) {
      WatchTransmitter(session_, radioFree);
      if (!session_.rig.transmitting && id == pttOwner_) SetPttOwner(0);
    }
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
    SetPttOwner(0);
    return;
  }
  auto owner = clients_.find(pttOwner_);
  const double now = session_.platform.clock.Now();
  if (owner == clients_.end() || now - owner->second.lastHeard > kPttSilenceSeconds) Unkey(radioFree);
}

void RigServer::Unkey(bool radioFree) {
  SetPttOwner(0);
  RigState& rig = session_.rig;
  Radio& radio = SessionRadio(session_);
  if (!rig.transmitting || !radio.Connected()) return;
  PutOnReceive(session_, radioFree);
  // While the program blocks for a key the screen may be the dialog's or
  // the about page: the fields are redrawn by the next poll instead.
  if (radioFree) {
    hooks_.showStatus();
  } else {
    ForceStatusRedraw(rig);
  }
}

void RigServer::SetPttOwner(int id) {
  if (id == pttOwner_) return;
  if (pttOwner_ != 0) lines_.Keep(pttOwner_, false);
  pttOwner_ = id;
  if (id != 0) lines_.Keep(id, true);
}

bool RigServer::HeldByOther(int id) const {
  const RigState& rig = session_.rig;
  if (!rig.transmitting) return false;
  // The transmission's keyer holds it: the keyboard or a client (one keyed
  // on the radio's own panel belongs to nobody).
  if (rig.transmission && rig.transmission->keyer.client != kRadioKeyer) return rig.transmission->keyer.client != id;
  return pttOwner_ != 0 && pttOwner_ != id;
}

std::string RigServer::KeyerName(int id, const Client& client) const {
  if (!client.version.empty()) return client.version;
  const std::string peer = lines_.PeerName(id);
  return peer.empty() ? "client " + std::to_string(id) : peer;
}

void RigServer::ShowClients() {
  if (!session_.rig.mainScreenActive || session_.rig.statusHidden || session_.rig.keyerShown) return;
  std::string text = "Clients: " + std::to_string(lines_.Clients());
  text.resize(kClientsWidth, ' ');
  std::string shown;
  session_.screen.ReadText(shown, 0, fields::kClients.row, fields::kClients.col, kClientsWidth);
  if (shown != text) session_.screen.PutText(text, 0, fields::kClients.row, fields::kClients.col);
}

}  // namespace velmaro
