#include "radio/kenwood_radio.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "radio/connect.h"
#include "radio/send_command.h"
#include "radio/status_text.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kStatusReplyLength = 38;
constexpr int kFrequencyReplyLength = 14;
// The reply to "MD;": "MD", the mode digit, ";".
constexpr int kModeReplyLength = 4;
// The replies to "FL;" ("FL" and two filter codes) and "SM;" ("SM" and four digits).
constexpr int kFilterReplyLength = 9;
constexpr std::size_t kSMeterReplyLength = 7;
// The part of the status reply that is kept: "IF" and 33 status characters.
constexpr int kStatusKept = 35;
// Positions of the status reply (from 1) that only the parser reads.
constexpr int kStatusFrequency = 3, kStatusFrequencyDigits = 11;
// The ends of the status fields (counted from 1): "IF", frequency, step,
// offset, RIT, XIT, bank, channel, transmit, mode, function, scan, split,
// tone, and the first digit of the tone number (the last character kept).
constexpr std::array<int, 15> kFieldEnds = {2, 13, 18, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 35};
constexpr int kFrequencyEnd = 13;
// The highest Kenwood mode digit; the mode list offers the modes 1 to 7.
constexpr int kHighestModeDigit = 9, kModeListLength = 7;
// RIT/XIT steps sent before a query that waits for them (3 bytes each: 16
// take 110 ms of line time at 4800 bit/s, well inside a reply's deadline).
constexpr int kStepsPerSync = 16;
// How long the line must stay silent before a read after a refused setting:
// a few byte times at 4800 bit/s.
constexpr double kQuietSeconds = 0.02;
// The meter is read twice a second: at 4800 bit/s its exchange of ten bytes
// takes 23 ms of line time, a twentieth of the line.
constexpr double kMeterPeriod = 0.5;

char VfoLetter(Vfo vfo) { return vfo == Vfo::kB ? 'B' : 'A'; }

std::optional<bool> FlagAt(const std::string& raw, int position) {
  const std::string field = StatusField(raw, position, 1);
  if (field == "0") return false;
  if (field == "1") return true;
  return std::nullopt;
}

std::vector<HertzRange> RangesOf(const RadioModel& model) {
  std::vector<HertzRange> ranges;
  for (const FrequencyRange& range : model.ranges) ranges.push_back({range.low, range.high});
  return ranges;
}

OffsetCaps OffsetOf(const OffsetControl& control) {
  return {.step = control.step, .low = control.low, .high = control.high};
}

}  // namespace

RadioCaps KenwoodCaps(const RadioModel& model, std::string name) {
  const bool transmits = !model.receiverOnly;
  RadioCaps caps{
      .name = std::move(name),
      .receiverOnly = model.receiverOnly,
      .receive = RangesOf(model),
      .transmit = transmits ? RangesOf(model) : std::vector<HertzRange>{},
      .modes = {},
      .modeList = {},
      .has = {.vfoRead = true,
              .vfoSelect = true,
              .memory = model.memoryFunction,
              .split = transmits,
              .rit = transmits,
              .xit = transmits,
              .offsetStep = transmits,
              .lock = true,
              .ptt = transmits,
              .otherPort = true,
              .modeRead = model.queries.mode,
              .passband = model.queries.filter,
              .memoryChannel = true,
              .rawCommands = true},
      // The radios that answer "SM" report their S-meter; none of the nine
      // reports a transmit meter that the program reads.
      .meters = {.sMeter = model.queries.sMeter},
      .meterPeriod = kMeterPeriod,
      .rit = OffsetOf(model.rit),
      .xit = OffsetOf(model.xit),
      .megahertzDigits = model.megahertzDigits,
      .levels = {},
      .functions = {{.name = "LOCK", .read = true, .set = true}},
      .parameters = {},
      .dumpState = {},
      .dumpCaps = {},
  };
  // The S-meter through "SM": in Hamlib's dB above S9 and as the raw reading.
  if (model.queries.sMeter) {
    caps.levels.push_back({.name = "STRENGTH", .read = true, .set = false, .low = -54, .high = 66, .step = 0});
    caps.levels.push_back({.name = "RAWSTR", .read = true, .set = false, .low = 0, .high = 30, .step = 1});
  }
  for (const ModeEntry& mode : model.modes) caps.modes.push_back({ModeOfDigit(mode.digit), std::string(mode.name)});
  // The mode list has always offered the modes 1 to 7 under the radio's
  // names, the common name for a mode it lacks.
  for (int digit = 1; digit <= kModeListLength; ++digit) {
    caps.modeList.push_back({ModeOfDigit(digit), std::string(ModeNameOn(model, digit))});
  }
  return caps;
}

