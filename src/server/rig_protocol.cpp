#include "server/rig_protocol.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "models/models.h"
#include "server/dump_states.h"

namespace velmaro {

namespace {

// Every command rigctld 4.5 knows: its one-letter form (0 for none), its long
// name and how many arguments it reads. Those the program does not carry out
// are answered as rigctld answers a function the radio lacks.
struct CommandEntry {
  char letter;
  std::string_view name;
  std::size_t args;
  RigVerb verb;
};

using enum RigVerb;

constexpr std::array kCommands = {
    CommandEntry{'F', "set_freq", 1, kSetFreq},
    CommandEntry{'f', "get_freq", 0, kGetFreq},
    CommandEntry{'M', "set_mode", 2, kSetMode},
    CommandEntry{'m', "get_mode", 0, kGetMode},
    CommandEntry{'I', "set_split_freq", 1, kSetSplitFreq},
    CommandEntry{'i', "get_split_freq", 0, kGetSplitFreq},
    CommandEntry{'X', "set_split_mode", 2, kSetSplitMode},
    CommandEntry{'x', "get_split_mode", 0, kGetSplitMode},
    CommandEntry{'K', "set_split_freq_mode", 3, kLacking},
    CommandEntry{'k', "get_split_freq_mode", 0, kLacking},
    CommandEntry{'S', "set_split_vfo", 2, kSetSplitVfo},
    CommandEntry{'s', "get_split_vfo", 0, kGetSplitVfo},
    CommandEntry{'N', "set_ts", 1, kLacking},
    CommandEntry{'n', "get_ts", 0, kLacking},
    CommandEntry{'L', "set_level", 2, kLacking},
    CommandEntry{'l', "get_level", 1, kLacking},
    CommandEntry{'U', "set_func", 2, kLacking},
    CommandEntry{'u', "get_func", 1, kLacking},
    CommandEntry{'P', "set_parm", 2, kLacking},
    CommandEntry{'p', "get_parm", 1, kLacking},
    CommandEntry{'G', "vfo_op", 1, kLacking},
    CommandEntry{'g', "scan", 2, kLacking},
    CommandEntry{'A', "set_trn", 1, kLacking},
    CommandEntry{'a', "get_trn", 0, kLacking},
    CommandEntry{'R', "set_rptr_shift", 1, kLacking},
    CommandEntry{'r', "get_rptr_shift", 0, kLacking},
    CommandEntry{'O', "set_rptr_offs", 1, kLacking},
    CommandEntry{'o', "get_rptr_offs", 0, kLacking},
    CommandEntry{'C', "set_ctcss_tone", 1, kLacking},
    CommandEntry{'c', "get_ctcss_tone", 0, kLacking},
    CommandEntry{'D', "set_dcs_code", 1, kLacking},
    CommandEntry{'d', "get_dcs_code", 0, kLacking},
    CommandEntry{0, "set_ctcss_sql", 1, kLacking},
    CommandEntry{0, "get_ctcss_sql", 0, kLacking},
    CommandEntry{0, "set_dcs_sql", 1, kLacking},
    CommandEntry{0, "get_dcs_sql", 0, kLacking},
    CommandEntry{'V', "set_vfo", 1, kSetVfo},
    CommandEntry{'v', "get_vfo", 0, kGetVfo},
    CommandEntry{'T', "set_ptt", 1, kSetPtt},
    CommandEntry{'t', "get_ptt", 0, kGetPtt},
    CommandEntry{'E', "set_mem", 1, kLacking},
    CommandEntry{'e', "get_mem", 0, kLacking},
    CommandEntry{'H', "set_channel", 1, kLacking},
    CommandEntry{'h', "get_channel", 1, kLacking},
    CommandEntry{'B', "set_bank", 1, kLacking},
    CommandEntry{'_', "get_info", 0, kLacking},
    CommandEntry{'J', "set_rit", 1, kSetRit},
    CommandEntry{'j', "get_rit", 0, kGetRit},
    CommandEntry{'Z', "set_xit", 1, kSetXit},
    CommandEntry{'z', "get_xit", 0, kGetXit},
    CommandEntry{'Y', "set_ant", 2, kLacking},
    CommandEntry{'y', "get_ant", 1, kLacking},
    CommandEntry{0, "set_powerstat", 1, kLacking},
    CommandEntry{0, "get_powerstat", 0, kGetPowerstat},
    CommandEntry{0, "send_dtmf", 1, kLacking},
    CommandEntry{0, "recv_dtmf", 0, kLacking},
    CommandEntry{'*', "reset", 1, kLacking},
    CommandEntry{'w', "send_cmd", 1, kLacking},
    CommandEntry{'W', "send_cmd_rx", 2, kLacking},
    CommandEntry{'b', "send_morse", 1, kLacking},
    CommandEntry{0, "stop_morse", 0, kLacking},
    CommandEntry{0, "wait_morse", 0, kLacking},
    CommandEntry{0, "send_voice_mem", 1, kLacking},
    CommandEntry{0, "get_dcd", 0, kLacking},
    CommandEntry{0, "set_twiddle", 1, kLacking},
    CommandEntry{0, "get_twiddle", 0, kLacking},
    CommandEntry{0, "uplink", 1, kLacking},
    CommandEntry{0, "set_cache", 1, kLacking},
    CommandEntry{0, "get_cache", 0, kLacking},
    CommandEntry{'2', "power2mW", 3, kLacking},
    CommandEntry{'4', "mW2power", 3, kLacking},
    CommandEntry{'1', "dump_caps", 0, kLacking},
    CommandEntry{'3', "dump_conf", 0, kLacking},
    CommandEntry{0, "dump_state", 0, kDumpState},
    CommandEntry{0, "chk_vfo", 0, kChkVfo},
    CommandEntry{0, "set_vfo_opt", 1, kLacking},
    CommandEntry{0, "get_vfo_info", 1, kGetVfoInfo},
    CommandEntry{0, "get_rig_info", 0, kLacking},
    CommandEntry{0, "get_vfo_list", 0, kLacking},
    CommandEntry{0, "get_modes", 0, kLacking},
    CommandEntry{0, "get_clock", 0, kLacking},
    CommandEntry{0, "set_clock", 1, kLacking},
    CommandEntry{0, "halt", 0, kLacking},
    CommandEntry{0, "pause", 1, kLacking},
    CommandEntry{0, "password", 1, kLacking},
    CommandEntry{0, "get_mode_bandwidths", 1, kLacking},
    CommandEntry{0, "set_separator", 1, kLacking},
    CommandEntry{0, "get_separator", 0, kLacking},
    CommandEntry{0, "set_lock_mode", 1, kSetLockMode},
    CommandEntry{0, "get_lock_mode", 0, kGetLockMode},
    CommandEntry{0, "send_raw", 2, kLacking},
    CommandEntry{'q', "quit", 0, kQuit},
    CommandEntry{'Q', "quit", 0, kQuit},
};

const CommandEntry* FindLetter(char letter) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.letter == letter) return &entry;
  }
  return nullptr;
}

