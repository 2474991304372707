#include "server/rig_protocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "models/models.h"
#include "radio/status_text.h"
#include "server/recordings.h"
#include "text/lines.h"

namespace velmaro {

namespace {

// Every command rigctld 4.5 knows: its one-letter form (0 for none), its long
// name and how many arguments it reads. Those the program does not carry out
// are answered as rigctld answers a function the radio lacks.
// How a command reads its arguments: without a VFO first in VFO mode, and
// the one argument as the rest of the line.
constexpr unsigned kNoVfo = 1, kRestOfLine = 2;

struct CommandEntry {
  char letter;
  std::string_view name;
  std::size_t args;
  RigVerb verb;
  unsigned flags;
};

using enum RigVerb;

constexpr std::array kCommands = {
    CommandEntry{'F', "set_freq", 1, kSetFreq, 0},
    CommandEntry{'f', "get_freq", 0, kGetFreq, 0},
    CommandEntry{'M', "set_mode", 2, kSetMode, 0},
    CommandEntry{'m', "get_mode", 0, kGetMode, 0},
    CommandEntry{'I', "set_split_freq", 1, kSetSplitFreq, 0},
    CommandEntry{'i', "get_split_freq", 0, kGetSplitFreq, 0},
    CommandEntry{'X', "set_split_mode", 2, kSetSplitMode, 0},
    CommandEntry{'x', "get_split_mode", 0, kGetSplitMode, 0},
    CommandEntry{'K', "set_split_freq_mode", 3, kSetSplitFreqMode, 0},
    CommandEntry{'k', "get_split_freq_mode", 0, kGetSplitFreqMode, 0},
    CommandEntry{'S', "set_split_vfo", 2, kSetSplitVfo, 0},
    CommandEntry{'s', "get_split_vfo", 0, kGetSplitVfo, 0},
    CommandEntry{'N', "set_ts", 1, kLacking, 0},
    CommandEntry{'n', "get_ts", 0, kLacking, 0},
    CommandEntry{'L', "set_level", 2, kLacking, 0},
    CommandEntry{'l', "get_level", 1, kGetLevel, 0},
    CommandEntry{'U', "set_func", 2, kSetFunc, 0},
    CommandEntry{'u', "get_func", 1, kGetFunc, 0},
    CommandEntry{'P', "set_parm", 2, kLacking, kNoVfo},
    CommandEntry{'p', "get_parm", 1, kLacking, kNoVfo},
    CommandEntry{'G', "vfo_op", 1, kLacking, 0},
    CommandEntry{'g', "scan", 2, kLacking, 0},
    CommandEntry{'A', "set_trn", 1, kLacking, kNoVfo},
    CommandEntry{'a', "get_trn", 0, kLacking, kNoVfo},
    CommandEntry{'R', "set_rptr_shift", 1, kLacking, 0},
    CommandEntry{'r', "get_rptr_shift", 0, kLacking, 0},
    CommandEntry{'O', "set_rptr_offs", 1, kLacking, 0},
    CommandEntry{'o', "get_rptr_offs", 0, kLacking, 0},
    CommandEntry{'C', "set_ctcss_tone", 1, kLacking, 0},
    CommandEntry{'c', "get_ctcss_tone", 0, kLacking, 0},
    CommandEntry{'D', "set_dcs_code", 1, kLacking, 0},
    CommandEntry{'d', "get_dcs_code", 0, kLacking, 0},
    CommandEntry{0, "set_ctcss_sql", 1, kLacking, 0},
    CommandEntry{0, "get_ctcss_sql", 0, kLacking, 0},
    CommandEntry{0, "set_dcs_sql", 1, kLacking, 0},
    CommandEntry{0, "get_dcs_sql", 0, kLacking, 0},
    CommandEntry{'V', "set_vfo", 1, kSetVfo, kNoVfo},
    CommandEntry{'v', "get_vfo", 0, kGetVfo, kNoVfo},
    CommandEntry{'T', "set_ptt", 1, kSetPtt, 0},
    CommandEntry{'t', "get_ptt", 0, kGetPtt, 0},
    CommandEntry{'E', "set_mem", 1, kSetMem, 0},
    CommandEntry{'e', "get_mem", 0, kGetMem, 0},
    CommandEntry{'H', "set_channel", 1, kLacking, kNoVfo},
    CommandEntry{'h', "get_channel", 1, kLacking, kNoVfo},
    CommandEntry{'B', "set_bank", 1, kLacking, 0},
    CommandEntry{'_', "get_info", 0, kLacking, kNoVfo},
    CommandEntry{'J', "set_rit", 1, kSetRit, 0},
    CommandEntry{'j', "get_rit", 0, kGetRit, 0},
    CommandEntry{'Z', "set_xit", 1, kSetXit, 0},
    CommandEntry{'z', "get_xit", 0, kGetXit, 0},
    CommandEntry{'Y', "set_ant", 2, kLacking, 0},
    CommandEntry{'y', "get_ant", 1, kLacking, kNoVfo},
    CommandEntry{0, "set_powerstat", 1, kLacking, kNoVfo},
    CommandEntry{0, "get_powerstat", 0, kGetPowerstat, kNoVfo},
    CommandEntry{0, "send_dtmf", 1, kLacking, 0},
    CommandEntry{0, "recv_dtmf", 0, kLacking, 0},
    CommandEntry{'*', "reset", 1, kLacking, 0},
    CommandEntry{'w', "send_cmd", 1, kLacking, kNoVfo | kRestOfLine},
    CommandEntry{'W', "send_cmd_rx", 2, kLacking, kNoVfo},
    CommandEntry{'b', "send_morse", 1, kLacking, kNoVfo | kRestOfLine},
    CommandEntry{0, "stop_morse", 0, kLacking, 0},
    CommandEntry{0, "wait_morse", 0, kLacking, 0},
    CommandEntry{0, "send_voice_mem", 1, kLacking, 0},
    CommandEntry{0, "get_dcd", 0, kLacking, 0},
    CommandEntry{0, "set_twiddle", 1, kLacking, kNoVfo},
    CommandEntry{0, "get_twiddle", 0, kLacking, kNoVfo},
    CommandEntry{0, "uplink", 1, kLacking, kNoVfo},
    CommandEntry{0, "set_cache", 1, kLacking, kNoVfo},
    CommandEntry{0, "get_cache", 0, kLacking, kNoVfo},
    CommandEntry{'2', "power2mW", 3, kLacking, kNoVfo},
    CommandEntry{'4', "mW2power", 3, kLacking, kNoVfo},
    CommandEntry{'1', "dump_caps", 0, kLacking, kNoVfo},
    CommandEntry{'3', "dump_conf", 0, kLacking, kNoVfo},
    CommandEntry{0, "dump_state", 0, kDumpState, kNoVfo},
    CommandEntry{0, "chk_vfo", 0, kChkVfo, kNoVfo},
    CommandEntry{0, "set_vfo_opt", 1, kSetVfoOpt, kNoVfo},
    CommandEntry{0, "get_vfo_info", 1, kGetVfoInfo, kNoVfo},
    CommandEntry{0, "get_rig_info", 0, kGetRigInfo, kNoVfo},
    CommandEntry{0, "get_vfo_list", 0, kLacking, kNoVfo},
    CommandEntry{0, "get_modes", 0, kLacking, kNoVfo},
    CommandEntry{0, "get_clock", 0, kLacking, kNoVfo},
    CommandEntry{0, "set_clock", 1, kLacking, kNoVfo},
    CommandEntry{0, "halt", 0, kLacking, kNoVfo},
    CommandEntry{0, "pause", 1, kLacking, 0},
    CommandEntry{0, "password", 1, kLacking, kNoVfo},
    CommandEntry{0, "get_mode_bandwidths", 1, kGetModeBandwidths, kNoVfo},
    CommandEntry{0, "set_separator", 1, kLacking, kNoVfo},
    CommandEntry{0, "get_separator", 0, kLacking, kNoVfo},
    CommandEntry{0, "set_lock_mode", 1, kSetLockMode, kNoVfo},
    CommandEntry{0, "get_lock_mode", 0, kGetLockMode, kNoVfo},
    CommandEntry{0, "send_raw", 2, kSendRaw, kNoVfo},
    CommandEntry{'q', "quit", 0, kQuit, kNoVfo},
    CommandEntry{'Q', "quit", 0, kQuit, kNoVfo},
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

std::string_view KenwoodModeName(int digit) {
  for (const ModeName& mode : kModes) {
    if (mode.digit == digit) return mode.name;
  }
  return "";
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
  // Hamlib 4.7's clients name the transmit VFO of split so ("S 1 otherVFO").
  if (name == "otherVFO") return current == 0 ? 1 : current == 1 ? 0 : -1;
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
  // Labels that are not literals (a rigctld's answer passed through).
  std::deque<std::string> labels;
};

Reply Failed(int error) {
  Reply reply;
  reply.error = error;
  return reply;
}

int Passband(const RigCaps& caps, const RigClientState& client, int digit) {
  if (digit >= 0 && digit < 32 && client.passband[digit] > 0) return client.passband[digit];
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
  if (!command.vfo.empty()) text += " " + command.vfo;
  for (const std::string& arg : command.args) text += " " + arg;
  text += separator;
  if (reply.error == kRigOk) {
    for (const auto& value : reply.values) {
      // A text of several lines of its own ("\get_rig_info") goes without a label.
      if (!value.first.empty()) text += std::string(value.first) + ": ";
      text += value.second + separator;
    }
  }
  return text + "RPRT " + std::to_string(-reply.error) + "\n";
}

Reply Values(std::vector<std::pair<std::string_view, std::string>> values) {
  Reply reply;
  reply.values = std::move(values);
  return reply;
}

// The passband "m" reports: the radio's filter where it has one; else what
// the client asked for, or the mode's normal passband.
int ReadPassband(const RigCaps& caps, const RigClientState& client, RigAccess& rig, const RigView& view, int& hertz) {
  hertz = 0;
  if (view.modeDigit == 0) return kRigOk;
  // A radio behind rigctld reports its passband with its mode.
  if (view.passband >= 0) {
    hertz = view.passband;
    return kRigOk;
  }
  if (caps.filter) return rig.ReadPassband(hertz);
  hertz = Passband(caps, client, view.modeDigit);
  return kRigOk;
}

// The status characters a field needs: up to the function digit for the
// VFO in use, and so on. A status cut before them leaves the field unknown.
constexpr int kFrequencyEnd = 13, kStatusChannelEnd = 28;

// The CRC-32 Hamlib puts under "\get_rig_info" (the one of zlib and PNG).
unsigned Crc32(std::string_view text) {
  unsigned crc = 0xffffffffu;
  for (char c : text) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

bool Knows(const RigView& view, int position) { return view.statusLength >= position; }

Reply ModeReply(const RigCaps& caps, const RigClientState& client, RigAccess& rig, const RigView& view,
                std::string_view modeLabel, std::string_view passbandLabel) {
  if (!Knows(view, kStatusMode)) return Failed(kRigProtocol);
  int hertz = 0;
  if (int error = ReadPassband(caps, client, rig, view, hertz); error != kRigOk) return Failed(error);
  return Values({{modeLabel, std::string(ModeNameOf(caps, view.modeDigit))}, {passbandLabel, std::to_string(hertz)}});
}

// Sets the mode and keeps the passband the client asked for ("0" the normal
// one), as the answers to "m" show it; on a radio with a filter command the
// filter is set instead ("-1": the passband stays).
Reply SetMode(const RigCommand& command, const RigCaps& caps, RigAccess& rig, RigClientState& client,
              std::size_t first = 0) {
  const int digit = ModeOfName(caps, command.args[first]);
  const std::optional<long long> passband = WholeNumber(command.args[first + 1]);
  if (digit <= 0 || !passband) return Failed(kRigInvalid);
  const int error = rig.SetMode(digit);
  if (error != kRigOk) return Failed(error);
  if (caps.filter) {
    // As Hamlib does, a filter the radio refuses does not fail the mode.
    // A radio behind rigctld takes 0 for its normal passband itself.
    const bool own = *passband == 0 && !caps.behindRigctld;
    if (*passband >= 0) rig.SetPassband(own ? NormalPassband(caps, digit) : static_cast<int>(*passband));
    return {};
  }
  if (*passband >= 0 && digit < 32) client.passband[digit] = static_cast<int>(*passband);
  return {};
}

Reply SetOffset(const RigCommand& command, const RigCaps& caps, RigAccess& rig, bool xit) {
  if (!(xit ? caps.xit : caps.rit)) return Failed(kRigNotAvailable);
  const std::optional<long long> hertz = WholeNumber(command.args[0]);
  if (!hertz || *hertz < -99999 || *hertz > 99999) return Failed(kRigInvalid);
  return Failed(rig.SetOffset(xit, *hertz != 0, static_cast<int>(*hertz)));
}

// A name in one of the lists of the model's "\dump_caps" ("Get functions: ").
bool CapsListHas(const RigCaps& caps, std::string_view list, std::string_view name) {
  const std::optional<std::string_view> text =
      !caps.dumpCaps.empty() ? caps.dumpCaps : RecordedAnswer(caps.model == 0 ? 1 : caps.model, "\\dump_caps");
  if (!text) return false;
  const std::size_t at = text->find(list);
  if (at == std::string_view::npos) return false;
  std::string_view line = text->substr(at + list.size());
  line = line.substr(0, line.find('\n'));
  while (!line.empty()) {
    const std::size_t end = line.find_first_of(" (");
    if (line.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    const std::size_t next = line.find(' ', end);
    if (next == std::string_view::npos) break;
    line.remove_prefix(next + 1);
  }
  return false;
}

// "\get_rig_info": both VFOs, split, the model, with Hamlib's checksum.
Reply RigInfo(const RigCaps& caps, const RigClientState& client, RigAccess& rig, const RigView& view) {
  if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
  int hertz = 0;
  if (int error = ReadPassband(caps, client, rig, view, hertz); error != kRigOk) return Failed(error);
  const bool split = caps.split && view.split;
  const int current = view.vfo == 1 ? 1 : 0;
  const int transmit = TransmitVfo(caps, view);
  std::string text;
  for (int vfo = 0; vfo < 2; ++vfo) {
    // The status tells the mode of the VFO in use only; in split the other
    // one transmits in it.
    const bool known = vfo == current || split;
    text += "VFO=" + std::string(VfoName(vfo)) + " Freq=" + std::to_string(FrequencyOf(view, vfo)) +
            " Mode=" + std::string(known && view.modeDigit != 0 ? ModeNameOf(caps, view.modeDigit) : "None") +
            " Width=" + std::to_string(known ? hertz : 0) + " RX=" + (vfo == current ? "1" : "0") +
            " TX=" + (vfo == transmit && (split || vfo == current) ? "1" : "0") + "\n";
  }
  text += "Split=" + std::string(split ? "1" : "0") + " SatMode=0\nRig=" + caps.hamlibName +
          "\nApp=Hamlib\nVersion=20210506 1.0.0\n";
  char crc[32];
  std::snprintf(crc, sizeof crc, "CRC=0x%08x\n", Crc32(text));
  return Values({{"", text + crc}});
}

// "l STRENGTH" and "l RAWSTR" read the S-meter; a level the model lists
// that the program does not read is not available, any other is invalid.
Reply GetLevel(const RigCommand& command, const RigCaps& caps, RigAccess& rig) {
  const std::string& level = command.args[0];
  if (caps.sMeter && (level == "STRENGTH" || level == "RAWSTR")) {
    int value = 0;
    if (int error = rig.ReadLevel(level, value); error != kRigOk) return Failed(error);
    // rigctld's extended answer gives the value without its label.
    return Values({{"", std::to_string(value)}});
  }
  return Failed(CapsListHas(caps, "Get level: ", level) ? kRigNotAvailable : kRigInvalid);
}

// The function names of Hamlib 4.5.
bool HamlibFunction(std::string_view name) {
  constexpr std::array<std::string_view, 48> kNames = {
      "FAGC", "NB",   "COMP", "VOX",       "TONE",     "TSQL",    "SBKIN",     "FBKIN",         "ANF",
      "NR",   "AIP",  "APF",  "MON",       "MN",       "RF",      "ARO",       "LOCK",          "MUTE",
      "VSC",  "REV",  "SQL",  "ABM",       "BC",       "MBC",     "RIT",       "AFC",           "SATMODE",
      "SCOPE", "RESUME", "TBURST", "TUNER", "XIT",     "NB2",     "CSQL",      "AFLT",          "ANL",
      "BC2",  "DUAL_WATCH", "DIVERSITY", "DSQL", "SCEN", "SLICE", "TRANSCEIVE", "SPECTRUM", "SPECTRUM_HOLD",
      "SEND_MORSE", "SEND_VOICE_MEM", "OVF_STATUS",
  };
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

Reply GetFunc(const RigCommand& command, const RigCaps& caps, RigAccess& rig) {
  const std::string& function = command.args[0];
  if (function == "LOCK" && caps.getLock) {
    bool on = false;
    if (int error = rig.ReadLock(on); error != kRigOk) return Failed(error);
    return Values({{"Func Status", on ? "1" : "0"}});
  }
  return Failed(CapsListHas(caps, "Get functions: ", function) ? kRigNotAvailable : kRigInvalid);
}

Reply SetFunc(const RigCommand& command, const RigCaps& caps, RigAccess& rig) {
  const std::string& function = command.args[0];
  // A model whose driver sets no function at all is refused as not available.
  if (!caps.setFunc) return Failed(kRigNotAvailable);
  if (function == "LOCK" && caps.setLock) {
    const std::optional<long long> on = WholeNumber(command.args[1]);
    if (!on) return Failed(kRigInvalid);
    return Failed(rig.SetLock(*on != 0));
  }
  // rigctld refuses a function Hamlib knows that the radio lacks as not
  // available, a name Hamlib does not know as invalid.
  return Failed(CapsListHas(caps, "Set functions: ", function) || HamlibFunction(function) ? kRigNotAvailable
                                                                                         : kRigInvalid);
}

// A raw command: printable, one command of the radio's language.
Reply SendRaw(const RigCommand& command, RigAccess& rig) {
  std::string text = command.args[1];
  if (!text.empty() && text.back() == ';') text.pop_back();
  if (text.size() < 2 || text.size() > 32) return Failed(kRigInvalid);
  for (char c : text) {
    if (c < ' ' || c > '~' || c == ';') return Failed(kRigInvalid);
  }
  std::string reply;
  if (int error = rig.SendRaw(text, reply); error != kRigOk) return Failed(error);
  return Values({{"Send raw answer", reply}});
}

// The frequency of a client's VFO in VFO mode: the one it names, or the one in use.
int NamedVfo(const RigCommand& command, const RigView& view) {
  if (command.vfo.empty()) return view.vfo == 1 ? 1 : 0;
  const int vfo = VfoOf(command.vfo, view.vfo);
  return vfo == 1 ? 1 : 0;
}

Reply Carry(const RigCommand& command, const RigCaps& caps, RigAccess& rig, RigClientState& client) {
  // A first argument "?" that asks for no list the model has ("X ?f") ends
  // the arguments all the same: the command lacks the rest.
  if (const CommandEntry* entry = FindName(command.name); entry != nullptr && command.args.size() < entry->args) {
    return Failed(kRigInvalid);
  }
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
      if (!Knows(view, kFrequencyEnd)) return Failed(kRigProtocol);
      if (!command.vfo.empty() && VfoOf(command.vfo, view.vfo) == 1 && view.vfo != 1) {
        return Values({{"Frequency", std::to_string(view.frequencyB)}});
      }
      if (!command.vfo.empty() && VfoOf(command.vfo, view.vfo) == 0 && view.vfo == 1) {
        return Values({{"Frequency", std::to_string(view.frequencyA)}});
      }
      return Values({{"Frequency", std::to_string(FrequencyOf(view, view.vfo))}});
    case kSetFreq: {
      const std::optional<std::int64_t> hertz = Frequency(command.args[0]);
      if (!hertz) return Failed(kRigInvalid);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusVfo)) return Failed(kRigProtocol);
      return Failed(rig.SetFrequency(NamedVfo(command, view), *hertz));
    }
    case kGetMode:
    case kGetSplitMode:
      if (!caps.split && command.verb == kGetSplitMode && !caps.transmitter) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      return command.verb == kGetMode ? ModeReply(caps, client, rig, view, "Mode", "Passband")
                                      : ModeReply(caps, client, rig, view, "TX Mode", "TX Passband");
    case kSetMode:
      return SetMode(command, caps, rig, client);
    case kSetSplitMode:
      if (!caps.transmitter) return Failed(kRigNotAvailable);
      return SetMode(command, caps, rig, client);
    case kGetVfo:
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusVfo)) return Failed(kRigProtocol);
      return Values({{"VFO", std::string(VfoName(view.vfo))}});
    case kSetVfo: {
      if (int error = read(); error != kRigOk) return Failed(error);
      const int vfo = VfoOf(command.args[0], view.vfo);
      if (vfo < 0 || (vfo == 2 && !caps.memory)) return Failed(kRigInvalid);
      if (!Knows(view, kStatusVfo)) return Failed(kRigProtocol);
      if (vfo == view.vfo) return {};
      return Failed(rig.SelectVfo(vfo));
    }
    case kGetPtt:
      if (!caps.transmitter) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusTransmit)) return Failed(kRigProtocol);
      return Values({{"PTT", view.keying >= 0 ? std::to_string(view.keying) : view.transmitting ? "1" : "0"}});
    case kSetPtt: {
      // rigctld refuses PTT on the R5000 as an invalid parameter.
      const std::optional<long long> ptt = WholeNumber(command.args[0]);
      if (!caps.transmitter || !ptt || *ptt < 0 || *ptt > 3) return Failed(kRigInvalid);
      return Failed(rig.SetTransmit(static_cast<int>(*ptt)));
    }
    case kGetSplitVfo:
      if (!caps.split) return Values({{"Split", "0"}, {"TX VFO", "None"}});
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
      // With split off no VFO transmits apart: "None", as Hamlib 4.7's rigctld says.
      return Values({{"Split", view.split ? "1" : "0"},
                     {"TX VFO", view.split ? std::string(VfoName(TransmitVfo(caps, view))) : "None"}});
    case kSetSplitVfo: {
      if (!caps.split) return Failed(kRigNotAvailable);
      const std::optional<long long> on = WholeNumber(command.args[0]);
      if (!on || *on < 0 || *on > 1) return Failed(kRigInvalid);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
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
      if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
      return Values({{"TX Frequency", std::to_string(FrequencyOf(view, TransmitVfo(caps, view)))}});
    case kSetSplitFreq: {
      const std::optional<std::int64_t> hertz = Frequency(command.args[0]);
      if (!hertz) return Failed(kRigInvalid);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
      return Failed(rig.SetFrequency(TransmitVfo(caps, view), *hertz));
    }
    case kGetSplitFreqMode: {
      if (!caps.split && !caps.transmitter) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
      Reply reply = ModeReply(caps, client, rig, view, "TX Mode", "TX Passband");
      if (reply.error != kRigOk) return reply;
      reply.values.insert(reply.values.begin(),
                          {"TX Frequency", std::to_string(FrequencyOf(view, TransmitVfo(caps, view)))});
      return reply;
    }
    case kSetSplitFreqMode: {
      if (!caps.transmitter) return Failed(kRigNotAvailable);
      const std::optional<std::int64_t> hertz = Frequency(command.args[0]);
      if (!hertz) return Failed(kRigInvalid);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
      if (int error = rig.SetFrequency(TransmitVfo(caps, view), *hertz); error != kRigOk) return Failed(error);
      return SetMode(command, caps, rig, client, 1);
    }
    case kGetRit:
    case kGetXit: {
      const bool xit = command.verb == kGetXit;
      if (!(xit ? caps.xit : caps.rit)) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusXit)) return Failed(kRigProtocol);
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
      if (!Knows(view, kStatusSplit)) return Failed(kRigProtocol);
      Reply reply = ModeReply(caps, client, rig, view, "Mode", "Width");
      if (reply.error != kRigOk) return reply;
      reply.values.insert(reply.values.begin(), {"Freq", std::to_string(FrequencyOf(view, vfo))});
      reply.values.push_back({"Split", caps.split && view.split ? "1" : "0"});
      reply.values.push_back({"SatMode", "0"});
      return reply;
    }
    case kGetRigInfo:
      if (int error = read(); error != kRigOk) return Failed(error);
      return RigInfo(caps, client, rig, view);
    case kGetMem:
      if (!caps.getMem) return Failed(kRigNotAvailable);
      if (int error = read(); error != kRigOk) return Failed(error);
      if (!Knows(view, kStatusChannelEnd)) return Failed(kRigProtocol);
      return Values({{"Memory#", std::to_string(view.memoryChannel)}});
    case kSetMem: {
      if (!caps.setMem) return Failed(kRigNotAvailable);
      const std::optional<long long> channel = WholeNumber(command.args[0]);
      if (!channel || *channel < 0 || *channel > 99) return Failed(kRigInvalid);
      return Failed(rig.SelectMemory(static_cast<int>(*channel)));
    }
    case kGetLevel: return GetLevel(command, caps, rig);
    case kGetFunc: return GetFunc(command, caps, rig);
    case kSetFunc: return SetFunc(command, caps, rig);
    case kSendRaw: return SendRaw(command, rig);
    case kGetLockMode:
      return Values({{"Locked", std::to_string(client.lockMode)}});
    case kSetLockMode: {
      const std::optional<long long> locked = WholeNumber(command.args[0]);
      if (!locked || *locked < 0 || *locked > 1) return Failed(kRigInvalid);
      client.lockMode = static_cast<int>(*locked);
      return {};
    }
    case kSetVfoOpt:
    case kGetModeBandwidths:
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
      if (vfoNeeded_) {
        std::string vfo = token();
        if (vfo.empty()) return commands;
        pending_->vfo = std::move(vfo);
        vfoNeeded_ = false;
      }
      if (restOfLine_ && argsNeeded_ > 0) {
        // The rest of the line after one blank; an empty rest waits for the next line.
        std::string_view rest = line.substr(std::min(i, line.size()));
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.find_first_not_of(" \t\r") == std::string_view::npos) return commands;
        pending_->args.emplace_back(rest);
        argsNeeded_ = 0;
        i = line.size();
      }
      while (argsNeeded_ > 0) {
        std::string arg = token();
        if (arg.empty()) return commands;
        // "?" asks for the list of what the command takes: nothing more is read.
        const bool list = pending_->args.empty() && arg.front() == '?';
        pending_->args.push_back(std::move(arg));
        argsNeeded_ = list ? 0 : argsNeeded_ - 1;
      }
      // rigctld turns VFO mode on or off as it reads the command, whatever the radio answers.
      if (pending_->verb == RigVerb::kSetVfoOpt) vfoMode_ = std::atoi(pending_->args[0].c_str()) != 0;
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
    command.takesVfo = (entry->flags & kNoVfo) == 0;
    separator_ = 0;
    pending_ = std::move(command);
    argsNeeded_ = entry->args;
    vfoNeeded_ = vfoMode_ && (entry->flags & kNoVfo) == 0;
    restOfLine_ = (entry->flags & kRestOfLine) != 0;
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
      for (const ModeEntry& mode : radio.modes) {
        entry.modeDigits += static_cast<char>('0' + mode.digit);
        entry.modes.push_back({static_cast<ModeId>(mode.digit), std::string(KenwoodModeName(mode.digit))});
      }
      entry.filter = radio.queries.filter;
      entry.sMeter = radio.queries.sMeter;
      // A radio not yet identified is answered as the TS-940S.
      const int recorded = number == 0 ? 1 : number;
      entry.dumpState = DumpStateFor(recorded);
      const std::string_view capsText = RecordedAnswer(recorded, "\\dump_caps").value_or("");
      const auto line = [&](std::string_view label) {
        const std::size_t at = capsText.find(label);
        if (at == std::string_view::npos) return std::string_view();
        const std::string_view rest = capsText.substr(at + label.size());
        return rest.substr(0, rest.find('\n'));
      };
      entry.getLock = (" " + std::string(line("Get functions:")) + " ").find(" LOCK ") != std::string::npos;
      entry.setLock = (" " + std::string(line("Set functions:")) + " ").find(" LOCK ") != std::string::npos;
      entry.setFunc = line("Can set Func:") == "\tY";
      entry.getMem = line("Can get Mem:") == "\tY";
      entry.setMem = line("Can set Mem:") == "\tY";
      const std::string_view name = line("Model name:");
      entry.hamlibName = std::string(name.substr(
          name.find_first_not_of('\t') == std::string_view::npos ? name.size() : name.find_first_not_of('\t')));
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
  int endsSeen = 0;
  std::size_t lineNumber = 0;
  for (const std::string_view line : SplitLines(caps.dumpState)) {
    if (endsSeen >= 4) break;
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

std::string_view ModeNameOf(const RigCaps& caps, int mode) {
  for (const ModeInfo& info : caps.modes) {
    if (static_cast<int>(info.id) == mode) return info.name;
  }
  return "";
}

int ModeOfName(const RigCaps& caps, std::string_view name) {
  for (const ModeInfo& info : caps.modes) {
    if (info.name == name) return static_cast<int>(info.id);
  }
  return -1;
}

bool PassedThrough(const RigCommand& command) {
  switch (command.verb) {
    case kGetLevel:
    case kGetFunc:
    case kSetFunc:
    case kGetPowerstat:
    case kGetMem:
    case kSetMem:
    case kSendRaw:
    case kGetModeBandwidths:
      return true;
    case kLacking:
      break;
    default:
      return false;
  }
  // What is rigctld's own, not the radio's: its connection's settings, its
  // cache, its pauses; and the radio's events, which would come unasked.
  // The radio's own commands ("w", "W", "\\send_raw") are not passed either:
  // rigctld frames their answers by no result line, and a transmit command
  // among them would key the radio unwatched.
  constexpr std::array<std::string_view, 12> kRigctldOwn = {
      "pause",   "halt",    "password", "set_separator", "get_separator", "set_cache",
      "get_cache", "set_trn", "get_trn", "send_cmd",     "send_cmd_rx",   "send_raw",
  };
  return std::find(kRigctldOwn.begin(), kRigctldOwn.end(), command.name) == kRigctldOwn.end();
}

std::string ErrorAnswer(const RigCommand& command, int error) { return Format(command, Failed(error)); }

namespace {

// The request in the form its answer was recorded in: "\" and the long
// name and the arguments, "+" first for the extended response.
std::string RecordedForm(const RigCommand& command) {
  std::string form = command.separator != 0 ? "+\\" : "\\";
  form += command.name;
  for (const std::string& arg : command.args) form += " " + arg;
  return form;
}

// A recorded request answered from the "\dump_caps" of a radio behind
// rigctld: the capabilities themselves and the list of its modes. Nothing
// for the other recorded requests.
std::optional<std::string> FromDumpCaps(const RigCommand& command, std::string_view dumpCaps) {
  if (dumpCaps.empty()) return std::nullopt;
  if (command.name == "dump_caps" && command.args.empty()) {
    return (command.separator != 0 ? std::string(command.name) + ":" + command.separator : "") + std::string(dumpCaps) +
           "RPRT 0\n";
  }
  const bool modeList = command.name == "set_mode" || command.name == "set_split_mode";
  if (!modeList || command.args.size() != 1 || command.args[0] != "?") return std::nullopt;
  constexpr std::string_view kModeList = "Mode list: ";
  const std::size_t at = dumpCaps.find(kModeList);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view modes = dumpCaps.substr(at + kModeList.size());
  modes = modes.substr(0, modes.find('\n'));
  return (command.separator != 0 ? std::string(command.name) + ": ?" + command.separator : "") + std::string(modes) +
         "\nRPRT 0\n";
}

// The answer of the radio's rigctld in the client's form: its extended
// lines ("Power Status: 1") as labels and values, so that the plain form
// gives the values alone as rigctld does.
Reply PassThroughReply(const RigCommand& command, RigAccess& rig) {
  std::vector<std::string> lines;
  const int error = rig.PassThrough(command, lines);
  if (error != kRigOk) return Failed(error);
  Reply reply;
  for (std::string& line : lines) {
    // rigctld leaves a stray NUL or 0x01 in some answers ("\get_vfo_list",
    // "\get_modes"): a client is given none of its control bytes but tabs.
    std::erase_if(line, [](char c) { return static_cast<unsigned char>(c) < ' ' && c != '\t'; });
    const std::size_t colon = line.find(": ");
    const bool labelled = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(line[0])) &&
                          line.find_first_of("\t=") > colon;
    if (labelled) {
      // The label's text lives in the reply's own store of labels.
      reply.labels.push_back(line.substr(0, colon));
      reply.values.push_back({{}, line.substr(colon + 2)});
    } else {
      reply.labels.emplace_back();
      reply.values.push_back({{}, std::move(line)});
    }
  }
  for (std::size_t i = 0; i < reply.values.size(); ++i) reply.values[i].first = reply.labels[i];
  return reply;
}

}  // namespace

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
  // A radio behind rigctld: what its own rigctld said, and no other radio's
  // recorded text; what was not taken from it is refused as unavailable.
  if (caps.behindRigctld) {
    if (std::optional<std::string> text = FromDumpCaps(command, caps.dumpCaps)) {
      answer.text = std::move(*text);
      return answer;
    }
    // What the server does not keep itself goes to the radio's rigctld, and
    // so do the lists ("l ?"): that rigctld knows them for its radio.
    if (PassedThrough(command) || (!command.args.empty() && command.args[0] == "?")) {
      answer.text = Format(command, PassThroughReply(command, rig));
      return answer;
    }
    if (RecordedAnswer(1, RecordedForm(command))) {
      answer.text = ErrorAnswer(command, kRigNotAvailable);
      return answer;
    }
  }
  // The lists, the capabilities and the fixed texts: as rigctld answers them for the model.
  if (const std::optional<std::string_view> recorded =
          RecordedAnswer(caps.model == 0 ? 1 : caps.model, RecordedForm(command))) {
    answer.text = std::string(*recorded);
    return answer;
  }
  answer.text = Format(command, Carry(command, caps, rig, client));
  // rigctld ends the plain answer of this one read with a result line too
  // (Hamlib's own client, which asks it before every mode change, reads it so).
  if (command.verb == kGetLockMode && command.separator == 0) answer.text += "RPRT 0\n";
  return answer;
}

}  // namespace velmaro