ModeId ModeOfDigit(int digit) {
  return digit >= 0 && digit <= kHighestModeDigit ? static_cast<ModeId>(digit) : ModeId::kNone;
}

std::optional<int> DigitOfMode(ModeId mode) {
  const int value = static_cast<int>(mode);
  if (value > kHighestModeDigit) return std::nullopt;
  return value;
}

RadioStatus ParseStatusReply(std::string_view reply) {
  RadioStatus status;
  if (!reply.starts_with("IF")) return status;
  // A reply cut short (its ";" early) brings only the fields it holds whole.
  std::size_t sent = reply.find(';');
  if (sent == std::string_view::npos) sent = reply.size();
  int length = 0;
  for (int end : kFieldEnds) {
    if (static_cast<std::size_t>(end) <= sent) length = end;
  }
  // A frequency that is not eleven digits (the reply came apart) makes the
  // whole reply suspect: nothing of it is taken.
  if (length >= kFrequencyEnd && !DigitsNumber(reply.substr(2, kStatusFrequencyDigits))) length = 2;
  status.rawLength = length;
  std::string raw = StatusField(std::string(reply.substr(0, static_cast<std::size_t>(length))), 1, kStatusKept);
  status.raw = raw;
  status.frequency = DigitsNumber(StatusField(raw, kStatusFrequency, kStatusFrequencyDigits));
  const std::string sign = StatusField(raw, kStatusOffsetSign, 1);
  if (const std::optional<std::int64_t> offset = DigitsNumber(StatusField(raw, kStatusOffsetSign + 1, 4));
      offset && (sign == "+" || sign == "-")) {
    status.ritOffset = status.xitOffset = sign == "-" ? -*offset : *offset;
  }
  status.rit = FlagAt(raw, kStatusRit);
  status.xit = FlagAt(raw, kStatusXit);
  if (const auto channel = DigitsNumber(StatusField(raw, kStatusChannel, 2)))
    status.memoryChannel = static_cast<int>(*channel);
  status.transmitting = FlagAt(raw, kStatusTransmit);
  const std::string mode = StatusField(raw, kStatusMode, 1);
  if (mode >= "1" && mode <= "9") status.mode = ModeOfDigit(mode[0] - '0');
  const std::string vfo = StatusField(raw, kStatusVfo, 1);
  if (vfo == "0") status.vfo = Vfo::kA;
  if (vfo == "1") status.vfo = Vfo::kB;
  if (vfo == "2") status.vfo = Vfo::kMemory;
  status.split = FlagAt(raw, kStatusSplit);
  if (status.split && status.vfo && *status.vfo != Vfo::kMemory) {
    status.transmitVfo = *status.split ? (*status.vfo == Vfo::kA ? Vfo::kB : Vfo::kA) : *status.vfo;
  }
  return status;
}

std::optional<Hertz> ParseFrequencyReply(std::string_view reply, char letter) {
  if (reply.size() < 13 || reply[0] != 'F' || reply[1] != letter) return std::nullopt;
  return DigitsNumber(reply.substr(2, 11));
}

const RadioModel& KenwoodRadio::Model() const { return ModelFor(session_.rig.modelIndex); }

bool KenwoodRadio::Open(std::string& error) {
  opened_ = OpenPortDevice(session_, session_.rig.port, error);
  return opened_ != nullptr;
}

void KenwoodRadio::Connect() {
  if (opened_) {
    ConnectRadio(session_, std::move(opened_));
  } else {
    ConnectRadio(session_);
  }
}

bool KenwoodRadio::Connected() const { return session_.link.channel != nullptr && session_.rig.modelIndex != 0; }