const CommandEntry* FindName(std::string_view name) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The characters that ask for the extended response; "+" separates its
// lines with a line end, the others with themselves.
bool IsSeparator(char c) { return c == '+' || c == ';' || c == '|' || c == ','; }

// Hamlib's drivers offer split on these radios only; on the TS-711, TS-811,
// TS-140S and TS-950S they have none (whatever the radio itself takes), and
// a client is refused it as rigctld refuses it.
bool HamlibOffersSplit(int model) { return model == 0 || model == 1 || model == 4 || model == 7 || model == 9; }

// Hamlib's mode names by the status digit, and its mode bits.
struct ModeName {
  int digit;
  std::string_view name;
  unsigned bit;
};

constexpr std::array kModes = {
    ModeName{1, "LSB", 0x8},  ModeName{2, "USB", 0x4}, ModeName{3, "CW", 0x2},
    ModeName{4, "FM", 0x20},  ModeName{5, "AM", 0x1},  ModeName{6, "RTTY", 0x10},
    ModeName{7, "CWR", 0x80}, ModeName{9, "RTTYR", 0x100},
};

std::string_view ModeNameOf(int digit) {
  for (const ModeName& mode : kModes) {
    if (mode.digit == digit) return mode.name;
  }
  return "";
}

int ModeDigitOf(std::string_view name) {
  for (const ModeName& mode : kModes) {
    if (mode.name == name) return mode.digit;
  }
  return -1;
}

unsigned ModeBitOf(int digit) {
  for (const ModeName& mode : kModes) {
    if (mode.digit == digit) return mode.bit;
  }
  return 0;
}

// A whole decimal number; nothing for any other text.
std::optional<long long> WholeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (value > 1'000'000'000'000LL) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

