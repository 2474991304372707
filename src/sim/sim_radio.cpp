#include "sim/sim_radio.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace velmaro::sim {

namespace {

constexpr std::int64_t kHf = 14195000;
constexpr std::int64_t kHfB = 7050000;
constexpr std::int64_t kTwoMetres = 144200000;
constexpr std::int64_t kSeventyCentimetres = 430100000;
constexpr int kUsb = 2;
constexpr int kFm = 4;
constexpr int kOffsetStep = 10;
constexpr int kOffsetLimit = 9990;

using enum VfoSelect;

// Model numbers as the radios report them to "ID". The TS-790A, TS-850S
// and TS-950S take AI0/AI1 but do not answer "AI;" (Hamlib's Kenwood
// backend records the same); only the R5000 answers "PS;". The VHF/UHF
// radios start on their own band in FM.
constexpr std::array kModels = {
    ModelTraits{1, "TS-940S", false, Function, false, true, false, kHf, kHfB, kUsb},
    ModelTraits{2, "TS-811", false, Function, false, true, false, kSeventyCentimetres, kSeventyCentimetres, kFm},
    ModelTraits{3, "TS-711", false, Function, false, true, false, kTwoMetres, kTwoMetres, kFm},
    ModelTraits{4, "TS-440S", false, Function, false, true, false, kHf, kHfB, kUsb},
    ModelTraits{5, "R5000", true, Function, false, true, true, kHf, kHfB, kUsb},
    ModelTraits{6, "TS-140S", false, Function, false, true, false, kHf, kHfB, kUsb},
    ModelTraits{7, "TS-790A", false, Function, false, false, false, kTwoMetres, kTwoMetres, kFm},
    ModelTraits{8, "TS-950S", false, ReceiveTransmit, true, false, false, kHf, kHfB, kUsb},
    ModelTraits{9, "TS-850S", false, Both, true, false, false, kHf, kHfB, kUsb},
};

constexpr ModelTraits kNamelessRadio{0, "", false, Function, false, true, false, kHf, kHfB, kUsb};

const std::string kRefused = "?;";

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t ParseNumber(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "0" or "1": the switch position; anything else: -1.
int SwitchDigit(std::string_view parameters) {
  if (parameters == "0") return 0;
  if (parameters == "1") return 1;
  return -1;
}

std::string WithDigit(std::string_view name, bool on) {
  return std::string(name) + (on ? "1;" : "0;");
}

}  // namespace

const ModelTraits& TraitsOf(int model) {
  for (const ModelTraits& traits : kModels) {
    if (traits.model == model) return traits;
  }
  return kNamelessRadio;
}

std::vector<std::string> CommandAssembler::Take(std::string_view bytes) {
  std::vector<std::string> commands;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') continue;
    if (c != ';') {
      if (pending_.size() < kMaxCommand) {
        pending_ += c;
      } else {
        overflowed_ = true;
      }
      continue;
    }
    commands.push_back(pending_ + (overflowed_ ? "...;" : ";"));
    Clear();
  }
  return commands;
}

void CommandAssembler::Clear() {
  pending_.clear();
  overflowed_ = false;
}

// Which radios know a command.
enum class Needs { Any, Transmitter, FunctionVfo, ReceiveTransmitVfo, FilterCommand, PowerQuery };

struct SimRadio::Command {
  std::string_view name;
  Needs needs;
  std::string (SimRadio::*handler)(std::string_view name, std::string_view parameters);
};