const RadioCaps& KenwoodRadio::Caps() const {
  const RigState& rig = session_.rig;
  if (capsModel_ != rig.modelIndex || capsName_ != rig.modelName) {
    caps_ = KenwoodCaps(Model(), rig.modelName);
    capsModel_ = rig.modelIndex;
    capsName_ = rig.modelName;
  }
  return caps_;
}

RadioStatus KenwoodRadio::ReadStatus(const StatusRequest& request) {
  const auto stopped = [&request] { return request.stop && request.stop(); };
  RadioStatus status;
  std::string reply;
  if (request.status) {
    SendCommand(session_, "IF", reply, kStatusReplyLength);
    status = ParseStatusReply(reply);
    if (status.vfo) lastVfo_ = *status.vfo;
    if (!ReadVfos(request, status)) return status;
  }
  if (request.lock && !(request.status && stopped())) {
    SendCommand(session_, "LK", reply, kLockReplyLength);
    if (reply.starts_with("LK0;")) status.lock = false;
    if (reply.starts_with("LK1;")) status.lock = true;
  }
  return status;
}

bool KenwoodRadio::ReadVfos(const StatusRequest& request, RadioStatus& status) {
  const auto stopped = [&request] { return request.stop && request.stop(); };
  // With a bad status reply, the VFO of the last good one.
  const Vfo inUse = lastVfo_;
  std::optional<Hertz>& inUseField = inUse == Vfo::kB ? status.vfoB : status.vfoA;
  if (stopped()) {
    if (status.vfo && inUse != Vfo::kMemory) inUseField = status.frequency;
    return false;
  }
  if (!request.bothVfos) return true;
  if (inUse == Vfo::kMemory) {
    // On a memory channel neither VFO is in use: both are asked.
    status.vfoA = ReadFrequency(Vfo::kA);
    if (stopped()) return false;
    status.vfoB = ReadFrequency(Vfo::kB);
    return true;
  }
  const Vfo other = inUse == Vfo::kB ? Vfo::kA : Vfo::kB;
  // The two VFO fields are known together or not at all.
  if (const std::optional<Hertz> hertz = ReadFrequency(other)) {
    (other == Vfo::kB ? status.vfoB : status.vfoA) = hertz;
    inUseField = status.frequency;
  }
  return true;
}

std::optional<Hertz> KenwoodRadio::ReadFrequency(Vfo vfo) {
  if (vfo == Vfo::kMemory) return std::nullopt;
  const char letter = VfoLetter(vfo);
  std::string reply;
  SendCommand(session_, std::string("F") + letter, reply, kFrequencyReplyLength);
  return ParseFrequencyReply(reply, letter);
}

std::optional<ModeId> KenwoodRadio::ReadMode() {
  std::string reply;
  SendCommand(session_, "MD", reply, kModeReplyLength);
  if (!reply.starts_with("MD") || reply.size() < 4 || reply[3] != ';' || reply[2] < '0' || reply[2] > '9') {
    return std::nullopt;
  }
  return ModeOfDigit(reply[2] - '0');
}

void KenwoodRadio::SetFrequency(Vfo vfo, Hertz hertz) {
  if (vfo == Vfo::kMemory) return;
  SendCommand(session_, std::string("F") + VfoLetter(vfo) + ElevenDigits(hertz));
}

void KenwoodRadio::SelectVfo(Vfo vfo) {
  const char* digit = vfo == Vfo::kA ? "0" : vfo == Vfo::kB ? "1" : "2";
  // A radio without "FN" (the TS-950S) selects the VFO with "FR".
  const bool receiveTransmit = SelectsReceiveTransmit(Model());
  lastVfo_ = vfo;
  SendCommand(session_, std::string(receiveTransmit ? "FR" : "FN") + digit);
}

void KenwoodRadio::SetMode(ModeId mode) {
  if (const std::optional<int> digit = DigitOfMode(mode)) SendCommand(session_, "MD" + std::to_string(*digit));
}

void KenwoodRadio::SetSplit(bool on) { SendCommand(session_, on ? "SP1" : "SP0"); }
void KenwoodRadio::SetRit(bool on) { SendCommand(session_, on ? "RT1" : "RT0"); }
void KenwoodRadio::SetXit(bool on) { SendCommand(session_, on ? "XT1" : "XT0"); }

