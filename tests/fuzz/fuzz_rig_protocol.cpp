// The rig server's protocol core on fuzzed client lines: RigCommandReader
// splits them into commands, AnswerCommand answers each from a radio whose
// operations fail as the input says.
//
// Input: the first byte picks the model (its value modulo 10), the second
// which operations of the radio fail (bit n: every operation whose number
// modulo 8 is n, with one of Hamlib's errors); the rest is what one client
// sends, lines ended by "\n" (the line ends are not passed on, as the line
// server takes them off).
//
// Checked besides the sanitizers, for every command: its answer is one
// block that ends with a line end; a plain answer is one "RPRT" line or the
// values alone, one a line, as many as the same command answered in the
// extended form gives and as many for a command each time it succeeds (a
// client reads a fixed number of lines, so an answer of another length would
// shift every later reply); an extended answer names its command first and
// ends with the one "RPRT" line of the block, its lines joined by the
// separator asked for; an error answer is such a block; the connection
// closes only after "q".

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "radio/kenwood_radio.h"
#include "server/recordings.h"
#include "server/rig_protocol.h"

namespace velmaro {
namespace {

constexpr FuzzCheck Require{"rig protocol"};

constexpr int kErrors[] = {kRigTimedOut, kRigIoError, kRigRejected, kRigBusBusy, kRigInvalid, kRigProtocol};

// A radio that keeps what it is told and fails the operations the input
// picks. It is copied to answer one command in several forms from the same
// state.
class FuzzRadio : public RigAccess {
 public:
  explicit FuzzRadio(unsigned failures) : failures_(failures) {
    view_.frequencyA = 14195000;
    view_.frequencyB = 7050000;
    view_.modeDigit = 2;
  }

