#include "radio/hamlib_radio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "models/models.h"
#include "platform/links/link_opener.h"
#include "platform/links/posix_links.h"
#include "platform/links/rigctld_child.h"
#include "platform/process/emergency_receive.h"
#include "platform/process/process.h"
#include "platform/terminal/keyboard.h"
#include "radio/radio_text.h"
#include "state/session.h"

namespace velmaro {

namespace {

// A line that is not framed (the answer to "\chk_vfo").
constexpr std::size_t kLongestPlainLine = 256;
// Settings sent whose answers have not come, before the link waits for
// some of them before it sends more.
constexpr std::size_t kMostOwed = 16;
// Bytes taken from the link in one go: a server that streams must not keep
// the program from its keys.
constexpr int kMostBytesAPump = 16384;
// What the dialog says of a radio that does not give its frequency.
constexpr std::string_view kRadioSilent = "the radio does not answer: wrong model, device or speed?";
// Hamlib's dummy radio, which needs no device, and the device rigctld opens
// for a serial radio when it is named none.
constexpr int kHamlibDummyModel = 1;
constexpr std::string_view kRigctldDefaultDevice = "/dev/ttyS0";
// The exit status when the user declines to try again.
constexpr int kDeclinedStatus = 1;

// What the poll asks besides the frequencies, in the order of the probes:
// period 0 at every read that asks for it, else every so many seconds (and
// at the next status read after a setting that may change it); with the
// status, with the lock, or with the meters (StatusRequest). A new
// periodic read is one row here.
enum class RowFor : std::uint8_t {
  kStatus,
  kLock,
  kReceiveMeter,   // while the radio receives
  kTransmitMeter,  // while it transmits (probed while it receives)
};
struct PollRow {
  HamlibRead read;
  double period;
  RowFor asks = RowFor::kStatus;
};
constexpr double kRare = HamlibRadio::kRareSeconds;
constexpr PollRow kPollTable[] = {
    {HamlibRead::kMode, 0},
    {HamlibRead::kVfo, 0},
    {HamlibRead::kTransmit, 0},
    {HamlibRead::kSplit, kRare},
    {HamlibRead::kRitOn, kRare},
    {HamlibRead::kXitOn, kRare},
    {HamlibRead::kRitOffset, kRare},
    {HamlibRead::kXitOffset, kRare},
    {HamlibRead::kSMeter, 0, RowFor::kReceiveMeter},
    {HamlibRead::kPowerWatts, 0, RowFor::kTransmitMeter},
    {HamlibRead::kPowerMeter, 0, RowFor::kTransmitMeter},
    {HamlibRead::kSwr, 0, RowFor::kTransmitMeter},
    {HamlibRead::kAlc, 0, RowFor::kTransmitMeter},
    // The lock's probe last: once it has answered, the link's start is over.
    {HamlibRead::kLock, kRare, RowFor::kLock},
};

// The meter a read gives, in the radio's capability record.
bool RadioMeters::*MeterOf(HamlibRead read) {
  switch (read) {
    case HamlibRead::kSMeter: return &RadioMeters::sMeter;
    case HamlibRead::kPowerMeter: return &RadioMeters::power;
    case HamlibRead::kPowerWatts: return &RadioMeters::powerWatts;
    case HamlibRead::kSwr: return &RadioMeters::swr;
    case HamlibRead::kAlc: return &RadioMeters::alc;
    default: return nullptr;
  }
}

// Whether a read asks a row of the poll; meters: what the radio has.
bool Asks(const PollRow& row, const StatusRequest& request, bool transmitting, const RadioMeters& meters) {
  switch (row.asks) {
    case RowFor::kStatus: return request.status;
    case RowFor::kLock: return request.lock;
    case RowFor::kReceiveMeter: return request.meters && !transmitting;
    case RowFor::kTransmitMeter:
      // The power in watts where the radio gives it, else as a share.
      if (row.read == HamlibRead::kPowerMeter && meters.powerWatts) return false;
      return request.meters && transmitting;
  }
  return false;
}

// Only the meters of the radio's present state: the S-meter on receive, the
// others while it transmits (the power in watts where the radio gives it);
// none where the read did not ask for them.
void KeepMeters(RadioStatus& status, bool asked, bool transmitting, const RadioMeters& meters) {
  if (!asked || transmitting) status.sMeter.reset();
  if (!asked || !transmitting) {
    status.power.reset();
    status.powerWatts.reset();
    status.swr.reset();
    status.alc.reset();
  }
  if (meters.powerWatts) status.power.reset();
}

void ForgetMeters(RadioStatus& status) { KeepMeters(status, false, false, {}); }

// Gives an empty text for no lines, which Open takes as a dump the server did not give.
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

// Clears the fields one read gives.
void Forget(HamlibRead read, RadioStatus& status) {
  switch (read) {
    case HamlibRead::kFrequencyA: status.vfoA.reset(); break;
    case HamlibRead::kFrequencyB: status.vfoB.reset(); break;
    case HamlibRead::kFrequency: status.frequency.reset(); break;
    case HamlibRead::kMode: status.mode.reset(); break;
    case HamlibRead::kVfo: status.vfo.reset(); break;
    case HamlibRead::kSplit:
      status.split.reset();
      status.transmitVfo.reset();
      break;
    case HamlibRead::kRitOffset: status.ritOffset.reset(); break;
    case HamlibRead::kXitOffset: status.xitOffset.reset(); break;
    case HamlibRead::kRitOn: status.rit.reset(); break;
    case HamlibRead::kXitOn: status.xit.reset(); break;
    case HamlibRead::kLock: status.lock.reset(); break;
    case HamlibRead::kTransmit: status.transmitting.reset(); break;
    case HamlibRead::kMemoryChannel: status.memoryChannel.reset(); break;
    case HamlibRead::kSMeter: status.sMeter.reset(); break;
    case HamlibRead::kPowerMeter: status.power.reset(); break;
    case HamlibRead::kPowerWatts: status.powerWatts.reset(); break;
    case HamlibRead::kSwr: status.swr.reset(); break;
    case HamlibRead::kAlc: status.alc.reset(); break;
  }
}

// Whether a frequency the server gave lies in a range the radio tunes. A
// driver that takes junk on the radio's line for its answer (Hamlib's CI-V
// drivers read bytes with the high bit set as digits) gives one far off,
// with no error.
bool Tunable(const RadioCaps& caps, std::optional<Hertz> hertz) {
  if (!hertz) return false;
  if (caps.receive.empty()) return *hertz > 0;
  return std::any_of(caps.receive.begin(), caps.receive.end(),
                     [&](const HertzRange& range) { return *hertz >= range.low && *hertz <= range.high; });
}

std::string WithoutNewline(std::string line) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

HamlibRadio::HamlibRadio(Session& session, HamlibTarget target) : session_(session), target_(std::move(target)) {
  // No name until the server has told it: the title bar names the device tried.
  session_.platform.waiter.AddSource(this);
}

HamlibRadio::~HamlibRadio() {
  session_.platform.waiter.RemoveSource(this);
  Close();
}

void HamlibRadio::Close() {
  // A child rigctld answers what it was sent before it ends; a transmitter
  // keyed through this link is told to receive before it goes (the
  // program's end, a link rebuilt).
  // (Not again after a signal's receive command went: it disarmed it.)
  if (link_ && keyed_ && connected_ && !linkBroken_ && EmergencyReceiveDescriptor() == link_->Descriptor()) {
    outgoing_ += receiveBytes_;
  }
  if (link_ && !outgoing_.empty()) link_->Send(outgoing_);
  if (link_) ForgetEmergencyReceive(link_->Descriptor());
  transmitOwed_ = false;
  link_.reset();
  connected_ = false;
  linkBroken_ = false;
  queue_.clear();
  outgoing_.clear();
  reader_.Reset();
  lastSet_ = {};
  offsetSet_ = {};
  for (ReadState& state : reads_) state.pending = false;
}

void HamlibRadio::Watches(std::vector<Watch>& watches) const {
  if (link_ && connected_ && link_->Descriptor() >= 0 && !queue_.empty()) {
    watches.push_back({link_->Descriptor(), true, false});
  }
}

void HamlibRadio::Service(const std::vector<Ready>* /*ready*/) {
  if (inService_ || !link_ || !connected_ || inFailure_) return;
  inService_ = true;
  Pump();
  CheckDeadlines();
  StartProbe();
  inService_ = false;
}

std::uint64_t HamlibRadio::Enqueue(Kind kind, HamlibRead read, std::string line,
                                   std::function<void(const HamlibAnswer&)> done) {
  Pending pending;
  pending.id = nextId_++;
  pending.kind = kind;
  pending.read = read;
  pending.budget = budget_;
  pending.done = std::move(done);
  outgoing_ += line;
  pending.line = WithoutNewline(std::move(line));
  if (kind == Kind::kRead || kind == Kind::kProbe) {
    ReadState& state = State(read);
    state.pending = true;
    state.stale = false;
    state.askedAt = session_.platform.clock.Now();
  }
  queue_.push_back(std::move(pending));
  StartHead();
  return queue_.back().id;
}

void HamlibRadio::Flush() {
  if (outgoing_.empty() || !link_) return;
  // The requests of one go in one write.
  if (!link_->Send(outgoing_)) {
    linkBroken_ = true;
    brokenWhy_ = LinkLostText();
  }
  outgoing_.clear();
}

HamlibRadio::Pending* HamlibRadio::Head() {
  for (Pending& pending : queue_) {
    if (!pending.abandoned) return &pending;
  }
  return nullptr;
}

void HamlibRadio::StartHead() {
  Pending* head = Head();
  if (head != nullptr && head->startedAt < 0) head->startedAt = session_.platform.clock.Now();
}

void HamlibRadio::Pump() {
  if (!link_ || linkBroken_) return;
  for (int taken = 0; taken < kMostBytesAPump; ++taken) {
    const int byte = link_->ReadByte();
    if (byte == SerialLink::kNoByte) return;
    if (byte == SerialLink::kLinkError) {
      linkBroken_ = true;
      brokenWhy_ = LinkLostText();
      return;
    }
    if (reader_.Feed(static_cast<char>(byte))) Dispatch(reader_.Take());
    if (reader_.Failed()) {
      link_->Note("junk from the server: not its protocol");
      linkBroken_ = true;
      brokenWhy_ = "the server sends what is not rigctld's protocol";
      return;
    }
    if (linkBroken_) return;
  }
}

void HamlibRadio::Dispatch(HamlibAnswer answer) {
  if (queue_.empty()) {
    link_->Note("an answer to no request");
    linkBroken_ = true;
    brokenWhy_ = "the server sends what is not rigctld's protocol";
    return;
  }
  Pending pending = std::move(queue_.front());
  queue_.pop_front();
  if (pending.abandoned) {
    // The server has only now come to the request after it: its deadline
    // starts again.
    if (Pending* head = Head(); head != nullptr) head->startedAt = session_.platform.clock.Now();
    return;
  }
  StartHead();
  switch (pending.kind) {
    case Kind::kRead:
    case Kind::kProbe: TakeRead(pending.read, answer, true); break;
    case Kind::kSetting:
      if (answer.code != kHamlibOk) link_->Note("refused: " + answer.echo + " (RPRT " + std::to_string(answer.code) + ")");
      if (pending.id == lastSet_.id) {
        lastSet_.answered = true;
        lastSet_.took = answer.code == kHamlibOk;
      }
      if (pending.id == offsetSet_.id) {
        offsetSet_.answered = true;
        offsetSet_.took = answer.code == kHamlibOk;
        offsetSet_.answeredAt = session_.platform.clock.Now();
      }
      break;
    case Kind::kOther: break;
  }
  if (pending.done) pending.done(answer);
}

void HamlibRadio::TakeRead(HamlibRead read, const HamlibAnswer& answer, bool serverAnswered) {
  ReadState& state = State(read);
  state.pending = false;
  state.answeredAt = session_.platform.clock.Now();
  state.answer = answer;
  if (IsFrequencyRead(read)) {
    // The frequency of what is in use decides whether the radio answers:
    // not given (a time-out, the radio's line gone), or one the radio
    // cannot tune, is a failure whenever it comes.
    if (connected_ && read == InUseFrequencyRead()) {
      RadioStatus got;
      ApplyRead(read, answer, got);
      if (answer.code == kHamlibOk && Tunable(caps_, FrequencyRead(read, got))) {
        failures_ = 0;
        failureUnseen_ = false;
      } else {
        ++failures_;
        failureUnseen_ = true;
      }
    }
    return;
  }
  if (answer.code == kHamlibOk) {
    state.known = Known::kAnswers;
    state.retryAt = 0;
    Forget(read, cache_);
    ApplyRead(read, answer, cache_);
    // An offset read soon after an offset set may come from the server's
    // cache of before the set: it is asked again.
    if ((read == HamlibRead::kRitOffset || read == HamlibRead::kXitOffset) && OffsetUnsettled()) state.stale = true;
  } else {
    Forget(read, cache_);
    // A server that said nothing in time says nothing of this read: only
    // the server's own refusal or time-out leaves it out of the poll, and
    // a time-out only while the radio gives its frequency.
    if (serverAnswered && (failures_ == 0 || answer.code != kHamlibTimedOut)) {
      if (state.known != Known::kFailed) {
        link_->Note("left out of the poll: " + answer.echo + " (RPRT " + std::to_string(answer.code) + ")");
      }
      state.known = Known::kFailed;
      state.retryAt = session_.platform.clock.Now() + kRetrySeconds;
    }
  }
  UpdateCaps();
}

void HamlibRadio::CheckDeadlines() {
  const double now = session_.platform.clock.Now();
  for (;;) {
    Pending* head = Head();
    if (head == nullptr || now < head->startedAt + head->budget) return;
    head->abandoned = true;
    if (link_) link_->Note("no answer within " + std::to_string(static_cast<int>(head->budget)) + " s: " + head->line);
    // No answer: no echo, the time-out's code.
    HamlibAnswer none;
    none.code = kHamlibTimedOut;
    if (head->kind == Kind::kRead || head->kind == Kind::kProbe) TakeRead(head->read, none, false);
    if (head->kind == Kind::kSetting && head->id == lastSet_.id) lastSet_ = {};
    if (head->kind == Kind::kSetting && head->id == offsetSet_.id) offsetSet_ = {};
    std::function<void(const HamlibAnswer&)> done = std::move(head->done);
    head->done = {};
    StartHead();
    if (done) done(none);
  }
}

void HamlibRadio::StartProbe() {
  if (!connected_ || inFailure_ || !link_ || !queue_.empty() || linkBroken_) return;
  const double now = session_.platform.clock.Now();
  for (const PollRow& row : kPollTable) {
    const ReadState& state = State(row.read);
    if (state.pending) continue;
    // A meter the driver does not read is never asked; a transmit meter is
    // tried while the radio receives, so that a driver's slow failure never
    // holds up the receive command.
    if (const auto meter = MeterOf(row.read); meter != nullptr && !(base_.meters.*meter)) continue;
    if (row.asks == RowFor::kTransmitMeter && Transmitting()) continue;
    // A transmit meter the radio did not answer is not tried again: a
    // driver that fails it slowly would hold the transmitter's keys up.
    const bool retry = state.known == Known::kFailed && now >= state.retryAt && now >= nextRetryAt_ &&
                       row.asks != RowFor::kTransmitMeter;
    if (state.known != Known::kUnprobed && !retry) continue;
    if (retry) nextRetryAt_ = now + kRetryGapSeconds;
    probing_ = true;
    Enqueue(Kind::kProbe, row.read, ReadRequest(row.read, vfoMode_));
    Flush();
    return;
  }
  // The last probe has answered: the next poll shows what it found.
  if (probing_) {
    probing_ = false;
    session_.platform.ticker.Hurry();
  }
}

void HamlibRadio::UpdateCaps() {
  const RadioFeatures before = caps_.has;
  const RadioFeatures& base = base_.has;
  RadioFeatures& has = caps_.has;
  const auto unrefused = [this](HamlibRead read) { return State(read).known != Known::kFailed; };
  has.vfoRead = Answers(HamlibRead::kVfo);
  has.lock = base.lock && unrefused(HamlibRead::kLock);
  has.rit = base.rit && unrefused(HamlibRead::kRitOn);
  has.xit = base.xit && unrefused(HamlibRead::kXitOn);
  has.offsetStep = base.offsetStep && unrefused(HamlibRead::kRitOffset);
  has.split = base.split && unrefused(HamlibRead::kSplit);
  for (const PollRow& row : kPollTable) {
    if (const auto meter = MeterOf(row.read)) caps_.meters.*meter = base_.meters.*meter && unrefused(row.read);
  }
  const bool changed = has.lock != before.lock || has.rit != before.rit || has.xit != before.xit ||
                       has.offsetStep != before.offsetStep || has.split != before.split;
  if (changed && connected_ && session_.link.observer) session_.link.observer->CapsChanged();
}

HamlibRead HamlibRadio::InUseFrequencyRead() const {
  if (!vfoMode_) return HamlibRead::kFrequency;
  const bool onB = last_.vfo == Vfo::kB || (!caps_.has.vfoRead && selected_ == Vfo::kB);
  if (last_.vfo == Vfo::kMemory) return HamlibRead::kFrequency;
  return onB ? HamlibRead::kFrequencyB : HamlibRead::kFrequencyA;
}

HamlibRadio::Outcome HamlibRadio::Await(const std::function<bool()>& done, const std::function<bool()>& stop,
                                        std::optional<HamlibRead> notice) {
  Flush();
  Clock& clock = session_.platform.clock;
  const double start = clock.Now();
  LinkObserver* observer = session_.link.observer.get();
  double nextClock = start + 1;
  for (;;) {
    Pump();
    CheckDeadlines();
    if (linkBroken_ || !link_) return Outcome::kLinkError;
    if (done()) break;
    const double now = clock.Now();
    // The notice: the frequency has not come for a while (while no radio is
    // identified: anything).
    const Pending* head = Head();
    const bool noticeRead =
        head != nullptr && (!connected_ || (notice && head->kind == Kind::kRead && head->read == *notice));
    // A server that let a request ahead of the frequency pass its deadline
    // is silent as well.
    bool stuck = false;
    if (connected_ && notice && State(*notice).pending) {
      for (const Pending& pending : queue_) {
        if (pending.kind == Kind::kRead && pending.read == *notice) break;
        stuck = stuck || pending.abandoned;
      }
    }
    const bool slow = stuck || (noticeRead && now - head->startedAt >= kNoticeSeconds);
    if (observer != nullptr && slow) {
      noticeShown_ = true;
      if (observer->Waiting(connected_ ? "" : target_.shown)) {
        Close();
        return Outcome::kDropped;
      }
    }
    if (stop && (stop() || now - start >= kPollSeconds)) return Outcome::kStopped;
    // The clock in the title bar runs while the link waits (while the
    // radio is looked for, and behind a slow read of rigctld's).
    if (observer != nullptr && now >= nextClock) {
      observer->Identifying();
      nextClock = now + 1;
    }
    double until = head != nullptr ? head->startedAt + head->budget : now + budget_;
    if (noticeRead && !noticeShown_) until = std::min(until, head->startedAt + kNoticeSeconds);
    if (stop) until = std::min(until, start + kPollSeconds);
    until = std::min(until, nextClock);
    if (wakeAt_ > now) until = std::min(until, wakeAt_);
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
  if (noticeShown_ && observer != nullptr && notice) {
    // The notice goes once the frequency has come.
    const ReadState& state = State(*notice);
    if (!state.pending && state.answer.code == kHamlibOk) {
      noticeShown_ = false;
      observer->Answering(!connected_);
    }
  } else if (noticeShown_ && observer != nullptr && !connected_) {
    noticeShown_ = false;
    observer->Answering(true);
  }
  return Outcome::kAnswered;
}

bool HamlibRadio::ShowNotice() {
  LinkObserver* observer = session_.link.observer.get();
  if (observer == nullptr) return false;
  noticeShown_ = true;
  return observer->Waiting(connected_ ? "" : target_.shown);
}

void HamlibRadio::Send(const std::string& line, std::initializer_list<HamlibRead> changes) {
  if (!LinkUp()) return;
  Pump();
  CheckDeadlines();
  if (queue_.size() >= kMostOwed) {
    const Outcome outcome = Await([this] { return queue_.size() < kMostOwed; }, {}, std::nullopt);
    if (outcome != Outcome::kAnswered) {
      Failed(outcome);
      return;
    }
  }
  Enqueue(Kind::kSetting, HamlibRead::kFrequency, line);
  Flush();
  for (HamlibRead read : changes) State(read).stale = true;
}

void HamlibRadio::SendLine(const std::string& line) { Send(line); }

void HamlibRadio::MarkAllStale() {
  for (ReadState& state : reads_) state.stale = true;
}

std::optional<HamlibAnswer> HamlibRadio::Ask(const std::string& line) {
  if (!LinkUp()) return std::nullopt;
  std::optional<HamlibAnswer> answer;
  bool came = false;
  Enqueue(Kind::kOther, HamlibRead::kFrequency, line, [&answer, &came](const HamlibAnswer& got) {
    came = true;
    if (!got.echo.empty() || got.code != kHamlibTimedOut) answer = got;
  });
  const std::uint64_t id = queue_.back().id;
  const Outcome outcome = Await([&came] { return came; }, {}, std::nullopt);
  if (outcome != Outcome::kAnswered) {
    // The callback must not outlive this frame.
    for (Pending& pending : queue_) {
      if (pending.id == id) pending.done = {};
    }
    Failed(outcome);
    return std::nullopt;
  }
  StartProbe();
  return answer;
}

bool HamlibRadio::ReadPlainLine(std::string& line, std::string& error) {
  Clock& clock = session_.platform.clock;
  const double start = clock.Now();
  const double deadline = start + kAnswerSeconds;
  LinkObserver* observer = session_.link.observer.get();
  double nextClock = start + 1;
  for (;;) {
    const int byte = link_->ReadByte();
    if (byte == SerialLink::kLinkError) {
      error = LinkLostText();
      return false;
    }
    if (byte == '\n') return true;
    if (byte != SerialLink::kNoByte) {
      // A line longer than this answer ever is: not the protocol.
      if (line.size() >= kLongestPlainLine) {
        link_->Note("junk from the server: not its protocol");
        error = "the server sends what is not rigctld's protocol";
        return false;
      }
      line += static_cast<char>(byte);
      continue;
    }
    const double now = clock.Now();
    if (now >= deadline) {
      error = "the server does not answer";
      return false;
    }
    if (observer != nullptr && now >= nextClock) {
      observer->Identifying();
      nextClock = now + 1;
    }
    session_.platform.waiter.Wait(std::min(deadline, nextClock), nullptr, link_.get());
  }
}

bool HamlibRadio::Open(std::string& error) {
  Close();
  LinkObserver* observer = session_.link.observer.get();
  if (observer != nullptr) observer->Trying(target_.shown);
  if (target_.child) {
    // While rigctld starts (it opens the radio first) the program waits in
    // its wait loop: the clock in the title bar runs, clients are served.
    RigctldStart start = *target_.child;
    double nextClock = session_.platform.clock.Now() + 1;
    start.wait = [this, observer, &nextClock](double seconds) {
      const double now = session_.platform.clock.Now();
      if (observer != nullptr && now >= nextClock) {
        observer->Identifying();
        nextClock = now + 1;
      }
      session_.platform.waiter.Wait(now + seconds, nullptr, nullptr);
    };
    link_ = session_.platform.links.OpenRigctld(start, error);
  } else {
    link_ = session_.platform.links.Open(target_.device, error);
  }
  if (!link_) return false;
  budget_ = kAnswerSeconds;

  // "\chk_vfo" answers one bare line, in either form.
  if (!link_->Send("\\chk_vfo\n")) {
    error = LinkLostText();
    return false;
  }
  std::string line;
  if (!ReadPlainLine(line, error)) return false;
  vfoMode_ = !line.empty() && line.back() == '1';
  receiveBytes_ = TransmitOffBytes(vfoMode_);

  HamlibAnswer capsAnswer, stateAnswer;
  int answered = 0;
  Enqueue(Kind::kOther, HamlibRead::kFrequency, "+\\dump_caps\n", [&](const HamlibAnswer& a) {
    capsAnswer = a;
    ++answered;
  });
  Enqueue(Kind::kOther, HamlibRead::kFrequency, "+\\dump_state\n", [&](const HamlibAnswer& a) {
    stateAnswer = a;
    ++answered;
  });
  Outcome outcome = Await([&answered] { return answered == 2; }, {}, std::nullopt);
  if (outcome != Outcome::kAnswered) {
    for (Pending& pending : queue_) pending.done = {};
    error = outcome == Outcome::kLinkError && !brokenWhy_.empty() ? brokenWhy_ : "the server does not answer";
    return false;
  }
  if (capsAnswer.echo.empty() && stateAnswer.echo.empty()) {
    error = "the server does not answer";
    return false;
  }
  HamlibCaps hamlib;
  dumpCaps_ = capsAnswer.code == kHamlibOk ? Joined(capsAnswer.lines) : "";
  if (!dumpCaps_.empty()) hamlib = ParseDumpCaps(dumpCaps_);
  dumpState_ = stateAnswer.code == kHamlibOk ? Joined(stateAnswer.lines) : "";
  if (hamlib.modelName.empty()) hamlib = ParseDumpStateCaps(dumpState_);
  base_ = RadioCapsOf(hamlib, target_.offsetStep);
  // The meters four times a second from 19200 bit/s up (and where the
  // line's speed is not known), twice a second on a slower line.
  constexpr int kFastLine = 19200;
  base_.meterPeriod = target_.lineSpeed > 0 && target_.lineSpeed < kFastLine ? 0.5 : 0.25;
  base_.dumpState = dumpState_;
  base_.dumpCaps = dumpCaps_;
  caps_ = base_;
  offsetFromReply_ = hamlib.maker == "Kenwood";
  // The driver's own time-out times its tries, and a margin.
  if (const double driver = DriverAnswerSeconds(hamlib); driver > 0) {
    budget_ = driver + std::max(kMarginSeconds, driver * kMarginShare);
    link_->Note("a request's deadline: " + std::to_string(budget_).substr(0, 5) + " s");
  }

  for (ReadState& state : reads_) state = ReadState{};
  cache_ = {};
  metersTransmitting_ = false;
  last_ = {};
  // The frequency and the mode first: the main screen stands on them.
  const HamlibRead frequency = vfoMode_ ? HamlibRead::kFrequencyA : HamlibRead::kFrequency;
  Enqueue(Kind::kRead, frequency, ReadRequest(frequency, vfoMode_));
  Enqueue(Kind::kRead, HamlibRead::kMode, ReadRequest(HamlibRead::kMode, vfoMode_));
  outcome = Await([this, frequency] { return !State(frequency).pending && !State(HamlibRead::kMode).pending; }, {},
                  std::nullopt);
  if (outcome != Outcome::kAnswered) {
    error = outcome == Outcome::kLinkError && !brokenWhy_.empty() ? brokenWhy_ : kRadioSilent;
    return false;
  }
  const ReadState& read = State(frequency);
  if (read.answer.code != kHamlibOk) {
    error = read.answer.code == kHamlibTimedOut
                ? std::string(kRadioSilent)
                : "the radio does not answer (rigctld: RPRT " + std::to_string(read.answer.code) + ")";
    return false;
  }
  RadioStatus first;
  ApplyRead(frequency, read.answer, first);
  if (!Tunable(caps_, FrequencyRead(frequency, first))) {
    error = "the radio answers what is no frequency of it";
    return false;
  }
  connected_ = true;
  failures_ = 0;
  failureUnseen_ = false;
  nextRetryAt_ = 0;
  UpdateCaps();
  StartProbe();
  return true;
}

void HamlibRadio::Connect() {
  std::string error;
  if (Open(error)) {
    if (LinkObserver* observer = session_.link.observer.get()) observer->Identified();
    return;
  }
  // No server at all (rigctld missing, the far one not running) ends the
  // start-up with the reason; a server whose radio fails asks to try again.
  if (!link_) throw FatalError{"cannot reach the radio through Hamlib (" + target_.shown + "): " + error, 1};
  Fail(error);
}

std::string HamlibRadio::LinkLostText() {
  if (target_.shared) return "the server at " + target_.shown + " closed the connection";
  std::string text = "rigctld ended";
  if (link_) {
    if (const std::string said = link_->LastWords(); !said.empty()) text += ": " + said;
  }
  return text;
}

bool HamlibRadio::LinkUp() {
  if (linkBroken_ && !inFailure_) {
    const std::string why = brokenWhy_;
    Fail(why);
  }
  if (!connected_ && !inFailure_) Fail("");
  return connected_ && !linkBroken_;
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

bool HamlibRadio::FrequencyFailed() {
  if (!failureUnseen_) return false;
  failureUnseen_ = false;
  // Nothing of such a status is taken: the notice stands as while the
  // radio is silent, and the dialog comes after as many failures.
  if (ShowNotice()) {
    Close();
    Failed(Outcome::kDropped);
  } else {
    Failed(Outcome::kTimedOut);
  }
  return true;
}

void HamlibRadio::Failed(Outcome outcome) {
  if (outcome == Outcome::kStopped) return;
  if (outcome == Outcome::kTimedOut && failures_ < kFailuresToDialog) return;
  if (outcome == Outcome::kLinkError) {
    Fail(brokenWhy_);
    return;
  }
  Fail(outcome == Outcome::kTimedOut ? kRadioSilent : "");
}

RadioStatus HamlibRadio::ReadStatus(const StatusRequest& request) {
  if (!LinkUp()) return {};
  Pump();
  CheckDeadlines();
  const double now = session_.platform.clock.Now();
  // What this read asks: the frequencies, then the rows of the poll that
  // answer and are due. A read still on its way from before is waited for.
  std::vector<HamlibRead> wanted;
  std::optional<HamlibRead> inUse;
  if (request.status) {
    inUse = InUseFrequencyRead();
    if (vfoMode_ && *inUse != HamlibRead::kFrequency) {
      const bool onB = *inUse == HamlibRead::kFrequencyB;
      if (request.bothVfos || !onB) wanted.push_back(HamlibRead::kFrequencyA);
      if (request.bothVfos || onB) wanted.push_back(HamlibRead::kFrequencyB);
    } else if (vfoMode_) {
      wanted.push_back(HamlibRead::kFrequency);
      if (request.bothVfos) {
        wanted.push_back(HamlibRead::kFrequencyA);
        wanted.push_back(HamlibRead::kFrequencyB);
      }
    } else {
      wanted.push_back(HamlibRead::kFrequency);
    }
  }
  // While the radio does not give its frequency, only that is asked.
  const bool transmitting = Transmitting();
  // What the meters read on the other side of the transmitter is history.
  if (transmitting != metersTransmitting_) {
    ForgetMeters(cache_);
    metersTransmitting_ = transmitting;
  }
  for (const PollRow& row : failures_ > 0 ? std::span<const PollRow>() : std::span<const PollRow>(kPollTable)) {
    const ReadState& state = State(row.read);
    if (state.known != Known::kAnswers) continue;
    if (!Asks(row, request, transmitting, caps_.meters)) continue;
    bool due = row.period == 0 || state.stale || now - state.askedAt >= row.period;
    // The lock read alone (between the polls) waits behind nothing: while
    // the server is busy the lock last read stands, unless a setting may
    // have changed it.
    if (!request.status && !state.stale && !queue_.empty()) due = false;
    if (due || state.pending) wanted.push_back(row.read);
  }
  for (HamlibRead read : wanted) {
    if (!State(read).pending) Enqueue(Kind::kRead, read, ReadRequest(read, vfoMode_));
  }
  const Outcome outcome = Await(
      [this, &wanted] {
        return std::none_of(wanted.begin(), wanted.end(), [this](HamlibRead read) { return State(read).pending; });
      },
      request.stop, inUse);
  if (outcome == Outcome::kLinkError || outcome == Outcome::kDropped) {
    Failed(outcome);
    return {};
  }
  // What came: on a whole read all that is known; on a stopped one what
  // this read asked and got.
  RadioStatus status;
  if (outcome == Outcome::kAnswered) {
    status = cache_;
  } else {
    for (HamlibRead read : wanted) {
      const ReadState& state = State(read);
      if (!state.pending && state.answeredAt >= now && !IsFrequencyRead(read)) ApplyRead(read, state.answer, status);
    }
  }
  if (FrequencyFailed()) return {};
  bool frequencyRead = false;
  for (HamlibRead read : wanted) {
    const ReadState& state = State(read);
    if (!IsFrequencyRead(read) || state.pending || state.answeredAt < now) continue;
    RadioStatus got;
    ApplyRead(read, state.answer, got);
    // The other VFO's frequency that the radio cannot hold stays blank.
    if (state.answer.code != kHamlibOk || !Tunable(caps_, FrequencyRead(read, got))) continue;
    ApplyRead(read, state.answer, status);
    if (read == inUse) frequencyRead = true;
  }
  if (frequencyRead && noticeShown_) {
    noticeShown_ = false;
    if (LinkObserver* observer = session_.link.observer.get()) observer->Answering(false);
  }
  StartProbe();
  KeepMeters(status, request.meters, transmitting, caps_.meters);
  if (!request.status) {
    RadioStatus alone;
    alone.lock = status.lock;
    alone.sMeter = status.sMeter;
    alone.power = status.power;
    alone.powerWatts = status.powerWatts;
    alone.swr = status.swr;
    alone.alc = status.alc;
    return alone;
  }
  // What the radio cannot report: the VFO the program selected, the
  // transmitter as the program keyed it.
  if (!Answers(HamlibRead::kVfo)) status.vfo = selected_;
  if (status.vfo && *status.vfo != Vfo::kMemory) selected_ = *status.vfo;
  if (!Answers(HamlibRead::kTransmit) && outcome == Outcome::kAnswered) status.transmitting = keyed_;
  // Hamlib's TS-850 driver drops a "T 0" that follows its "T 1" at once
  // (seen with rigctld 4.5.4: "TX;" on the line, no "RX;"): a transmitter
  // the program put back on receive that still transmits is told again.
  if (!keyed_ && receiveUnconfirmed_ > 0 && status.transmitting) {
    if (status.transmitting == true) {
      --receiveUnconfirmed_;
      Send(SetTransmitRequest(false, vfoMode_), {HamlibRead::kTransmit});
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

bool HamlibRadio::Transmitting() const {
  // As the radio last reported it; as the program keyed it where it does not.
  return Answers(HamlibRead::kTransmit) ? cache_.transmitting.value_or(keyed_) : keyed_;
}

std::optional<Hertz> HamlibRadio::ReadFrequency(Vfo vfo) {
  if (!LinkUp()) return std::nullopt;
  Pump();
  CheckDeadlines();
  HamlibRead read = HamlibRead::kFrequency;
  if (vfoMode_ && vfo == Vfo::kA) read = HamlibRead::kFrequencyA;
  if (vfoMode_ && vfo == Vfo::kB) read = HamlibRead::kFrequencyB;
  // Right after a frequency set of this VFO the set stands for the read,
  // as rigctld's own cache would answer it: a held tuning key sends one set
  // a step and waits only for the set before last, not for a read behind it.
  if (lastSet_.id != 0 && lastSet_.vfo == vfo) {
    const std::uint64_t id = lastSet_.id;
    const auto olderSetsAnswered = [this, id] {
      return std::none_of(queue_.begin(), queue_.end(), [id](const Pending& pending) {
        return pending.kind == Kind::kSetting && !pending.abandoned && pending.id < id;
      });
    };
    const Outcome outcome = Await(olderSetsAnswered, {}, std::nullopt);
    if (outcome != Outcome::kAnswered) {
      Failed(outcome);
      return std::nullopt;
    }
    const double now = session_.platform.clock.Now();
    if (lastSet_.id == id && now - lastSet_.sentAt <= kSetTrustSeconds && (!lastSet_.answered || lastSet_.took)) {
      return lastSet_.hertz;
    }
  }
  if (!State(read).pending) Enqueue(Kind::kRead, read, ReadRequest(read, vfoMode_));
  const Outcome outcome = Await([this, read] { return !State(read).pending; }, {}, read);
  if (outcome != Outcome::kAnswered) {
    Failed(outcome);
    return std::nullopt;
  }
  if (FrequencyFailed()) return std::nullopt;
  const ReadState& state = State(read);
  RadioStatus status;
  ApplyRead(read, state.answer, status);
  const std::optional<Hertz> hertz = FrequencyRead(read, status);
  if (state.answer.code != kHamlibOk || !Tunable(caps_, hertz)) return std::nullopt;
  StartProbe();
  return hertz;
}

void HamlibRadio::SetFrequency(Vfo vfo, Hertz hertz) {
  if (vfoMode_ || vfo == selected_ || vfo == Vfo::kMemory) {
    Send(SetFrequencyRequest(vfo, hertz, vfoMode_));
    if (!queue_.empty() && queue_.back().kind == Kind::kSetting) {
      lastSet_ = FrequencySet{.id = queue_.back().id, .vfo = vfo, .hertz = hertz,
                              .sentAt = session_.platform.clock.Now()};
    }
    return;
  }
  // Without the VFO-aware form a frequency goes to the VFO in use.
  lastSet_ = {};
  Send(SelectVfoRequest(vfo, false));
  Send(SetFrequencyRequest(vfo, hertz, false));
  Send(SelectVfoRequest(selected_, false));
}

void HamlibRadio::SelectVfo(Vfo vfo) {
  lastSet_ = {};
  Send(SelectVfoRequest(vfo, vfoMode_), {HamlibRead::kVfo, HamlibRead::kSplit});
  selected_ = vfo;
  last_.vfo = vfo;
}

void HamlibRadio::SetMode(ModeId mode) {
  const std::string_view name = HamlibNameOfMode(caps_, mode);
  if (name.empty()) return;
  Send(SetModeRequest(name, vfoMode_), {HamlibRead::kMode});
  // A passband set next goes with this mode.
  last_.mode = mode;
}

void HamlibRadio::SetSplit(bool on) {
  if (!caps_.has.split) return;
  Send(SetSplitRequest(on, selected_ == Vfo::kB ? Vfo::kB : Vfo::kA, vfoMode_), {HamlibRead::kSplit});
}

void HamlibRadio::SetRit(bool on) {
  if (caps_.has.rit) Send(SetFunctionRequest("RIT", on, vfoMode_), {HamlibRead::kRitOn, HamlibRead::kRitOffset});
}

void HamlibRadio::SetXit(bool on) {
  if (caps_.has.xit) Send(SetFunctionRequest("XIT", on, vfoMode_), {HamlibRead::kXitOn, HamlibRead::kXitOffset});
}

bool HamlibRadio::OffsetUnsettled() const {
  const OffsetSet& set = offsetSet_;
  if (!offsetFromReply_ || set.id == 0 || (set.answered && !set.took)) return false;
  return !set.answered || session_.platform.clock.Now() - set.answeredAt < kOffsetSettleSeconds;
}

std::optional<Hertz> HamlibRadio::SettledOffset(bool xit) {
  const HamlibRead read = xit ? HamlibRead::kXitOffset : HamlibRead::kRitOffset;
  const std::optional<Hertz> last = xit ? last_.xitOffset : last_.ritOffset;
  if (!OffsetUnsettled()) return last.value_or(0);
  const auto settled = [this] {
    if (offsetSet_.answered) wakeAt_ = offsetSet_.answeredAt + kOffsetSettleSeconds;
    return !OffsetUnsettled();
  };
  Outcome outcome = Await(settled, {}, std::nullopt);
  wakeAt_ = 0;
  if (outcome == Outcome::kAnswered && State(read).known == Known::kAnswers) {
    if (!State(read).pending) Enqueue(Kind::kRead, read, ReadRequest(read, vfoMode_));
    outcome = Await([this, read] { return !State(read).pending; }, {}, std::nullopt);
  }
  if (outcome != Outcome::kAnswered) {
    Failed(outcome);
    return std::nullopt;
  }
  const ReadState& state = State(read);
  if (state.answer.code != kHamlibOk) return last.value_or(0);
  RadioStatus got;
  ApplyRead(read, state.answer, got);
  const std::optional<Hertz> fresh = xit ? got.xitOffset : got.ritOffset;
  return fresh.value_or(last.value_or(0));
}

void HamlibRadio::NoteOffsetSet() {
  offsetSet_ = {};
  if (!queue_.empty() && queue_.back().kind == Kind::kSetting) offsetSet_.id = queue_.back().id;
}

void HamlibRadio::StepOffset(int steps) {
  if (!caps_.has.offsetStep) return;
  const bool xit = last_.xit == true && last_.rit != true;
  const OffsetCaps& limits = xit ? caps_.xit : caps_.rit;
  // Soon after a set the offset is read afresh to build on.
  const std::optional<Hertz> now = SettledOffset(xit);
  if (!now || !connected_) return;
  const Hertz next = std::clamp<Hertz>(*now + steps * limits.step, limits.low, limits.high);
  Send(SetOffsetRequest(xit, next, vfoMode_), {xit ? HamlibRead::kXitOffset : HamlibRead::kRitOffset});
  NoteOffsetSet();
  (xit ? last_.xitOffset : last_.ritOffset) = next;
}

void HamlibRadio::ZeroOffset() {
  if (!caps_.has.offsetStep) return;
  // A driver that reckons the set from its reply of before the last set
  // could take the offset for zero already.
  if (OffsetUnsettled() && (!SettledOffset(false) || !connected_)) return;
  Send(SetOffsetRequest(false, 0, vfoMode_), {HamlibRead::kRitOffset});
  NoteOffsetSet();
  last_.ritOffset = 0;
  // Without RIT and XIT switches (Hamlib's Kenwood drivers) the two share
  // the radio's one offset: one set clears it.
  if (OffsetWithoutSwitch(caps_)) return;
  if (State(HamlibRead::kXitOffset).known != Known::kFailed && !caps_.receiverOnly) {
    Send(SetOffsetRequest(true, 0, vfoMode_), {HamlibRead::kXitOffset});
    NoteOffsetSet();
    last_.xitOffset = 0;
  }
}

void HamlibRadio::SetLock(bool on) {
  if (caps_.has.lock) Send(SetFunctionRequest("LOCK", on, vfoMode_), {HamlibRead::kLock});
}

void HamlibRadio::SetTransmit(bool on) { Key(on ? Keying::kMicrophone : Keying::kOff); }

void HamlibRadio::Key(Keying keying) {
  if (!caps_.has.ptt) return;
  AwaitTransmitterSettled();
  SendTransmit(keying);
}

void HamlibRadio::SendTransmit(Keying keying) {
  const bool on = keying != Keying::kOff;
  transmitAnswer_.reset();
  const std::string request = on ? KeyRequest(keying, vfoMode_) : SetTransmitRequest(false, vfoMode_);
  Send(request, {HamlibRead::kTransmit});
  // Its answer says whether the server took it.
  if (!queue_.empty() && queue_.back().kind == Kind::kSetting && queue_.back().line == WithoutNewline(request)) {
    transmitOwed_ = true;
    queue_.back().done = [this](const HamlibAnswer& answer) {
      transmitOwed_ = false;
      transmitAnswer_ = answer.code;
      transmitAnsweredAt_ = session_.platform.clock.Now();
      // A signal's receive command waits out the settling time too.
      if (keyed_) DelayEmergencyReceive(kTransmitSettleSeconds);
    };
  }
  keyed_ = on;
  receiveUnconfirmed_ = on ? 0 : kReceiveRetries;
  ArmReceive();
  // Until its answer says when the setting was carried out, a signal's
  // receive command waits the longest the driver may take with it.
  if (on) DelayEmergencyReceive(2 * kTransmitSettleSeconds);
}

void HamlibRadio::AwaitTransmitterSettled() {
  // The last setting answered, then the rest of the settling time: the
  // wait loop serves the other sources (this link among them) meanwhile.
  if (connected_ && transmitOwed_) {
    const Outcome outcome = Await([this] { return !transmitOwed_; }, {}, std::nullopt);
    if (outcome != Outcome::kAnswered) {
      Failed(outcome);
      return;
    }
  }
  if (!connected_ || transmitAnsweredAt_ < 0) return;
  Clock& clock = session_.platform.clock;
  const double settled = transmitAnsweredAt_ + kTransmitSettleSeconds;
  while (connected_ && clock.Now() < settled) session_.platform.waiter.Wait(settled, nullptr, nullptr);
}

std::optional<bool> HamlibRadio::ReadTransmit() {
  if (!LinkUp() || !caps_.has.ptt) return std::nullopt;
  // The setting's answer first; a transmitter read before the settling
  // time is over gives back what was set, not what the radio did.
  AwaitTransmitterSettled();
  if (!connected_) return std::nullopt;
  std::optional<bool> on;
  if (transmitAnswer_ && *transmitAnswer_ != kHamlibOk) {
    // A refused setting left the transmitter as it was (rigctld's own read
    // then gives the refused setting back for a while).
    on = !keyed_;
  } else if (Answers(HamlibRead::kTransmit)) {
    const std::optional<HamlibAnswer> answer = Ask(ReadRequest(HamlibRead::kTransmit, vfoMode_));
    if (answer && answer->code == kHamlibOk) {
      RadioStatus status;
      ApplyRead(HamlibRead::kTransmit, *answer, status);
      on = status.transmitting;
    }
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
  if (!connected_ || !caps_.has.ptt) return;
  // Awaiting nothing, not even the settling time of the last setting: a
  // receive the driver dropped for coming too soon shows in the next
  // status read, which sends it again.
  SendTransmit(Keying::kOff);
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
  lastSet_ = {};
}

void HamlibRadio::LetLineGoQuiet() {
  if (!connected_ || queue_.empty()) return;
  const Outcome outcome = Await([this] { return queue_.empty(); }, {}, std::nullopt);
  if (outcome != Outcome::kAnswered) Failed(outcome);
}

namespace {

std::optional<double> Number(const std::optional<RigctldReply>& reply) {
  if (!reply || reply->code != kHamlibOk || reply->lines.empty()) return std::nullopt;
  std::string text = reply->lines.front();
  // A labelled answer ("Power Status: 1") gives its value.
  if (const std::size_t colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

RigctldRequest Named(std::string name, bool takesVfo, std::vector<std::string> args = {}) {
  return RigctldRequest{.name = std::move(name), .takesVfo = takesVfo, .vfo = {}, .args = std::move(args)};
}

}  // namespace

std::optional<RigctldReply> HamlibRadio::Request(const RigctldRequest& request) {
  const std::string line = PassThroughRequest(request, vfoMode_);
  // A line end inside an argument: refused as an invalid parameter (RPRT -1).
  if (line.empty()) return RigctldReply{.lines = {}, .code = -1};
  std::optional<HamlibAnswer> answer = Ask(line);
  if (!answer) return std::nullopt;
  // A command that is no read may change anything the status shows.
  if (!request.name.starts_with("get_") && !request.name.starts_with("dump_")) MarkAllStale();
  return RigctldReply{.lines = std::move(answer->lines), .code = answer->code};
}

bool HamlibRadio::Carried(const RigctldRequest& request) {
  const std::optional<RigctldReply> reply = Request(request);
  return reply && reply->code == kHamlibOk;
}

std::optional<RigctldReply> HamlibRadio::PassThrough(const RigctldRequest& request) { return Request(request); }

std::optional<double> HamlibRadio::ReadLevel(std::string_view name) {
  return Number(Request(Named("get_level", true, {std::string(name)})));
}

bool HamlibRadio::SetLevel(std::string_view name, double value) {
  return Carried(Named("set_level", true, {std::string(name), NumberText(value)}));
}

std::optional<bool> HamlibRadio::ReadFunction(std::string_view name) {
  const std::optional<double> value = Number(Request(Named("get_func", true, {std::string(name)})));
  if (!value) return std::nullopt;
  return *value != 0;
}

bool HamlibRadio::SetFunction(std::string_view name, bool on) {
  return Carried(Named("set_func", true, {std::string(name), on ? "1" : "0"}));
}

std::optional<double> HamlibRadio::ReadParameter(std::string_view name) {
  return Number(Request(Named("get_parm", false, {std::string(name)})));
}

bool HamlibRadio::SetParameter(std::string_view name, double value) {
  return Carried(Named("set_parm", false, {std::string(name), NumberText(value)}));
}

std::optional<int> HamlibRadio::ReadPower() {
  const std::optional<double> value = Number(Request(Named("get_powerstat", false)));
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

bool HamlibRadio::SetPower(int status) { return Carried(Named("set_powerstat", false, {std::to_string(status)})); }

bool HamlibRadio::SendMorse(std::string_view text) {
  if (!caps_.has.morse) return false;
  return Carried(Named("send_morse", false, {std::string(text)}));
}

bool HamlibRadio::StopMorse() { return caps_.has.morse && Carried(Named("stop_morse", true)); }

bool HamlibRadio::WaitMorse() { return caps_.has.morse && Carried(Named("wait_morse", true)); }

bool HamlibRadio::PlayVoiceMemory(int number) {
  return caps_.has.voiceMemory && Carried(Named("send_voice_mem", true, {std::to_string(number)}));
}

std::optional<std::string> HamlibRadio::ReadClock() {
  const std::optional<RigctldReply> reply = Request(Named("get_clock", false));
  if (!reply || reply->code != kHamlibOk || reply->lines.empty()) return std::nullopt;
  return reply->lines.front();
}

bool HamlibRadio::SetClock(std::string_view isoTime) { return Carried(Named("set_clock", false, {std::string(isoTime)})); }

std::optional<Hertz> HamlibRadio::ReadPassband() {
  const std::optional<RigctldReply> reply = Request(Named("get_mode", true));
  if (!reply || reply->code != kHamlibOk) return std::nullopt;
  HamlibAnswer answer;
  answer.lines = reply->lines;
  RadioStatus status;
  ApplyRead(HamlibRead::kMode, answer, status);
  return status.passband;
}

bool HamlibRadio::SetPassband(Hertz hertz) {
  // The mode stays as the radio last reported it; the passband goes with it.
  const std::string_view name = last_.mode ? HamlibNameOfMode(caps_, *last_.mode) : std::string_view();
  if (name.empty()) return false;
  Send(SetModeRequest(name, vfoMode_, hertz), {HamlibRead::kMode});
  return connected_;
}

bool HamlibRadio::SelectMemoryChannel(int channel) {
  if (!caps_.has.memoryChannel) return false;
  Send(SetMemoryChannelRequest(channel, vfoMode_));
  MarkAllStale();
  return connected_;
}

std::unique_ptr<HamlibRadio> MakeHamlibRadio(Session& session) {
  const HamlibChoice& choice = session.options.hamlib;
  HamlibTarget target;
  if (!choice.server.empty()) {
    target.device = "tcp:" + choice.server;
    target.shown = choice.server;
    target.shared = true;
  } else if (choice.model > 0) {
    target.child = RigctldStart{.model = choice.model, .speed = choice.speed, .device = choice.device, .wait = {}};
    target.lineSpeed = choice.speed;
    // Without a device rigctld opens its own default: the title names it.
    target.shown = !choice.device.empty() ? choice.device
                   : choice.model == kHamlibDummyModel ? std::string("Hamlib's dummy radio")
                                                       : std::string(kRigctldDefaultDevice) + " (rigctld's default)";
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