void KenwoodRadio::StepOffset(int steps) {
  // A set command gets no reply, so nothing waits for it to leave: steps
  // sent in one go queue up on the line, and the reply to a status query
  // behind them would miss its deadline. A lock query after every few steps
  // waits until they are on the wire.
  const int count = steps < 0 ? -steps : steps;
  for (int i = 0; i < count && Connected(); ++i) {
    SendCommand(session_, steps > 0 ? "RU" : "RD");
    if (i % kStepsPerSync == kStepsPerSync - 1) {
      std::string reply;
      SendCommand(session_, "LK", reply, kLockReplyLength);
    }
  }
}

void KenwoodRadio::ZeroOffset() { SendCommand(session_, "RC"); }
void KenwoodRadio::SetLock(bool on) { SendCommand(session_, on ? "LK1" : "LK0"); }
void KenwoodRadio::SetTransmit(bool on) { SendCommand(session_, on ? "TX" : "RX"); }

// The commands of a recall in the order the radio needs them. On a radio
// with "FN" the split is set with "SP" after the transmit VFO; on one that
// selects the receive VFO with "FR" (which makes it the transmit VFO as
// well) a split recall names the transmit VFO last. What the entry leaves
// unknown, and a mode the radio does not take, is not sent.
void KenwoodRadio::RecallMemory(const MemoryEntry& entry, const std::function<void()>& between) {
  const RadioModel& model = Model();
  const bool onA = entry.vfo == Vfo::kA;
  const std::string vfoDigit = onA ? "0" : entry.vfo == Vfo::kB ? "1" : "2";
  const std::string letter = onA ? "A" : "B";
  const std::string otherDigit = onA ? "1" : "0";
  const std::string otherLetter = onA ? "B" : "A";
  const std::optional<int> modeDigit = entry.mode ? DigitOfMode(*entry.mode) : std::nullopt;
  const std::string mode = modeDigit && TakesMode(model, *modeDigit) ? "MD" + std::to_string(*modeDigit) : "";
  const std::string own = entry.frequency ? "F" + letter + ElevenDigits(*entry.frequency) : "";
  const std::string other = entry.otherFrequency ? "F" + otherLetter + ElevenDigits(*entry.otherFrequency) : "";
  std::vector<std::string> commands;
  if (SelectsReceiveTransmit(model)) {
    if (entry.split) {
      commands = {"FR" + otherDigit, mode, other, "FR" + vfoDigit, own, mode, "FT" + otherDigit};
    } else {
      commands = {"FT" + vfoDigit, "FR" + vfoDigit, own, mode};
    }
  } else {
    if (entry.split) {
      commands = {"FN" + otherDigit, mode, other, "SP1"};
    } else {
      commands = {"SP0"};
    }
    commands.insert(commands.end(), {"FN" + vfoDigit, own, mode});
  }
  std::erase(commands, std::string());
  bool first = true;
  for (const std::string& command : commands) {
    if (!first && between) between();
    first = false;
    SendCommand(session_, command);
  }
}

