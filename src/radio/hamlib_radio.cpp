#include "radio/hamlib_radio.h"

#include <algorithm>

#include "models/models.h"
#include "platform/emergency_receive.h"
#include "platform/posix_links.h"
#include "platform/process.h"
#include "platform/rigctld_child.h"
#include "state/session.h"

namespace velmaro {

namespace {

// A line that is not framed (the answer to "\chk_vfo").
constexpr std::size_t kLongestPlainLine = 256;
// Settings sent whose answers have not been taken, before the link takes
// them before it sends more.
constexpr int kMostOwed = 16;
// The exit status when the user declines to try again.
constexpr int kDeclinedStatus = 1;

constexpr HamlibRead kProbedReads[] = {
    HamlibRead::kMode,  HamlibRead::kVfo,   HamlibRead::kSplit, HamlibRead::kRitOffset, HamlibRead::kXitOffset,
    HamlibRead::kRitOn, HamlibRead::kXitOn, HamlibRead::kLock,  HamlibRead::kTransmit,
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool IsFrequencyRead(HamlibRead read) {
  return read == HamlibRead::kFrequencyA || read == HamlibRead::kFrequencyB || read == HamlibRead::kFrequency;
}

std::optional<Hertz> FrequencyRead(HamlibRead read, const RadioStatus& status) {
  if (read == HamlibRead::kFrequencyA) return status.vfoA;
  if (read == HamlibRead::kFrequencyB) return status.vfoB;
  return status.frequency;
}

// Whether a frequency the server gave lies in a range the radio tunes. A
// driver that takes junk on the radio's line for its answer (Hamlib's CI-V
// drivers read bytes with the high bit set as digits) gives one far off,
// with no error.
bool Tunable(const RadioCaps& caps, std::optional<Hertz> hertz) {
  if (!hertz) return false;
  if (caps.receive.empty()) return true;
  return std::any_of(caps.receive.begin(), caps.receive.end(),
                     [&](const HertzRange& range) { return *hertz >= range.low && *hertz <= range.high; });
}

}  // namespace

HamlibRadio::HamlibRadio(Session& session, HamlibTarget target) : session_(session), target_(std::move(target)) {
  caps_.name = "Hamlib";
}

HamlibRadio::~HamlibRadio() { Close(); }

void HamlibRadio::Close() {
  // A transmitter keyed through this link is told to receive before it
  // goes (the program's end, a link rebuilt): a child rigctld answers what
  // it was sent before it ends.
  if (link_ && keyed_ && connected_) link_->Send(receiveBytes_);
  if (link_) ForgetEmergencyReceive(link_->Descriptor());
  link_.reset();
  connected_ = false;
  owed_ = 0;
  transmitOwed_ = false;
  reader_.Reset();
}

HamlibRadio::Outcome HamlibRadio::Exchange(const std::vector<std::string>& lines, std::vector<HamlibAnswer>& answers,
                                           const std::function<bool()>& stop) {
  if (!link_) return Outcome::kLinkError;
  std::string all;
  for (const std::string& line : lines) all += line;
  if (!all.empty() && !link_->Send(all)) return Outcome::kLinkError;
  const std::size_t wanted = lines.size();
  Clock& clock = session_.platform.clock;
  const double start = clock.Now();
  double progress = start;
  LinkObserver* observer = session_.link.observer.get();
  while (owed_ > 0 || answers.size() < wanted) {
    const int byte = link_->ReadByte();
    if (byte == SerialLink::kLinkError) return Outcome::kLinkError;
    if (byte != SerialLink::kNoByte) {
      progress = clock.Now();
      if (reader_.Feed(static_cast<char>(byte))) {
        HamlibAnswer answer = reader_.Take();
        if (owed_ > 0) {
          --owed_;
          if (answer.echo.starts_with("set_ptt")) {
            transmitOwed_ = false;
            transmitAnswer_ = answer.code;
            transmitAnsweredAt_ = clock.Now();
          }
          if (answer.code != kHamlibOk)
            link_->Note("refused: " + answer.echo + " (RPRT " + std::to_string(answer.code) + ")");
        } else {
          answers.push_back(std::move(answer));
        }
      }
      if (reader_.Failed()) {
        link_->Note("junk from the server: not its protocol");
        return Outcome::kLinkError;
      }
      continue;
    }
    if (stop && stop()) {
      owed_ += static_cast<int>(wanted - answers.size());
      return Outcome::kStopped;
    }
    const double now = clock.Now();
    if (now - progress >= kAnswerSeconds) {
      owed_ += static_cast<int>(wanted - answers.size());
      link_->Note("time-out: no answer within " + std::to_string(static_cast<int>(kAnswerSeconds)) + " s");
      return Outcome::kTimedOut;
    }
    if (observer != nullptr && now - start >= kNoticeSeconds) {
      noticeShown_ = true;
      if (observer->Waiting(connected_ ? "" : target_.shown)) {
        Close();
        return Outcome::kDropped;
      }
    }
    double until = progress + kAnswerSeconds;
    if (!noticeShown_) until = std::min(until, start + kNoticeSeconds);
    // A read that yields to a key wakes for one; a key that already waits
    // and was not yielded to must not wake every wait.
    Keyboard& keyboard = session_.platform.keyboard;
    bool wakeForKeys = noticeShown_;
    if (stop && !wakeForKeys) {
      const KeyPeek waiting = keyboard.Peek();
      wakeForKeys = waiting.scan == 0 && waiting.character == 0;
    }
    session_.platform.waiter.Wait(until, wakeForKeys ? &keyboard : nullptr, link_.get());
  }
  if (noticeShown_ && observer != nullptr) {
    noticeShown_ = false;
    observer->Answering(!connected_);
  }
  return Outcome::kAnswered;
}

bool HamlibRadio::ShowNotice() {
  LinkObserver* observer = session_.link.observer.get();
  if (observer == nullptr) return false;
  noticeShown_ = true;
  return observer->Waiting(connected_ ? "" : target_.shown);
}

void HamlibRadio::Send(const std::string& line) {
  if (!connected_) {
    Fail("");
    return;
  }
  if (owed_ >= kMostOwed) {
    std::vector<HamlibAnswer> none;
    const Outcome outcome = Exchange({}, none);
    if (outcome != Outcome::kAnswered) {
      Failed(outcome);
      return;
    }
  }
  if (!link_->Send(line)) {
    Failed(Outcome::kLinkError);
    return;
  }
  ++owed_;
}

bool HamlibRadio::Open(std::string& error) {
  Close();
  link_ = session_.platform.links.Open(target_.device, error);
  if (!link_) return false;

  // "\chk_vfo" answers one bare line, in either form.
  if (!link_->Send("\\chk_vfo\n")) {
    error = "the server closed the connection";
    return false;
  }
  std::string line;
  Clock& clock = session_.platform.clock;
  const double deadline = clock.Now() + kAnswerSeconds;
  for (;;) {
    const int byte = link_->ReadByte();
    if (byte == SerialLink::kLinkError) {
      error = "the server closed the connection";
      return false;
    }
    if (byte == '\n') break;
    if (byte != SerialLink::kNoByte) {
      if (line.size() < kLongestPlainLine) line += static_cast<char>(byte);
      continue;
    }
    if (clock.Now() >= deadline) {
      error = "the server does not answer";
      return false;
    }
    session_.platform.waiter.Wait(deadline, nullptr, link_.get());
  }
  vfoMode_ = !line.empty() && line.back() == '1';
  receiveBytes_ = TransmitOffBytes(vfoMode_);

  std::vector<HamlibAnswer> answers;
  Outcome outcome = Exchange({"+\\dump_caps\n", "+\\dump_state\n"}, answers);
  if (outcome != Outcome::kAnswered) {
    error = outcome == Outcome::kTimedOut ? "the server does not answer" : "the server closed the connection";
    return false;
  }
  HamlibCaps hamlib;
  dumpCaps_ = answers[0].code == kHamlibOk ? Joined(answers[0].lines) : "";
  if (!dumpCaps_.empty()) hamlib = ParseDumpCaps(dumpCaps_);
  dumpState_ = answers[1].code == kHamlibOk ? Joined(answers[1].lines) : "";
  if (hamlib.modelName.empty()) hamlib = ParseDumpStateCaps(dumpState_);
  caps_ = RadioCapsOf(hamlib, target_.offsetStep);

  // Which reads the radio answers.
  std::vector<HamlibRead> reads = {vfoMode_ ? HamlibRead::kFrequencyA : HamlibRead::kFrequency};
  reads.insert(reads.end(), std::begin(kProbedReads), std::end(kProbedReads));
  std::vector<std::string> lines;
  for (HamlibRead read : reads) lines.push_back(ReadRequest(read, vfoMode_));
  answers.clear();
  outcome = Exchange(lines, answers);
  if (outcome != Outcome::kAnswered) {
    error = outcome == Outcome::kTimedOut ? "the radio does not answer" : "the server closed the connection";
    return false;
  }
  if (answers[0].code != kHamlibOk) {
    error = "the radio does not answer (rigctld: RPRT " + std::to_string(answers[0].code) + ")";
    return false;
  }
  const double now = clock.Now();
  for (Probe& probe : probes_) probe = Probe{};
  for (std::size_t i = 1; i < reads.size(); ++i) {
    Probe& probe = probes_[static_cast<int>(reads[i])];
    if (answers[i].code == kHamlibTimedOut) {
      probe.retryAt = now + kRetrySeconds;
    } else if (answers[i].code != kHamlibOk) {
      probe.available = false;
    }
  }
  // What the program cannot read it cannot show.
  RadioFeatures& has = caps_.has;
  has.vfoRead = probes_[static_cast<int>(HamlibRead::kVfo)].available;
  has.lock = has.lock && probes_[static_cast<int>(HamlibRead::kLock)].available;
  has.rit = has.rit && probes_[static_cast<int>(HamlibRead::kRitOn)].available;
  has.xit = has.xit && probes_[static_cast<int>(HamlibRead::kXitOn)].available;
  has.offsetStep = has.offsetStep && probes_[static_cast<int>(HamlibRead::kRitOffset)].available;
  has.split = has.split && probes_[static_cast<int>(HamlibRead::kSplit)].available;
  connected_ = true;
  failures_ = 0;
  return true;
}

void HamlibRadio::Connect() {
  std::string error;
  if (Open(error)) return;
  // No server at all (rigctld missing, the far one not running) ends the
  // start-up with the reason; a server whose radio fails asks to try again.
  if (!link_) throw FatalError{"cannot reach the radio through Hamlib (" + target_.shown + "): " + error, 1};
  Fail(error);
}

void HamlibRadio::Fail(std::string_view note) {
  if (inFailure_) return;
  inFailure_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{inFailure_};
  Close();
  // A transmitter keyed through the link that failed (rigctld ended, the
  // server gone) is told to receive through a new one before anything is asked.
  ReceiveThroughNewLink();
  std::string why(note);
  LinkObserver* observer = session_.link.observer.get();
  for (;;) {
    if (observer == nullptr || !observer->AskToTryAgain(why, false)) {
      ReceiveThroughNewLink();
      EndProgram(kDeclinedStatus);
    }
    observer->Reconnecting();
    std::string error;
    if (Open(error)) {
      observer->Reconnected();
      return;
    }
    why = error;
  }
}

void HamlibRadio::ReceiveThroughNewLink() {
  if (!keyed_) return;
  std::string error;
  if (Open(error)) {
    SetTransmit(false);
    ReadTransmit();
  }
  Close();
}

void HamlibRadio::Failed(Outcome outcome) {
  if (outcome == Outcome::kTimedOut && ++failures_ < kFailuresToDialog) return;
  Fail(outcome == Outcome::kTimedOut ? "the radio does not answer" : "");
}

std::vector<HamlibRead> HamlibRadio::ReadsFor(const StatusRequest& request, double now) const {
  std::vector<HamlibRead> reads;
  const Probe& lock = probes_[static_cast<int>(HamlibRead::kLock)];
  if (!request.status) {
    if (request.lock && lock.available && !(lock.retryAt > 0 && now < lock.retryAt)) reads.push_back(HamlibRead::kLock);
    return reads;
  }
  if (vfoMode_) {
    const bool onB = last_.vfo == Vfo::kB || (!caps_.has.vfoRead && selected_ == Vfo::kB);
    if (request.bothVfos || !onB) reads.push_back(HamlibRead::kFrequencyA);
    if (request.bothVfos || onB) reads.push_back(HamlibRead::kFrequencyB);
    if (last_.vfo == Vfo::kMemory) reads.push_back(HamlibRead::kFrequency);
  } else {
    reads.push_back(HamlibRead::kFrequency);
  }
  for (HamlibRead read : kProbedReads) {
    const Probe& probe = probes_[static_cast<int>(read)];
    if (!probe.available || (probe.retryAt > 0 && now < probe.retryAt)) continue;
    if (read == HamlibRead::kLock && !request.lock) continue;
    reads.push_back(read);
  }
  return reads;
}

RadioStatus HamlibRadio::ReadStatus(const StatusRequest& request) {
  if (!connected_) {
    Fail("");
    if (!connected_) return {};
  }
  const double now = session_.platform.clock.Now();
  const std::vector<HamlibRead> reads = ReadsFor(request, now);
  std::vector<std::string> lines;
  for (HamlibRead read : reads) lines.push_back(ReadRequest(read, vfoMode_));
  std::vector<HamlibAnswer> answers;
  const Outcome outcome = Exchange(lines, answers, request.stop);
  RadioStatus status;
  bool frequencyFailed = false, frequencyRead = false;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const HamlibRead read = reads[i];
    Probe& probe = probes_[static_cast<int>(read)];
    // A frequency the radio does not give (a time-out, the radio's line
    // gone), or one it cannot tune, is a radio that does not answer.
    ApplyRead(read, answers[i], status);
    if (IsFrequencyRead(read) && (answers[i].code != kHamlibOk || !Tunable(caps_, FrequencyRead(read, status)))) {
      frequencyFailed = true;
    } else if (IsFrequencyRead(read)) {
      frequencyRead = true;
    } else if (answers[i].code == kHamlibTimedOut) {
      probe.retryAt = now + kRetrySeconds;
    } else if (answers[i].code == kHamlibOk) {
      probe.retryAt = 0;
    }
  }
  if (outcome != Outcome::kAnswered && outcome != Outcome::kStopped) {
    Failed(outcome);
    return {};
  }
  if (frequencyFailed) {
    // Nothing of such a status is taken: the notice stands as while the
    // radio is silent, and the dialog comes after as many failures.
    if (ShowNotice()) {
      Close();
      Failed(Outcome::kDropped);
    } else {
      Failed(Outcome::kTimedOut);
    }
    return {};
  }
  // Only a frequency read counts as the radio answering again: a lock read
  // between the polls answers even on a line of junk.
  if (outcome == Outcome::kAnswered && frequencyRead) failures_ = 0;
  if (!request.status) return status;
  // What the radio cannot report: the VFO the program selected, the
  // transmitter as the program keyed it.
  if (!caps_.has.vfoRead) status.vfo = selected_;
  if (status.vfo && *status.vfo != Vfo::kMemory) selected_ = *status.vfo;
  if (!probes_[static_cast<int>(HamlibRead::kTransmit)].available && outcome == Outcome::kAnswered) {
    status.transmitting = keyed_;
  }
  // Hamlib's TS-850 driver drops a "T 0" that follows its "T 1" at once
  // (seen with rigctld 4.5.4: "TX;" on the line, no "RX;"): a transmitter
  // the program put back on receive that still transmits is told again.
  if (!keyed_ && receiveUnconfirmed_ > 0 && status.transmitting) {
    if (status.transmitting == true) {
      --receiveUnconfirmed_;
      Send(SetTransmitRequest(false, vfoMode_));
    } else {
      receiveUnconfirmed_ = 0;
    }
  }
  if (!vfoMode_ && status.frequency && status.vfo) {
    if (*status.vfo == Vfo::kA) status.vfoA = status.frequency;
    if (*status.vfo == Vfo::kB) status.vfoB = status.frequency;
  }
  if (!status.frequency && status.vfo) {
    if (*status.vfo == Vfo::kA) status.frequency = status.vfoA;
    if (*status.vfo == Vfo::kB) status.frequency = status.vfoB;
  }
  if (status.split == false && !status.transmitVfo) status.transmitVfo = status.vfo;
  if (status.split == false && status.transmitVfo && *status.transmitVfo != status.vfo) {
    status.transmitVfo = status.vfo;
  }
  if (outcome == Outcome::kAnswered) last_ = status;
  return status;
}

std::optional<Hertz> HamlibRadio::ReadFrequency(Vfo vfo) {
  if (!connected_) {
    Fail("");
    if (!connected_) return std::nullopt;
  }
  HamlibRead read = HamlibRead::kFrequency;
  if (vfoMode_ && vfo == Vfo::kA) read = HamlibRead::kFrequencyA;
  if (vfoMode_ && vfo == Vfo::kB) read = HamlibRead::kFrequencyB;
  std::vector<HamlibAnswer> answers;
  const Outcome outcome = Exchange({ReadRequest(read, vfoMode_)}, answers);
  if (outcome != Outcome::kAnswered) {
    Failed(outcome);
    return std::nullopt;
  }
  RadioStatus status;
  ApplyRead(read, answers[0], status);
  const std::optional<Hertz> hertz = FrequencyRead(read, status);
  if (answers[0].code == kHamlibOk && !Tunable(caps_, hertz)) {
    Failed(Outcome::kTimedOut);
    return std::nullopt;
  }
  return hertz;
}

void HamlibRadio::SetFrequency(Vfo vfo, Hertz hertz) {
  if (vfoMode_ || vfo == selected_ || vfo == Vfo::kMemory) {
    Send(SetFrequencyRequest(vfo, hertz, vfoMode_));
    return;
  }
  // Without the VFO-aware form a frequency goes to the VFO in use.
  Send(SelectVfoRequest(vfo, false));
  Send(SetFrequencyRequest(vfo, hertz, false));
  Send(SelectVfoRequest(selected_, false));
}

void HamlibRadio::SelectVfo(Vfo vfo) {
  Send(SelectVfoRequest(vfo, vfoMode_));
  selected_ = vfo;
  last_.vfo = vfo;
}

void HamlibRadio::SetMode(ModeId mode) {
  const std::string_view name = HamlibNameOfMode(caps_, mode);
  if (name.empty()) return;
  Send(SetModeRequest(name, vfoMode_));
}

void HamlibRadio::SetSplit(bool on) {
  if (!caps_.has.split) return;
  Send(SetSplitRequest(on, selected_ == Vfo::kB ? Vfo::kB : Vfo::kA, vfoMode_));
}

void HamlibRadio::SetRit(bool on) {
  if (caps_.has.rit) Send(SetFunctionRequest("RIT", on, vfoMode_));
}

void HamlibRadio::SetXit(bool on) {
  if (caps_.has.xit) Send(SetFunctionRequest("XIT", on, vfoMode_));
}

void HamlibRadio::StepOffset(int steps) {
  if (!caps_.has.offsetStep) return;
  const bool xit = last_.xit == true && last_.rit != true;
  const OffsetCaps& limits = xit ? caps_.xit : caps_.rit;
  const Hertz now = (xit ? last_.xitOffset : last_.ritOffset).value_or(0);
  const Hertz next = std::clamp<Hertz>(now + steps * limits.step, limits.low, limits.high);
  Send(SetOffsetRequest(xit, next, vfoMode_));
  (xit ? last_.xitOffset : last_.ritOffset) = next;
}

void HamlibRadio::ZeroOffset() {
  if (!caps_.has.offsetStep) return;
  Send(SetOffsetRequest(false, 0, vfoMode_));
  last_.ritOffset = 0;
  if (probes_[static_cast<int>(HamlibRead::kXitOffset)].available && !caps_.receiverOnly) {
    Send(SetOffsetRequest(true, 0, vfoMode_));
    last_.xitOffset = 0;
  }
}

void HamlibRadio::SetLock(bool on) {
  if (caps_.has.lock) Send(SetFunctionRequest("LOCK", on, vfoMode_));
}

void HamlibRadio::SetTransmit(bool on) {
  if (!caps_.has.ptt) return;
  AwaitTransmitterSettled();
  transmitAnswer_.reset();
  Send(SetTransmitRequest(on, vfoMode_));
  transmitOwed_ = connected_;
  keyed_ = on;
  receiveUnconfirmed_ = on ? 0 : kReceiveRetries;
  ArmReceive();
}

void HamlibRadio::AwaitTransmitterSettled() {
  // The last setting answered, then the rest of the settling time: the
  // waiter serves the other sources meanwhile.
  if (connected_ && transmitOwed_ && owed_ > 0) LetLineGoQuiet();
  if (!connected_ || transmitAnsweredAt_ < 0) return;
  Clock& clock = session_.platform.clock;
  const double settled = transmitAnsweredAt_ + kTransmitSettleSeconds;
  while (connected_ && clock.Now() < settled) session_.platform.waiter.Wait(settled, nullptr, nullptr);
}

std::optional<bool> HamlibRadio::ReadTransmit() {
  if (!connected_ || !caps_.has.ptt) return std::nullopt;
  const Probe& probe = probes_[static_cast<int>(HamlibRead::kTransmit)];
  bool readable = probe.available && probe.retryAt == 0;
  // The setting's answer first; a transmitter read before the settling
  // time is over gives back what was set, not what the radio did.
  AwaitTransmitterSettled();
  if (transmitAnswer_ && *transmitAnswer_ != kHamlibOk) readable = false;
  std::vector<std::string> lines;
  if (readable) lines.push_back(ReadRequest(HamlibRead::kTransmit, vfoMode_));
  std::vector<HamlibAnswer> answers;
  const Outcome outcome = connected_ ? Exchange(lines, answers) : Outcome::kLinkError;
  if (outcome != Outcome::kAnswered) {
    Failed(outcome);
    return std::nullopt;
  }
  std::optional<bool> on;
  if (transmitAnswer_ && *transmitAnswer_ != kHamlibOk) {
    // A refused setting left the transmitter as it was (rigctld's own read
    // then gives the refused setting back for a while).
    on = !keyed_;
  } else if (readable && !answers.empty() && answers[0].code == kHamlibOk) {
    RadioStatus status;
    ApplyRead(HamlibRead::kTransmit, answers[0], status);
    on = status.transmitting;
  } else if (transmitAnswer_) {
    // A radio that does not report its transmitter: the setting taken.
    on = keyed_;
  }
  if (on) {
    // What the radio reported is what a signal's receive command follows.
    keyed_ = *on;
    if (!*on) receiveUnconfirmed_ = 0;
    ArmReceive();
  }
  return on;
}

void HamlibRadio::ReceiveAtOnce() {
  if (!connected_) return;
  // Settings await no answer: this one goes out at once like the others.
  SetTransmit(false);
}

void HamlibRadio::ArmReceive() {
  if (!link_) return;
  const int fd = link_->Descriptor();
  if (keyed_ && fd >= 0) {
    SetEmergencyReceive(fd, receiveBytes_, kReceiveAnswerSeconds);
  } else {
    ForgetEmergencyReceive(fd);
  }
}

void HamlibRadio::RecallMemory(const MemoryEntry& entry, const std::function<void()>& between) {
  const Vfo vfo = entry.vfo == Vfo::kMemory ? Vfo::kA : entry.vfo;
  const Vfo other = vfo == Vfo::kA ? Vfo::kB : Vfo::kA;
  std::vector<std::function<void()>> steps;
  if (caps_.has.vfoSelect) steps.push_back([this, vfo] { SelectVfo(vfo); });
  if (entry.frequency) steps.push_back([this, vfo, &entry] { SetFrequency(vfo, *entry.frequency); });
  if (entry.otherFrequency) steps.push_back([this, other, &entry] { SetFrequency(other, *entry.otherFrequency); });
  if (entry.mode && !HamlibNameOfMode(caps_, *entry.mode).empty()) {
    steps.push_back([this, &entry] { SetMode(*entry.mode); });
  }
  if (caps_.has.split) steps.push_back([this, &entry] { SetSplit(entry.split); });
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    if (i + 1 < steps.size() && between) between();
  }
}

void HamlibRadio::LetLineGoQuiet() {
  if (!connected_ || owed_ == 0) return;
  std::vector<HamlibAnswer> none;
  const Outcome outcome = Exchange({}, none);
  if (outcome != Outcome::kAnswered) Failed(outcome);
}

std::unique_ptr<HamlibRadio> MakeHamlibRadio(Session& session) {
  const HamlibChoice& choice = session.options.hamlib;
  HamlibTarget target;
  if (!choice.server.empty()) {
    target.device = "tcp:" + choice.server;
    target.shown = choice.server;
    target.shared = true;
  } else if (choice.model > 0) {
    target.device = RigctldDeviceText({.model = choice.model, .speed = choice.speed, .device = choice.device});
    target.shown = choice.device.empty() ? "rigctld -m " + std::to_string(choice.model) : choice.device;
    // The radios the program knows step their offset as their record says.
    if (const int known = SimulatedModelForHamlib(choice.model); known != 0 && ModelFor(known).rit.present) {
      target.offsetStep = ModelFor(known).rit.step;
    }
  } else {
    return nullptr;
  }
  return std::make_unique<HamlibRadio>(session, std::move(target));
}

}  // namespace velmaro