  int Read(RigView& view) override {
    if (int error = Next(); error != kRigOk) return error;
    view = view_;
    return kRigOk;
  }
  int SetFrequency(int vfo, std::int64_t hertz) override {
    Require(vfo == 0 || vfo == 1, "a frequency is set on VFO A or B");
    Require(hertz >= 0 && hertz <= 99'999'999'999, "a frequency set fits the radio's 11 digits");
    if (int error = Next(); error != kRigOk) return error;
    (vfo == 1 ? view_.frequencyB : view_.frequencyA) = hertz;
    return kRigOk;
  }
  int SetMode(int digit) override {
    Require(digit >= 1 && digit <= 9, "a mode set is a mode digit");
    if (int error = Next(); error != kRigOk) return error;
    view_.modeDigit = digit;
    return kRigOk;
  }
  int SelectVfo(int vfo) override {
    Require(vfo >= 0 && vfo <= 2, "a VFO selected is A, B or memory");
    if (int error = Next(); error != kRigOk) return error;
    view_.vfo = vfo;
    return kRigOk;
  }
  int SetTransmit(int keying) override {
    const bool on = keying != 0;
    if (int error = Next(); error != kRigOk) return error;
    view_.transmitting = on;
    return kRigOk;
  }
  int SetSplit(bool on) override {
    if (int error = Next(); error != kRigOk) return error;
    view_.split = on;
    return kRigOk;
  }
  int SetOffset(bool xit, bool on, int hertz) override {
    if (int error = Next(); error != kRigOk) return error;
    (xit ? view_.xit : view_.rit) = on;
    view_.offset = hertz;
    return kRigOk;
  }
  int ReadPassband(int& hertz) override {
    if (int error = Next(); error != kRigOk) return error;
    hertz = passband_;
    return kRigOk;
  }
  int SetPassband(int hertz) override {
    Require(hertz > 0, "a filter is set for a passband");
    if (int error = Next(); error != kRigOk) return error;
    passband_ = FilterPassband("FL" + std::string(FilterCodes(hertz)) + ";");
    return kRigOk;
  }
  int ReadLevel(std::string_view, int& value) override {
    if (int error = Next(); error != kRigOk) return error;
    value = static_cast<int>(operations_ % 31);
    return kRigOk;
  }
  int ReadLock(bool& on) override {
    if (int error = Next(); error != kRigOk) return error;
    on = locked_;
    return kRigOk;
  }
  int SetLock(bool on) override {
    if (int error = Next(); error != kRigOk) return error;
    locked_ = on;
    return kRigOk;
  }
  int SelectMemory(int channel) override {
    Require(channel >= 0 && channel <= 99, "a memory channel selected has two digits");
    if (int error = Next(); error != kRigOk) return error;
    view_.memoryChannel = channel;
    return kRigOk;
  }
  int SendRaw(const std::string& command, std::string& reply) override {
    Require(command.size() >= 2 && command.find(';') == std::string::npos, "a raw command is one command");
    for (char c : command) Require(c >= ' ' && c <= '~', "a raw command is printable");
    if (int error = Next(); error != kRigOk) return error;
    reply = command.size() == 2 ? command + "0;" : "";
    return kRigOk;
  }

 private:
  int Next() {
    const unsigned n = operations_++;
    if ((failures_ >> (n % 8) & 1U) == 0) return kRigOk;
    return kErrors[n % std::size(kErrors)];
  }

  RigView view_;
  int passband_ = 2700;
  bool locked_ = false;
  unsigned failures_;
  unsigned operations_ = 0;
};

struct Answered {
  RigAnswer answer;
  FuzzRadio radio;
  RigClientState client;
};

Answered AnswerIn(const RigCommand& command, char separator, const RigCaps& caps, const FuzzRadio& radio,
                  const RigClientState& client) {
  Answered result{{}, radio, client};
  RigCommand form = command;
  form.separator = separator;
  result.answer = AnswerCommand(form, caps, result.radio, result.client);
  return result;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// "RPRT n" with n 0 or a negative error number: the error number, else -1.
int ResultOf(std::string_view line) {
  if (!line.starts_with("RPRT ")) return -1;
  const std::string_view number = line.substr(5);
  if (number == "0") return 0;
  if (number.size() < 2 || number[0] != '-' || number.size() > 4) return -1;
  int value = 0;
  for (char c : number.substr(1)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value > 0 ? value : -1;
}

// The extended answer with "\n": its values, and its result.
struct Block {
  std::vector<std::string> values;
  int result = -1;
};

Block ReadExtended(const RigCommand& command, const std::string& text) {
  Require(!text.empty() && text.back() == '\n', "an answer ends with a line end");
  const std::vector<std::string> lines = Lines(text);
  Require(lines.size() >= 2, "an extended answer has its command's line and its result");
  Require(lines.front().starts_with(std::string(command.name) + ":"), "an extended answer names its command first");
  Block block;
  block.result = ResultOf(lines.back());
  Require(block.result >= 0, "an extended answer ends with its result");
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    Require(ResultOf(lines[i]) < 0 && !lines[i].starts_with("RPRT"), "an extended answer has one result line");
    const std::size_t colon = lines[i].find(": ");
    Require(colon != std::string::npos && colon > 0, "an extended value has its label");
    block.values.push_back(lines[i].substr(colon + 2));
  }
  Require(block.result == 0 || block.values.empty(), "a failed command reports no values");
  return block;
}

// The plain answer from the extended one: the values one a line, or the
// result line alone.
std::string PlainFrom(const RigCommand& command, const Block& block) {
  if (block.result != 0 || block.values.empty()) return "RPRT " + std::to_string(-block.result) + "\n";
  std::string text;
  for (const std::string& value : block.values) text += value + "\n";
  // rigctld ends the plain answer of the lock mode with a result line too.
  if (command.verb == RigVerb::kGetLockMode) text += "RPRT 0\n";
  return text;
}

// The extended answer with another separator: the same lines joined by it.
std::string JoinedBy(std::string text, char separator) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\n') text[i] = separator;
  }
  return text;
}

void CheckErrorAnswers(const RigCommand& command) {
  for (int error : kErrors) {
    RigCommand plain = command;
    plain.separator = 0;
    Require(ErrorAnswer(plain, error) == "RPRT -" + std::to_string(error) + "\n", "a plain error is its result line");
    RigCommand extended = command;
    extended.separator = '\n';
    const Block block = ReadExtended(extended, ErrorAnswer(extended, error));
    Require(block.result == error && block.values.empty(), "an extended error is its command's line and result");
  }
}

// The request in the form rigctld's fixed answers were recorded in.
std::string RecordedForm(const RigCommand& command, bool extended) {
  std::string form = extended ? "+\\" : "\\";
  form += command.name;
  for (const std::string& arg : command.args) form += " " + arg;
  return form;
}

// Answers in rigctld's own irregular forms: the lists and fixed texts it
// writes as they are (some without a line end), a level's value and the rig
// information without a label.
bool InRigctldsOwnForm(const RigCommand& command, int model) {
  const int recorded = model == 0 ? 1 : model;
  return RecordedAnswer(recorded, RecordedForm(command, false)) || command.verb == RigVerb::kGetLevel ||
         command.verb == RigVerb::kGetRigInfo;
}

void Run(std::string_view input) {
  const int model = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 10;
  const unsigned failures = input.size() < 2 ? 0 : static_cast<unsigned char>(input[1]);
  std::string_view text = input.size() < 2 ? std::string_view() : input.substr(2);
  const RigCaps& caps = RigCapsFor(model);

  RigCommandReader reader;
  FuzzRadio radio(failures);
  RigClientState client;
  // How many values each command gives when it succeeds.
  std::map<std::string, std::size_t, std::less<>> valueCounts;
  std::set<std::string> errorsChecked;
  for (const std::string& line : Lines(text)) {
    for (const RigCommand& command : reader.Take(line)) {
      Require(!command.name.empty(), "a command has its name");
      Require(command.separator == 0 || command.separator == '\n' || command.separator == ';' ||
                  command.separator == '|' || command.separator == ',',
              "the extended form is asked for with + ; | ,");
      if (errorsChecked.insert(std::string(command.name)).second) CheckErrorAnswers(command);

      Answered asked = AnswerIn(command, command.separator, caps, radio, client);
      const Answered plain = AnswerIn(command, 0, caps, radio, client);
      const Answered extended = AnswerIn(command, '\n', caps, radio, client);
      Require(asked.answer.close == (command.verb == RigVerb::kQuit), "only q closes the connection");
      Require(plain.answer.close == asked.answer.close && extended.answer.close == asked.answer.close,
              "every form closes alike");

      if (command.verb == RigVerb::kDumpState) {
        Require(plain.answer.text == caps.dumpState, "the plain dump_state is the model's text");
        Require(extended.answer.text == "dump_state:\n" + std::string(caps.dumpState) + "RPRT 0\n",
                "the extended dump_state is the model's text in a block");
      } else if (command.verb == RigVerb::kQuit) {
        Require(plain.answer.text == "RPRT 0\n" && asked.answer.text == "RPRT 0\n", "q is answered with its result");
      } else if (command.verb == RigVerb::kChkVfo) {
        // rigctld answers chk_vfo with its value alone, in both forms.
        Require(plain.answer.text == "0\n" && extended.answer.text == "ChkVFO: 0\n", "chk_vfo is its value");
      } else if (InRigctldsOwnForm(command, model)) {
        const int recorded = model == 0 ? 1 : model;
        if (const auto fixed = RecordedAnswer(recorded, RecordedForm(command, false))) {
          Require(plain.answer.text == *fixed, "a fixed answer is rigctld's recorded text");
          Require(extended.answer.text == RecordedAnswer(recorded, RecordedForm(command, true)).value_or(""),
                  "a fixed extended answer is rigctld's recorded text");
        }
      } else {
        const Block block = ReadExtended(command, extended.answer.text);
        Require(plain.answer.text == PlainFrom(command, block),
                "the plain answer is the extended one's values, one a line, or its result line");
        if (block.result == 0) {
          const auto [known, added] = valueCounts.try_emplace(std::string(command.name), block.values.size());
          Require(added || known->second == block.values.size(),
                  "a command that succeeds gives as many values each time");
        }
        if (command.separator != 0 && command.separator != '\n') {
          Require(asked.answer.text == JoinedBy(extended.answer.text, command.separator),
                  "an extended answer joins its lines by the separator asked for, in one line");
        }
      }
      if (command.verb != RigVerb::kDumpState && !InRigctldsOwnForm(command, model)) {
        Require(!asked.answer.text.empty() && asked.answer.text.back() == '\n', "an answer ends with a line end");
      }
      radio = asked.radio;
      client = asked.client;
      if (asked.answer.close) return;
    }
  }
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