void KenwoodRadio::LetLineGoQuiet() {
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

void KenwoodRadio::ReceiveAtOnce() {
  if (session_.link.channel) session_.link.channel->Send(EmergencyReceive());
}

int FilterPassband(std::string_view reply) {
  if (reply.size() < 8 || !reply.starts_with("FL")) return 0;
  const auto code = [&](std::size_t at) {
    const std::optional<std::int64_t> value = DigitsNumber(reply.substr(at, 3));
    return value ? static_cast<int>(*value) : -1;
  };
  // Hamlib takes the wider-numbered of the two codes.
  switch (std::max(code(2), code(5))) {
    case 2: return 12000;
    case 3:
    case 5: return 6000;
    case 7: return 2700;
    case 9: return 500;
    case 10: return 250;
    default: return 0;
  }
}

std::string_view FilterCodes(Hertz hertz) {
  if (hertz <= 250) return "010009";
  if (hertz <= 500) return "009009";
  if (hertz <= 2700) return "007007";
  if (hertz <= 6000) return "005005";
  return "002002";
}

int SMeterStrength(int modelNumber, int raw) {
  // Hamlib calibrates the S-meter of the TS-850S and TS-950S with a table;
  // the others as raw x 4 - 54.
  if (modelNumber != 8 && modelNumber != 9) return raw * 4 - 54;
  // The table: raw reading, dB; straight lines between the points, the end
  // values outside them; the result cut to a whole dB.
  struct Point {
    int raw, db;
  };
  constexpr std::array<Point, 4> kTable = {{{0, -54}, {15, 0}, {22, 30}, {30, 66}}};
  if (raw < kTable.front().raw) return kTable.front().db;
  if (raw > kTable.back().raw) return kTable.back().db;
  std::size_t i = 0;
  while (i < kTable.size() && raw >= kTable[i].raw) ++i;
  if (i == 0) return kTable.front().db;
  if (i >= kTable.size()) return kTable.back().db;
  const float step = static_cast<float>((kTable[i].raw - raw) * (kTable[i].db - kTable[i - 1].db)) /
                     static_cast<float>(kTable[i].raw - kTable[i - 1].raw);
  return static_cast<int>(static_cast<float>(kTable[i].db) - step);
}

std::optional<int> KenwoodRadio::ReadSMeter() {
  std::string reply;
  SendCommand(session_, "SM", reply, kSMeterReplyLength);
  if (!reply.starts_with("SM") || reply.size() < kSMeterReplyLength) return std::nullopt;
  const std::optional<std::int64_t> value = DigitsNumber(reply.substr(2, 4));
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<double> KenwoodRadio::ReadLevel(std::string_view name) {
  const LevelCaps* level = Caps().FindLevel(name);
  if (level == nullptr || !level->read) return std::nullopt;
  const std::optional<int> raw = ReadSMeter();
  if (!raw) return std::nullopt;
  return name == "RAWSTR" ? *raw : SMeterStrength(session_.rig.modelIndex, *raw);
}

std::optional<bool> KenwoodRadio::ReadFunction(std::string_view name) {
  if (name != "LOCK") return std::nullopt;
  StatusRequest request;
  request.status = false;
  request.bothVfos = false;
  request.lock = true;
  return ReadStatus(request).lock;
}

bool KenwoodRadio::SetFunction(std::string_view name, bool on) {
  if (name != "LOCK") return false;
  SetLock(on);
  return Connected();
}

std::optional<Hertz> KenwoodRadio::ReadPassband() {
  if (!Caps().has.passband) return std::nullopt;
  std::string reply;
  SendCommand(session_, "FL", reply, kFilterReplyLength);
  if (!reply.starts_with("FL") || reply.size() < kFilterReplyLength) return std::nullopt;
  return FilterPassband(reply);
}

bool KenwoodRadio::SetPassband(Hertz hertz) {
  if (!Caps().has.passband) return false;
  SendCommand(session_, "FL" + std::string(FilterCodes(hertz)));
  return Connected();
}

bool KenwoodRadio::SelectMemoryChannel(int channel) {
  if (!Caps().has.memoryChannel || channel < 0 || channel > 99) return false;
  // The bank column blank, as the TS-440S and R5000 need it.
  char command[8];
  std::snprintf(command, sizeof command, "MC %02d", channel);
  SendCommand(session_, command);
  return Connected();
}

std::optional<std::string> KenwoodRadio::SendRaw(std::string_view command) {
  if (command.size() < 2) return std::nullopt;
  std::string name(command.substr(0, 2));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (command.size() > 2 || name == "TX" || name == "RX") {
    // A setting has no reply, "TX;" and "RX;" neither.
    SendCommand(session_, command);
    if (!Connected()) return std::nullopt;
    return std::string();
  }
  std::string received;
  SendCommand(session_, command, received, kReplySize);
  if (!Connected()) return std::nullopt;
  const std::size_t end = received.find(';');
  if (end == std::string::npos) return std::nullopt;
  return received.substr(0, end + 1);
}

Radio& SessionRadio(Session& session) {
  if (!session.radio) session.radio = std::make_unique<KenwoodRadio>(session);
  return *session.radio;
}

}  // namespace velmaro