const SimRadio::Command* SimRadio::FindCommand(std::string_view name) {
  static constexpr std::array<Command, 21> kCommands = {{
      {"ID", Needs::Any, &SimRadio::Identify},
      {"IF", Needs::Any, &SimRadio::Status},
      {"FA", Needs::Any, &SimRadio::Frequency},
      {"FB", Needs::Any, &SimRadio::Frequency},
      {"FN", Needs::FunctionVfo, &SimRadio::SelectFunctionVfo},
      {"FR", Needs::ReceiveTransmitVfo, &SimRadio::SelectReceiveTransmitVfo},
      {"FT", Needs::ReceiveTransmitVfo, &SimRadio::SelectReceiveTransmitVfo},
      {"MD", Needs::Any, &SimRadio::Mode},
      {"LK", Needs::Any, &SimRadio::Switch},
      {"SP", Needs::Transmitter, &SimRadio::Split},
      {"RT", Needs::Transmitter, &SimRadio::Switch},
      {"XT", Needs::Transmitter, &SimRadio::Switch},
      {"RC", Needs::Transmitter, &SimRadio::ClearOffset},
      {"RU", Needs::Transmitter, &SimRadio::MoveOffset},
      {"RD", Needs::Transmitter, &SimRadio::MoveOffset},
      {"TX", Needs::Transmitter, &SimRadio::Transmit},
      {"RX", Needs::Transmitter, &SimRadio::Transmit},
      {"AI", Needs::Any, &SimRadio::AutoInfo},
      {"MC", Needs::Any, &SimRadio::MemoryChannel},
      {"FL", Needs::FilterCommand, &SimRadio::Filter},
      {"PS", Needs::PowerQuery, &SimRadio::Power},
  }};
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool SimRadio::Knows(const Command& command) const {
  switch (command.needs) {
    case Needs::Any: return true;
    case Needs::Transmitter: return !traits_.receiver;
    case Needs::FunctionVfo: return traits_.vfoSelect != ReceiveTransmit;
    case Needs::ReceiveTransmitVfo: return traits_.vfoSelect != Function;
    case Needs::FilterCommand: return traits_.filterCommand;
    case Needs::PowerQuery: return traits_.powerQuery;
  }
  return false;
}

SimRadio::SimRadio(int model) : model_(std::clamp(model, 0, 999)), traits_(TraitsOf(model)) {
  state_.vfoA = traits_.startA;
  state_.vfoB = traits_.startB;
  state_.mode = traits_.startMode;
}

std::string SimRadio::Receive(std::string_view bytes) {
  std::string answer;
  for (const std::string& command : assembler_.Take(bytes)) answer += Answer(command);
  return answer;
}

std::string SimRadio::Answer(std::string_view command) { return Execute(command); }

bool SimRadio::FrontPanel(std::string_view commands) {
  bool understood = true;
  while (!commands.empty()) {
    std::size_t end = commands.find(';');
    std::string_view one = commands.substr(0, end);
    if (!one.empty() && Execute(one) == kRefused) understood = false;
    commands = end == std::string_view::npos ? std::string_view{} : commands.substr(end + 1);
  }
  return understood;
}

std::string SimRadio::TakeUnsolicited() { return std::exchange(unsolicited_, {}); }

std::string SimRadio::StatusReply() const {
  // Transmitting in split, the radio shows (and reports) the transmit VFO.
  int shown = state_.transmitting && state_.rxVfo != state_.txVfo ? state_.txVfo : state_.rxVfo;
  long long frequency = shown == 0 ? state_.vfoA : state_.vfoB;
  char text[64];
  std::snprintf(text, sizeof text, "IF%011lld     %c%04d%c%c0%02d%c%c%c0%c000 ;", frequency,
                state_.offset < 0 ? '-' : '+', std::abs(state_.offset), state_.rit ? '1' : '0',
                state_.xit ? '1' : '0', state_.memoryChannel, state_.transmitting ? '1' : '0',
                static_cast<char>('0' + state_.mode), static_cast<char>('0' + shown),
                state_.rxVfo != state_.txVfo ? '1' : '0');
  return text;
}

std::string SimRadio::Execute(std::string_view command) {
  if (!command.empty() && command.back() == ';') command.remove_suffix(1);
  if (command.size() < 2) return kRefused;
  const Command* known = FindCommand(command.substr(0, 2));
  if (known == nullptr || !Knows(*known)) return kRefused;

  std::string before = StatusReply();
  std::string reply = (this->*known->handler)(command.substr(0, 2), command.substr(2));
  state_.split = state_.rxVfo != state_.txVfo;
  if (state_.autoInfo) {
    std::string after = StatusReply();
    if (after != before) unsolicited_ += after;
  }
  return reply;
}

std::string SimRadio::Identify(std::string_view, std::string_view parameters) {
  if (!parameters.empty()) return kRefused;
  char text[8];
  std::snprintf(text, sizeof text, "ID%03d;", model_);
  return text;
}

std::string SimRadio::Status(std::string_view, std::string_view parameters) {
  return parameters.empty() ? StatusReply() : kRefused;
}

std::string SimRadio::Frequency(std::string_view name, std::string_view parameters) {
  std::int64_t& vfo = name[1] == 'A' ? state_.vfoA : state_.vfoB;
  if (parameters.empty()) {
    char text[20];
    std::snprintf(text, sizeof text, "F%c%011lld;", name[1], static_cast<long long>(vfo));
    return text;
  }
  if (parameters.size() != 11 || !AllDigits(parameters)) return kRefused;
  // The frequency lock holds the dial: a new frequency is refused.
  if (state_.locked) return kRefused;
  vfo = ParseNumber(parameters);
  return {};
}

std::string SimRadio::SelectFunctionVfo(std::string_view, std::string_view parameters) {
  int vfo = SwitchDigit(parameters);
  if (vfo < 0) return kRefused;
  bool split = state_.rxVfo != state_.txVfo;
  state_.rxVfo = vfo;
  state_.txVfo = split ? 1 - vfo : vfo;
  return {};
}

// "FR" selects the receive VFO and makes it the transmit VFO as well; "FT"
// then selects a transmit VFO apart (split), as Kenwood documents "FR" and
// as Hamlib drives these radios ("FR0;FT1;" for split, "FR1;" for VFO B).
std::string SimRadio::SelectReceiveTransmitVfo(std::string_view name, std::string_view parameters) {
  bool receive = name[1] == 'R';
  if (parameters.empty()) {
    return std::string(name) + static_cast<char>('0' + (receive ? state_.rxVfo : state_.txVfo)) + ";";
  }
  int vfo = SwitchDigit(parameters);
  if (vfo < 0) return kRefused;
  if (receive) state_.rxVfo = vfo;
  state_.txVfo = vfo;
  return {};
}

std::string SimRadio::Mode(std::string_view, std::string_view parameters) {
  if (parameters.empty()) return std::string("MD") + static_cast<char>('0' + state_.mode) + ";";
  if (parameters.size() != 1 || parameters[0] < '1' || parameters[0] > '7') return kRefused;
  state_.mode = parameters[0] - '0';
  return {};
}

std::string SimRadio::Switch(std::string_view name, std::string_view parameters) {
  struct SwitchField {
    std::string_view name;
    bool RadioState::*field;
  };
  static constexpr std::array<SwitchField, 3> kSwitches = {{
      {"LK", &RadioState::locked},
      {"RT", &RadioState::rit},
      {"XT", &RadioState::xit},
  }};
  auto found = std::find_if(kSwitches.begin(), kSwitches.end(), [&](const SwitchField& s) { return s.name == name; });
  bool& on = state_.*(found->field);
  if (parameters.empty()) return WithDigit(name, on);
  int digit = SwitchDigit(parameters);
  if (digit < 0) return kRefused;
  on = digit == 1;
  return {};
}

std::string SimRadio::Split(std::string_view name, std::string_view parameters) {
  if (parameters.empty()) return WithDigit(name, state_.rxVfo != state_.txVfo);
  int digit = SwitchDigit(parameters);
  if (digit < 0) return kRefused;
  state_.txVfo = digit == 1 ? 1 - state_.rxVfo : state_.rxVfo;
  return {};
}

std::string SimRadio::AutoInfo(std::string_view name, std::string_view parameters) {
  if (parameters.empty()) return traits_.autoInfoQuery ? WithDigit(name, state_.autoInfo) : kRefused;
  int digit = SwitchDigit(parameters);
  if (digit < 0) return kRefused;
  state_.autoInfo = digit == 1;
  return {};
}

std::string SimRadio::ClearOffset(std::string_view, std::string_view parameters) {
  if (!parameters.empty()) return kRefused;
  state_.offset = 0;
  return {};
}

std::string SimRadio::MoveOffset(std::string_view name, std::string_view parameters) {
  if (!parameters.empty()) return kRefused;
  int step = name[1] == 'U' ? kOffsetStep : -kOffsetStep;
  state_.offset = std::clamp(state_.offset + step, -kOffsetLimit, kOffsetLimit);
  return {};
}

std::string SimRadio::Transmit(std::string_view name, std::string_view parameters) {
  if (!parameters.empty()) return kRefused;
  state_.transmitting = name[0] == 'T';
  return {};
}

std::string SimRadio::MemoryChannel(std::string_view, std::string_view parameters) {
  if (parameters.empty()) {
    char text[8];
    std::snprintf(text, sizeof text, "MC %02d;", state_.memoryChannel);
    return text;
  }
  bool bank = parameters.size() == 3 && (parameters[0] == ' ' || AllDigits(parameters.substr(0, 1)));
  if (!bank || !AllDigits(parameters.substr(1))) return kRefused;
  state_.memoryChannel = static_cast<int>(ParseNumber(parameters.substr(1)));
  return {};
}

std::string SimRadio::Filter(std::string_view, std::string_view parameters) {
  if (parameters.empty()) return "FL" + state_.filter + ";";
  if (parameters.size() != 6 || !AllDigits(parameters)) return kRefused;
  state_.filter = std::string(parameters);
  return {};
}

std::string SimRadio::Power(std::string_view, std::string_view parameters) {
  return parameters.empty() ? std::string("PS1;") : kRefused;
}

}  // namespace velmaro::sim