// A frequency in hertz as rigctld reads it (a number, "7.074e6" too),
// rounded to the hertz the radio resolves; nothing outside its 11 digits.
std::optional<std::int64_t> Frequency(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);
  if (rounded < 0 || rounded > 99'999'999'999.0) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

// "VFOA", "VFOB", "MEM" (and Hamlib's "currVFO" for the VFO in use).
int VfoOf(std::string_view name, int current) {
  if (name == "VFOA" || name == "A" || name == "Main") return 0;
  if (name == "VFOB" || name == "B" || name == "Sub") return 1;
  if (name == "MEM") return 2;
  if (name == "currVFO" || name == "VFO") return current;
  return -1;
}

std::string_view VfoName(int vfo) {
  switch (vfo) {
    case 0: return "VFOA";
    case 1: return "VFOB";
    default: return "MEM";
  }
}

std::int64_t FrequencyOf(const RigView& view, int vfo) { return vfo == 1 ? view.frequencyB : view.frequencyA; }

// The VFO that transmits: the other one in split; the one in use otherwise,
// and always on a radio without split.
int TransmitVfo(const RigCaps& caps, const RigView& view) {
  if (caps.split && view.split && view.vfo < 2) return 1 - view.vfo;
  return view.vfo == 1 ? 1 : 0;
}

// Labels and values of an answer, and its result.
struct Reply {
  std::vector<std::pair<std::string_view, std::string>> values;
  int error = kRigOk;
};

Reply Failed(int error) {
  Reply reply;
  reply.error = error;
  return reply;
}

int Passband(const RigCaps& caps, const RigClientState& client, int digit) {
  if (digit >= 0 && digit < 10 && client.passband[digit] > 0) return client.passband[digit];
  return NormalPassband(caps, digit);
}

std::string Format(const RigCommand& command, const Reply& reply) {
  std::string text;
  if (command.separator == 0) {
    if (reply.error != kRigOk || reply.values.empty()) return "RPRT " + std::to_string(-reply.error) + "\n";
    for (const auto& value : reply.values) text += value.second + "\n";
    return text;
  }
  const char separator = command.separator;
  text = std::string(command.name) + ":";
  for (const std::string& arg : command.args) text += " " + arg;
  text += separator;
  if (reply.error == kRigOk) {
    for (const auto& value : reply.values) {
      text += std::string(value.first) + ": " + value.second + separator;
    }
  }
  return text + "RPRT " + std::to_string(-reply.error) + "\n";
}

Reply Values(std::vector<std::pair<std::string_view, std::string>> values) {
  Reply reply;
  reply.values = std::move(values);
  return reply;
}

Reply ModeReply(const RigCaps& caps, const RigClientState& client, const RigView& view, std::string_view modeLabel,
                std::string_view passbandLabel) {
  return Values({{modeLabel, std::string(ModeNameOf(view.modeDigit))},
                 {passbandLabel, std::to_string(view.modeDigit == 0 ? 0 : Passband(caps, client, view.modeDigit))}});
}

// Sets the mode and keeps the passband the client asked for ("0" the normal
// one), as the answers to "m" show it.
Reply SetMode(const RigCommand& command, const RigCaps& caps, RigAccess& rig, RigClientState& client) {
  const int digit = ModeDigitOf(command.args[0]);
  const std::optional<long long> passband = WholeNumber(command.args[1]);
  if (digit < 0 || !passband || caps.modeDigits.find(static_cast<char>('0' + digit)) == std::string::npos) {
    return Failed(kRigInvalid);
  }
  const int error = rig.SetMode(digit);
  if (error == kRigOk && *passband >= 0) client.passband[digit] = static_cast<int>(*passband);
  return Failed(error);
}

Reply SetOffset(const RigCommand& command, const RigCaps& caps, RigAccess& rig, bool xit) {
  if (!(xit ? caps.xit : caps.rit)) return Failed(kRigNotAvailable);
  const std::optional<long long> hertz = WholeNumber(command.args[0]);
  if (!hertz || *hertz < -99999 || *hertz > 99999) return Failed(kRigInvalid);
  return Failed(rig.SetOffset(xit, *hertz != 0, static_cast<int>(*hertz)));
}

Reply Carry(const RigCommand& command, const RigCaps& caps, RigAccess& rig, RigClientState& client) {
  RigView view;
  const auto read = [&]() { return rig.Read(view); };
  switch (command.verb) {
    case kChkVfo:
    case kDumpState:
    case kQuit:
      return {};
    case kGetPowerstat:
      return Values({{"Power Status", "1"}});
    case kGetFreq:
      if (int error = read(); error != kRigOk) return Failed(error);
      return Values({{"Frequency", std::to_string(FrequencyOf(view, view.vfo))}});
    case kSetFreq: {
      const std::optional<std::int64_t> hertz = Frequency(command.args[0]);
      if (!hertz) return Failed(kRigInvalid);
      if (int error = read(); error != kRigOk) return Failed(error);
      return Failed(rig.SetFrequency(view.vfo == 1 ? 1 : 0, *hertz));
    }
    case kGetMode:
    case kGetSplitMode:
      if (!caps.split && command.verb == kGetSplitMode && !caps.transmitter) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      return command.verb == kGetMode ? ModeReply(caps, client, view, "Mode", "Passband")
                                      : ModeReply(caps, client, view, "TX Mode", "TX Passband");
    case kSetMode:
      return SetMode(command, caps, rig, client);
    case kSetSplitMode:
      if (!caps.transmitter) return Failed(kRigNotAvailable);
      return SetMode(command, caps, rig, client);
    case kGetVfo:
      if (int error = read(); error != kRigOk) return Failed(error);
      return Values({{"VFO", std::string(VfoName(view.vfo))}});
    case kSetVfo: {
      if (int error = read(); error != kRigOk) return Failed(error);
      const int vfo = VfoOf(command.args[0], view.vfo);
      if (vfo < 0 || (vfo == 2 && !caps.memory)) return Failed(kRigInvalid);
      if (vfo == view.vfo) return {};
      return Failed(rig.SelectVfo(vfo));
    }
    case kGetPtt:
      if (!caps.transmitter) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      return Values({{"PTT", view.transmitting ? "1" : "0"}});
    case kSetPtt: {
      // rigctld refuses PTT on the R5000 as an invalid parameter.
      const std::optional<long long> ptt = WholeNumber(command.args[0]);
      if (!caps.transmitter || !ptt || *ptt < 0 || *ptt > 3) return Failed(kRigInvalid);
      return Failed(rig.SetTransmit(*ptt != 0));
    }
    case kGetSplitVfo:
      if (!caps.split) return Values({{"Split", "0"}, {"TX VFO", "None"}});
      if (int error = read(); error != kRigOk) return Failed(error);
      return Values({{"Split", view.split ? "1" : "0"}, {"TX VFO", std::string(VfoName(TransmitVfo(caps, view)))}});
    case kSetSplitVfo: {
      if (!caps.split) return Failed(kRigNotAvailable);
      const std::optional<long long> on = WholeNumber(command.args[0]);
      if (!on || *on < 0 || *on > 1) return Failed(kRigInvalid);
      if (int error = read(); error != kRigOk) return Failed(error);
      const int txVfo = VfoOf(command.args[1], view.vfo);
      if (txVfo < 0 || txVfo > 1) return Failed(kRigInvalid);
      // Split transmits on the VFO not in use: to transmit on the one in
      // use, receive on the other.
      if (*on == 1 && txVfo == view.vfo) {
        if (int error = rig.SelectVfo(1 - txVfo); error != kRigOk) return Failed(error);
      }
      if ((*on == 1) == view.split && !(*on == 1 && txVfo == view.vfo)) return {};
      return Failed(rig.SetSplit(*on == 1));
    }
    case kGetSplitFreq:
      if (int error = read(); error != kRigOk) return Failed(error);
      return Values({{"TX Frequency", std::to_string(FrequencyOf(view, TransmitVfo(caps, view)))}});
    case kSetSplitFreq: {
      const std::optional<std::int64_t> hertz = Frequency(command.args[0]);
      if (!hertz) return Failed(kRigInvalid);
      if (int error = read(); error != kRigOk) return Failed(error);
      return Failed(rig.SetFrequency(TransmitVfo(caps, view), *hertz));
    }
    case kGetRit:
    case kGetXit: {
      const bool xit = command.verb == kGetXit;
      if (!(xit ? caps.xit : caps.rit)) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      const bool on = xit ? view.xit : view.rit;
      return Values({{xit ? "XIT" : "RIT", std::to_string(on ? view.offset : 0)}});
    }
    case kSetRit:
      return SetOffset(command, caps, rig, false);
    case kSetXit:
      return SetOffset(command, caps, rig, true);
    case kGetVfoInfo: {
      if (int error = read(); error != kRigOk) return Failed(error);
      const int vfo = VfoOf(command.args[0], view.vfo);
      if (vfo < 0 || vfo > 1) return Failed(kRigInvalid);
      Reply reply = ModeReply(caps, client, view, "Mode", "Width");
      reply.values.insert(reply.values.begin(), {"Freq", std::to_string(FrequencyOf(view, vfo))});
      reply.values.push_back({"Split", caps.split && view.split ? "1" : "0"});
      reply.values.push_back({"SatMode", "0"});
      return reply;
    }
    case kGetLockMode:
      return Values({{"Locked", std::to_string(client.lockMode)}});
    case kSetLockMode: {
      const std::optional<long long> locked = WholeNumber(command.args[0]);
      if (!locked || *locked < 0 || *locked > 1) return Failed(kRigInvalid);
      client.lockMode = static_cast<int>(*locked);
      return {};
    }
    case kLacking:
      return Failed(kRigNotAvailable);
  }
  return Failed(kRigNotAvailable);
}

}  // namespace

