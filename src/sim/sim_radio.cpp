/*
 * Plays a radio with a ";"-ended text command language: wire bytes are gathered into commands,
 * each is looked up by its two letters, checked against what the chosen model knows, and passed to
 * a handler that reads or changes the shared state_. Wire commands and front-panel commands both
 * run through Execute, so the same checks hold for both. Execute also compares the status reply
 * before and after each handler, and queues the new one in unsolicited_ while auto information is
 * on. An empty answer means a command was carried out silently; "?;" means it was refused.
 */
#include "sim/sim_radio.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/links/wire_trace.h"
#include "sim/sim_models.h"

namespace velmaro::sim {

namespace {

constexpr std::int64_t kMemoryBase = 100000;
constexpr std::int64_t kMemorySpacing = 10000;
// Counts the closing ";", so the text in front of it is 37 characters.
constexpr int kStatusBytes = 38;

using enum VfoSelect;

// FrontPanel compares whole answers with this text to detect a refusal. That works because every
// other answer begins with the letters of its command.
const std::string kRefused = "?;";

// True for empty text as well, so callers check the length first.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does not check for overflow or for characters other than digits. The longest text passed in is
// an eleven-digit frequency, at most 99999999999, which fits in 64 bits.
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

// Writes shape only on success, so a bad text leaves the caller's earlier shape in place. "normal"
// resets it to length 0, which StatusReply takes as the model's own length.
bool ParseStatusShape(std::string_view text, StatusShape& shape, std::string& error) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "normal") {
    shape = {};
    return true;
  }
  StatusShape parsed;
  std::string_view rest = lower;
  // The first comma or blank divides the length from the flag: "34,padded" gives "34" and
  // "padded". Without a separator the flag is empty; a second blank, as in "34, padded", stays in
  // the flag and makes the text bad.
  std::size_t cut = rest.find_first_of(", ");
  std::string_view number = rest.substr(0, cut);
  std::string_view flag = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  // The limit of three digits comes before the conversion to int, so a very long number is turned
  // down without being converted.
  bool good = !number.empty() && number.size() <= 3 && AllDigits(number) && (flag.empty() || flag == "padded");
  if (good) {
    parsed.length = static_cast<int>(ParseNumber(number));
    parsed.padded = flag == "padded";
    good = parsed.length >= kMinStatusLength && parsed.length <= kMaxStatusLength;
  }
  if (!good) {
    error = "bad status length \"" + std::string(text) + "\" (expected a length from " +
            std::to_string(kMinStatusLength) + " to " + std::to_string(kMaxStatusLength) +
            " bytes, optionally followed by \",padded\", or \"normal\")";
    return false;
  }
  shape = parsed;
  return true;
}

// Keeps an unfinished command in pending_ between calls, so "FA000" followed by "07100000;" comes
// out as one command. A lone ";" yields an empty command, which Execute refuses.
std::vector<std::string> CommandAssembler::Take(std::string_view bytes) {
  std::vector<std::string> commands;
  for (char c : bytes) {
    // Line ends are dropped even in the middle of a command, so text typed with a newline after
    // each ";" does not start the next command with a stray character.
    if (c == '\r' || c == '\n') continue;
    if (c != ';') {
      if (pending_.size() < kMaxCommand) {
        pending_ += c;
      } else {
        // The excess is discarded but remembered, which bounds the memory used by input that never
        // sends ";".
        overflowed_ = true;
      }
      continue;
    }
    // The dots mark a command that was cut short. They end up in its parameters, where the
    // handlers' checks refuse them, so a shortened command is not carried out as if it were whole.
    commands.push_back(pending_ + (overflowed_ ? "...;" : ";"));
    Clear();
  }
  return commands;
}

// The overflow mark must go together with the text, or the next command would be marked as cut
// too.
void CommandAssembler::Clear() {
  pending_.clear();
  overflowed_ = false;
}