std::vector<RigCommand> RigCommandReader::Take(std::string_view line) {
  std::vector<RigCommand> commands;
  std::size_t i = 0;
  const auto token = [&]() {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    return std::string(line.substr(start, i - start));
  };
  for (;;) {
    if (pending_) {
      while (argsNeeded_ > 0) {
        std::string arg = token();
        if (arg.empty()) return commands;
        pending_->args.push_back(std::move(arg));
        --argsNeeded_;
      }
      commands.push_back(std::move(*pending_));
      pending_.reset();
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) return commands;
    const char c = line[i++];
    if (c == '#') return commands;
    if (IsSeparator(c)) {
      separator_ = c == '+' ? '\n' : c;
      continue;
    }
    const CommandEntry* entry = nullptr;
    if (c == '\\') {
      const std::size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      entry = FindName(line.substr(start, i - start));
    } else {
      entry = FindLetter(c);
    }
    if (entry == nullptr) {
      ++unknown_;
      separator_ = 0;
      continue;
    }
    unknown_ = 0;
    RigCommand command;
    command.verb = entry->verb;
    command.name = entry->name;
    command.separator = separator_;
    separator_ = 0;
    pending_ = std::move(command);
    argsNeeded_ = entry->args;
  }
}

const RigCaps& RigCapsFor(int model) {
  // One record per radio of the model table, built once.
  static const std::vector<RigCaps> table = [] {
    std::vector<RigCaps> caps;
    for (int number = 0; number <= 9; ++number) {
      const RadioModel& radio = ModelFor(number);
      RigCaps entry;
      entry.model = number;
      entry.transmitter = !radio.receiverOnly;
      entry.split = !radio.receiverOnly && HamlibOffersSplit(number);
      entry.rit = !radio.receiverOnly && radio.rit.present;
      entry.xit = !radio.receiverOnly && radio.xit.present;
      entry.memory = radio.memoryFunction;
      for (const ModeEntry& mode : radio.modes) entry.modeDigits += static_cast<char>('0' + mode.digit);
      // A radio not yet identified is answered as the TS-940S.
      entry.dumpState = DumpStateFor(number == 0 ? 1 : number);
      caps.push_back(std::move(entry));
    }
    return caps;
  }();
  return table[model >= 1 && model <= 9 ? static_cast<std::size_t>(model) : 0];
}

int NormalPassband(const RigCaps& caps, int modeDigit) {
  // The filter list follows the receive ranges, the transmit ranges and the
  // tuning steps, each list ended by a line of zeros; the first filter that
  // covers the mode is its normal passband, as Hamlib takes it.
  const unsigned bit = ModeBitOf(modeDigit);
  std::string_view text = caps.dumpState;
  int endsSeen = 0;
  std::size_t lineNumber = 0;
  while (!text.empty() && endsSeen < 4) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (++lineNumber <= 3) continue;
    if (line.find_first_not_of("0 ") == std::string_view::npos) {
      ++endsSeen;
      continue;
    }
    if (endsSeen != 3) continue;
    const std::string entry(line);
    char* rest = nullptr;
    const unsigned long mask = std::strtoul(entry.c_str(), &rest, 16);
    const long width = std::strtol(rest, nullptr, 10);
    if ((mask & bit) != 0) return static_cast<int>(width);
  }
  return 0;
}

std::string ErrorAnswer(const RigCommand& command, int error) { return Format(command, Failed(error)); }

RigAnswer AnswerCommand(const RigCommand& command, const RigCaps& caps, RigAccess& rig, RigClientState& client) {
  RigAnswer answer;
  switch (command.verb) {
    case kChkVfo:
      answer.text = command.separator != 0 ? "ChkVFO: 0\n" : "0\n";
      return answer;
    case kDumpState:
      answer.text = std::string(caps.dumpState);
      if (command.separator != 0) {
        answer.text = std::string(command.name) + ":" + command.separator + answer.text + "RPRT 0\n";
      }
      return answer;
    case kQuit:
      answer.text = "RPRT 0\n";
      answer.close = true;
      return answer;
    default:
      break;
  }
  answer.text = Format(command, Carry(command, caps, rig, client));
  // rigctld ends the plain answer of this one read with a result line too
  // (Hamlib's own client, which asks it before every mode change, reads it so).
  if (command.verb == kGetLockMode && command.separator == 0) answer.text += "RPRT 0\n";
  return answer;
}

}  // namespace velmaro