// Which radios know a command.
enum class Needs {
  Any,
  Transmitter,
  Rit,
  Xit,
  Offset,
  FunctionVfo,
  ReceiveTransmitVfo,
  FilterCommand,
  PowerQuery,
  SMeterQuery,
  Modern,  // the TS-590SG's alone
};

// One row of the command table. The handler gets the name as well as the parameters because
// several commands share one handler, such as "FA" and "FB"; the parameters come without the
// closing ";".
struct SimRadio::Command {
  std::string_view name;
  Needs needs;
  std::string (SimRadio::*handler)(std::string_view name, std::string_view parameters);
};

// Matches the two letters exactly, so lower-case commands are not found. The table is static, so
// the returned pointer stays valid; null means that no simulated radio has the command.
const SimRadio::Command* SimRadio::FindCommand(std::string_view name) {
  static constexpr std::array<Command, 25> kCommands = {{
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
      {"RT", Needs::Rit, &SimRadio::Switch},
      {"XT", Needs::Xit, &SimRadio::Switch},
      {"RC", Needs::Offset, &SimRadio::ClearOffset},
      {"RU", Needs::Offset, &SimRadio::MoveOffset},
      {"RD", Needs::Offset, &SimRadio::MoveOffset},
      {"TX", Needs::Transmitter, &SimRadio::Transmit},
      {"RX", Needs::Transmitter, &SimRadio::Transmit},
      {"AI", Needs::Any, &SimRadio::AutoInfo},
      {"MC", Needs::Any, &SimRadio::MemoryChannel},
      {"FL", Needs::FilterCommand, &SimRadio::Filter},
      {"PS", Needs::PowerQuery, &SimRadio::Power},
      {"SM", Needs::SMeterQuery, &SimRadio::SMeter},
      {"DA", Needs::Modern, &SimRadio::DataMode},
      {"FV", Needs::Modern, &SimRadio::Firmware},
      {"RM", Needs::Modern, &SimRadio::Meter},
  }};
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Decides whether this model has a command that is in the table. For the TS-590SG only the list of
// names below counts and the needs column is ignored, so a new command for it must be added to
// both the table and that list.
bool SimRadio::Knows(const Command& command) const {
  if (modern_) {
    // The TS-590SG selects VFOs with FR/FT alone and has no memory channel
    // command of the older form.
    static constexpr std::array<std::string_view, 21> kModern = {"ID", "IF", "FA", "FB", "FR", "FT", "MD",
                                                                 "LK", "RT", "XT", "RC", "RU", "RD", "TX",
                                                                 "RX", "AI", "PS", "DA", "FV", "SM", "RM"};
    return std::find(kModern.begin(), kModern.end(), command.name) != kModern.end();
  }
  switch (command.needs) {
    case Needs::Any: return true;
    case Needs::Transmitter: return !traits_.receiverOnly;
    case Needs::Rit: return !traits_.receiverOnly && traits_.rit.present;
    case Needs::Xit: return !traits_.receiverOnly && traits_.xit.present;
    // One offset serves both RIT and XIT, so either control is enough for the commands that move
    // or clear it.
    case Needs::Offset: return !traits_.receiverOnly && (traits_.rit.present || traits_.xit.present);
    // Both VFO tests exclude only the opposite style, so a model whose record names neither style
    // exclusively accepts "FN" as well as "FR" and "FT".
    case Needs::FunctionVfo: return traits_.vfoSelect != kReceiveTransmit;
    case Needs::ReceiveTransmitVfo: return traits_.vfoSelect != kFunction;
    case Needs::FilterCommand: return traits_.queries.filter;
    case Needs::PowerQuery: return traits_.queries.power;
    case Needs::SMeterQuery: return traits_.queries.sMeter;
    case Needs::Modern: return false;
  }
  return false;
}

// The TS-590SG is recognised by 2037 but reports 23, so modern_ keeps it apart from a plain model
// 23. Other numbers are clamped to 0 to 999. The initializer of traits_ reads model_, so model_
// has to be declared before it in the class.
SimRadio::SimRadio(int model)
    : model_(model == kTs590sg ? kTs590sgId : std::clamp(model, 0, kMaxKenwoodModel)),
      traits_(KenwoodTraits(model == kTs590sg ? kTs590sg : model_)),
      modern_(model == kTs590sg) {
  state_.vfoA = traits_.start.vfoA;
  state_.vfoB = traits_.start.vfoB;
  state_.mode = traits_.start.mode;
}

// Memory contents are computed, not stored: channel 5 lies 100000 + 5 * 10000 = 150000 Hz above
// the model's starting VFO A frequency. Retuning VFO A does not move the channels.
std::int64_t SimRadio::MemoryFrequency(int channel) const {
  return traits_.start.vfoA + kMemoryBase + channel * kMemorySpacing;
}

// Joins the answers of all commands completed by these bytes, in order. Status replies queued by
// auto information are not included; they wait for TakeUnsolicited.
std::string SimRadio::Receive(std::string_view bytes) {
  std::string answer;
  for (const std::string& command : assembler_.Take(bytes)) answer += Answer(command);
  return answer;
}

std::string SimRadio::Answer(std::string_view command) { return Execute(command); }

// A refused command makes the result false but does not stop the ones after it. Empty pieces
// between semicolons are skipped, and a last command without ";" is still carried out.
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

// Empties the queue as it returns it, so each queued status is handed over once. Several may be
// joined in one text if several commands changed the status since the last call.
std::string SimRadio::TakeUnsolicited() { return std::exchange(unsolicited_, {}); }

// The qualified name reaches the free function; unqualified, the call would find this member and
// recurse without end.
std::string SimRadio::TraceText(std::string_view bytes) const { return velmaro::TraceText(bytes); }

std::string_view SimRadio::EndlessText() const {
  // A status reply that never gets its ";".
  return "IF00014195000     +00000000002000000 ";
}

// Stops at ";", so a command shorter than two letters gives a shorter name and "rt1;" gives "RT".
std::string SimRadio::CommandName(std::string_view command) const {
  std::string name;
  for (char c : command.substr(0, 2)) {
    if (c == ';') break;
    name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return name;
}

bool SimRadio::NormalName(std::string_view name, std::string& normal, std::string& error) const {
  std::string upper;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    upper += c;
  }
  // Both lengths are checked because the loop stops at the first character that is not a letter:
  // "RT1" collects "RT" but is still refused for its third character.
  if (upper.size() != 2 || name.size() != 2) {
    error = "bad command name \"" + std::string(name) + "\" (a Kenwood command is named by its two letters: RT, XT, LK)";
    return false;
  }
  normal = upper;
  return true;
}

std::string SimRadio::StatusReply() const {
  // Transmitting in split, the radio shows (and reports) the transmit VFO.
  int shown = state_.transmitting && state_.rxVfo != state_.txVfo ? state_.txVfo : state_.rxVfo;
  long long frequency = shown == 0 ? state_.vfoA : state_.vfoB;
  char function = static_cast<char>('0' + shown);
  // Memory mode overrides the VFO choice made above, for the frequency as well as for the function
  // digit, even while transmitting in split.
  if (state_.memoryMode) {
    frequency = MemoryFrequency(state_.memoryChannel);
    function = '2';
  }
  const StatusLayout& layout = traits_.status;
  const char bank = layout.bank == BankColumn::kBankDigit ? state_.memoryBank
                    : layout.bank == BankColumn::kBlank   ? ' '
                                                          : '0';
  char frequencyText[16];
  // The remainder holds the number to eleven digits, so the columns after it cannot shift.
  std::snprintf(frequencyText, sizeof frequencyText, "%011lld", frequency % 100000000000);
  char fields[24];
  // Fifteen characters in fixed columns: signed offset (5), RIT, XIT, bank, channel (2), transmit,
  // mode, function, a fixed "0" and split. The remainders on offset and channel keep their widths.
  std::snprintf(fields, sizeof fields, "%c%04d%c%c%c%02d%c%c%c0%c", state_.offset < 0 ? '-' : '+',
                std::abs(state_.offset) % 10000, state_.rit ? '1' : '0', state_.xit ? '1' : '0', bank,
                state_.memoryChannel % 100, state_.transmitting ? '1' : '0', static_cast<char>('0' + state_.mode),
                function, state_.rxVfo != state_.txVfo ? '1' : '0');
  std::string step(layout.step);
  // Brings the step column to exactly five characters whatever the model's record holds, so the
  // fields after it stay in place.
  step.resize(5, ' ');
  std::string reply = "IF" + std::string(frequencyText) + step + fields + std::string(layout.tail);
  // A layout shorter or longer than the 37 characters of the common one
  // keeps its characters and is blank-filled or cut to its length.
  const int length = shape_.length > 0 ? shape_.length : layout.length;
  // One character is left for the closing ";". A test length of 34 keeps 33 characters; if padded,
  // the next line adds four blanks, giving 37 and then ";" as the 38th byte.
  reply.resize(static_cast<std::size_t>(length - 1), ' ');
  if (shape_.length > 0 && shape_.padded && length < kStatusBytes) reply.resize(kStatusBytes - 1, ' ');
  return reply + ";";
}

// Takes a command with or without its ";", since the wire delivers it and FrontPanel strips it. An
// unknown command and one this model lacks are refused alike.
std::string SimRadio::Execute(std::string_view command) {
  if (!command.empty() && command.back() == ';') command.remove_suffix(1);
  if (command.size() < 2) return kRefused;
  const Command* known = FindCommand(command.substr(0, 2));
  if (known == nullptr || !Knows(*known)) return kRefused;

  // Must be taken before the handler runs, as the comparison below is what detects a change. Only
  // what the status shows counts: the lock, the filter or the VFO not on display can change
  // without a report, and so can columns cut off by a short test shape.
  std::string before = StatusReply();
  std::string reply = (this->*known->handler)(command.substr(0, 2), command.substr(2));
  // The handlers set only the two VFO numbers; split is derived here, so no handler has to keep it
  // in step.
  state_.split = state_.rxVfo != state_.txVfo;
  // Tested after the handler, so "AI0" silences reports at once. "AI1" itself queues nothing,
  // because the status has no column for it.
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
  // A reference, so the same lines read and set whichever VFO the second letter names.
  std::int64_t& vfo = name[1] == 'A' ? state_.vfoA : state_.vfoB;
  if (parameters.empty()) {
    char text[20];
    std::snprintf(text, sizeof text, "F%c%011lld;", name[1], static_cast<long long>(vfo));
    return text;
  }
  // Requires all eleven digits with leading zeros: "FA00007100000" sets 7.1 MHz, while "FA7100000"
  // is refused.
  if (parameters.size() != 11 || !AllDigits(parameters)) return kRefused;
  // The frequency lock holds the dial: a new frequency is refused.
  if (state_.locked) return kRefused;
  // What the radios do with a frequency outside their range is not on
  // record; the simulated radio refuses it and keeps the old one.
  const std::int64_t hertz = ParseNumber(parameters);
  if (!InRange(traits_, hertz)) return kRefused;
  vfo = hertz;
  return {};
}

// "FN0"/"FN1" select the VFO (split stays as it was), "FN2" memory mode
// where the radio has it.
std::string SimRadio::SelectFunctionVfo(std::string_view, std::string_view parameters) {
  if (parameters == "2" && traits_.memoryFunction) {
    state_.memoryMode = true;
    return {};
  }
  int vfo = SwitchDigit(parameters);
  if (vfo < 0) return kRefused;
  state_.memoryMode = false;
  // Must be read before rxVfo changes. Receiving on A and sending on B, "FN1" gives receive B and
  // send A, so split stays on with the VFOs exchanged.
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
  state_.memoryMode = false;
  // "FR" also falls through to the line below and so ends split. The order of a pair therefore
  // matters: "FR0;FT1;" ends in split, but "FT1;FR0;" ends with both on VFO A.
  if (receive) state_.rxVfo = vfo;
  state_.txVfo = vfo;
  return {};
}

std::string SimRadio::Mode(std::string_view, std::string_view parameters) {
  if (parameters.empty()) {
    return traits_.queries.mode ? std::string("MD") + static_cast<char>('0' + state_.mode) + ";" : kRefused;
  }
  // The length is tested first because the later tests read the first character. The digit must
  // also be a mode that the model's record accepts.
  if (parameters.size() != 1 || !AllDigits(parameters) || !TakesMode(traits_, parameters[0] - '0')) return kRefused;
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
  // The command table sends only these three names here, so the search finds its entry. A further
  // switch needs a row in both tables, because the result is used without a check.
  auto found = std::find_if(kSwitches.begin(), kSwitches.end(), [&](const SwitchField& s) { return s.name == name; });
  bool& on = state_.*(found->field);
  // RIT and XIT are switched only; the radios report them in the status.
  if (parameters.empty()) return name == "LK" || traits_.queries.offsetSwitch ? WithDigit(name, on) : kRefused;
  int digit = SwitchDigit(parameters);
  if (digit < 0) return kRefused;
  on = digit == 1;
  return {};
}

std::string SimRadio::Split(std::string_view name, std::string_view parameters) {
  if (parameters.empty()) return WithDigit(name, state_.rxVfo != state_.txVfo);
  int digit = SwitchDigit(parameters);
  if (digit < 0) return kRefused;
  // Split moves only the transmit VFO, so the receive frequency stays as it was. Setting it twice
  // has the same effect as once.
  state_.txVfo = digit == 1 ? 1 - state_.rxVfo : state_.rxVfo;
  return {};
}

std::string SimRadio::AutoInfo(std::string_view name, std::string_view parameters) {
  if (parameters.empty()) return traits_.queries.autoInfo ? WithDigit(name, state_.autoInfo) : kRefused;
  int digit = SwitchDigit(parameters);
  if (digit < 0) return kRefused;
  state_.autoInfo = digit == 1;
  return {};
}

std::string SimRadio::ClearOffset(std::string_view, std::string_view parameters) {
  if (!parameters.empty()) return kRefused;
  // Only the amount is cleared; the RIT and XIT switches stay as they are.
  state_.offset = 0;
  return {};
}

std::string SimRadio::MoveOffset(std::string_view name, std::string_view parameters) {
  // RIT and XIT share one offset; a radio with XIT alone has its limits.
  const OffsetControl& offset = traits_.rit.present ? traits_.rit : traits_.xit;
  int size = offset.step;
  // The TS-590SG moves the offset by the hertz given in five digits.
  if (modern_ && parameters.size() == 5 && AllDigits(parameters)) {
    // On the TS-590SG "RU00250" raises the offset by 250 Hz and "RD00250" lowers it by as much;
    // without digits the model's own step applies.
    size = static_cast<int>(ParseNumber(parameters));
  } else if (!parameters.empty()) {
    return kRefused;
  }
  int step = name[1] == 'U' ? size : -size;
  // A move past a limit stops at the limit and is not refused.
  state_.offset = std::clamp(state_.offset + step, offset.low, offset.high);
  return {};
}

std::string SimRadio::Transmit(std::string_view name, std::string_view parameters) {
  // The TS-590SG's "TX0" sends from the microphone, "TX1" data, "TX2" tunes.
  const bool modernTransmit =
      modern_ && name == "TX" && parameters.size() == 1 && parameters[0] >= '0' && parameters[0] <= '2';
  if (!parameters.empty() && !modernTransmit) return kRefused;
  // The first letter decides between "TX" and "RX". The digit after "TX" is accepted but not kept,
  // so all three forms lead to the same state.
  state_.transmitting = name[0] == 'T';
  return {};
}

std::string SimRadio::MemoryChannel(std::string_view, std::string_view parameters) {
  // A model that does not report its bank still accepts a bank digit but drops it, and answers
  // with a blank in that column.
  const bool reportsBank = traits_.memoryBank == BankColumn::kBankDigit;
  if (parameters.empty()) {
    if (!traits_.queries.memoryChannel) return kRefused;
    char text[8];
    std::snprintf(text, sizeof text, "MC%c%02d;", reportsBank ? state_.memoryBank : ' ', state_.memoryChannel);
    return text;
  }
  // "MCbcc": a bank column (a blank, or a digit) and two channel digits.
  bool bank = parameters.size() == 3 && (parameters[0] == ' ' || AllDigits(parameters.substr(0, 1)));
  if (!bank || !AllDigits(parameters.substr(1))) return kRefused;
  // A blank leaves the bank alone: after "MC105", "MC 07" selects channel 7 and keeps bank 1 on a
  // model that reports banks.
  if (reportsBank && parameters[0] != ' ') state_.memoryBank = parameters[0];
  // Selecting a channel does not enter memory mode; "FN2" does that. If the mode is already on,
  // the status shows the new channel's frequency at once.
  state_.memoryChannel = static_cast<int>(ParseNumber(parameters.substr(1)));
  return {};
}

std::string SimRadio::Filter(std::string_view, std::string_view parameters) {
  if (parameters.empty()) return "FL" + state_.filter + ";";
  if (parameters.size() != 6 || !AllDigits(parameters)) return kRefused;
  // Kept as text, so the leading zeros of both codes come back unchanged when read.
  state_.filter = std::string(parameters);
  return {};
}

std::string SimRadio::Power(std::string_view, std::string_view parameters) {
  if (parameters.empty()) return "PS1;";
  // The TS-590SG takes "PS1" (it is on already); switching it off is not
  // simulated.
  return modern_ && parameters == "1" ? std::string{} : kRefused;
}

std::string SimRadio::DataMode(std::string_view name, std::string_view parameters) {
  if (parameters.empty()) return WithDigit(name, dataMode_);
  int digit = SwitchDigit(parameters);
  if (digit < 0) return kRefused;
  dataMode_ = digit == 1;
  return {};
}

std::string SimRadio::Firmware(std::string_view, std::string_view parameters) {
  return parameters.empty() ? std::string("FV1.05;") : kRefused;
}

// "SM;" reads the meter, four digits; there is no set form. The TS-590SG
// names its (main) receiver: "SM0;", answered "SM0" and four digits.
std::string SimRadio::SMeter(std::string_view, std::string_view parameters) {
  // The parameter must match the model's form exactly: "SM;" is refused on the TS-590SG and "SM0;"
  // on the others.
  if (parameters != (modern_ ? "0" : "")) return kRefused;
  char reply[12];
  // Echoes the parameter into the reply, so a reading of 7 is "SM00007;" on the TS-590SG and
  // "SM0007;" elsewhere. The explicit length is needed because a string view need not end in a
  // null character.
  std::snprintf(reply, sizeof reply, "SM%.*s%04d;", static_cast<int>(parameters.size()), parameters.data(),
                state_.sMeter);
  return reply;
}

// The TS-590SG's transmit meters: "RM1;" to "RM3;" choose the meter that
// "RM;" reads (SWR, compression, ALC), answered "RM", the meter and four
// digits; on receive they read 0.
std::string SimRadio::Meter(std::string_view, std::string_view parameters) {
  if (parameters.empty()) {
    // Compression has no value in the state, so meter 2 reads 0 even while transmitting.
    const int reading = !state_.transmitting ? 0
                        : meterShown_ == 1   ? state_.swrMeter
                        : meterShown_ == 3   ? state_.alcMeter
                                             : 0;
    char reply[12];
    std::snprintf(reply, sizeof reply, "RM%d%04d;", meterShown_, reading);
    return reply;
  }
  if (parameters.size() != 1 || parameters[0] < '1' || parameters[0] > '3') return kRefused;
  // The choice lasts until the next one and is not answered itself. After "RM3;", with an ALC
  // reading of 12 while transmitting, "RM;" returns "RM30012;".
  meterShown_ = parameters[0] - '0';
  return {};
}

}  // namespace velmaro::sim
