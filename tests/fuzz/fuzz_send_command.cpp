// A radio that answers from the fuzz input, behind SendCommand, ConnectRadio,
// ReadStatus and the status polls.
//
// Input: text lines. The first line is the program, one step a character:
//   0-9  the model index from now on        p  a port given on the command line
//   C    ConnectRadio   S  ReadStatus   P  StatusPoll   M  MemoryPagePoll
//   U/D  TuneStep up/down   G/H  StepMegahertz up/down   V  SwitchVfo
//   E    EnterVfoFrequency for VFO A, typed with the keys of the + marks
//   the other letters of kCommands below: one SendCommand each
// Every further line is what the radio does with the next command that
// reaches it: the bytes of its answer (";" included, the line end not), sent
// at 4800 bit/s after the command, behind any of these marks:
//   @N   the answer starts N milliseconds late     !  the send fails
//   #    a read fails after the answer             +k the key k is pressed
//                                                     (k not the zero byte)
// Once the lines run out the radio is gone: sends and opens fail.
//
// Checked besides the sanitizers: the reply is always 38 characters with
// blanks past the reply length; a reply that ends at its ";" within the
// reply length, begins with the command's letters and holds no "E" or "?"
// ("ID" and three digits for the identification) resets the failure count
// and anything else adds one; the count stays within 0 and
// 1001; each transaction puts one command on the wire, two capital letters
// and its parameters, a frequency 11 digits (at most 11 characters when
// typed);
// ConnectRadio returns only with a radio identified; the status fields keep
// their shapes; the program ends only with the status of a declined retry or
// a clear fatal error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/link_notice.h"
#include "core/status_poll.h"
#include "fuzz/fuzz_check.h"
#include "models/models.h"
#include "page/vfo_ops.h"
#include "platform/files/posix_files.h"
#include "platform/process/process.h"
#include "radio/connect.h"
#include "radio/send_command.h"
#include "screen/edit_field.h"
#include "state/session.h"
#include "support/fakes.h"

namespace velmaro {
namespace {

using test::FakeClock;
using test::FakeKeyboard;

constexpr FuzzCheck Require{"send command"};

// Ends a run that has used up its share of transactions (a radio that never
// answers keeps the program retrying for ever, as it should).
struct BudgetSpent {};
constexpr int kTransactionBudget = 4000;

constexpr double kByteTime = 11.0 / 4800;

struct Command {
  char letter;
  std::string_view text;
  int replyLength;
};
// The command set with the reply lengths the callers pass, and two lengths
// outside 0 to 38.
constexpr Command kCommands[] = {
    {'a', "AI0", 0}, {'d', "ID", 6},   {'i', "IF", 38},           {'f', "FA", 14},
    {'b', "FB", 14}, {'l', "LK", 4},   {'s', "FA00014195000", 0}, {'n', "FN1", 0},
    {'r', "FR0", 0}, {'m', "MD3", 0},  {'x', "XT1", 0},           {'t', "TX", 0},
    {'u', "RU", 0},  {'o', "IF", 99},  {'z', "FA", -3},
};

// What the radio does with one command.
struct Answer {
  bool sendFails = false;
  bool readFails = false;
  double delay = 0;
  std::string keys;
  std::string bytes;
};

class ScriptedRadio {
 public:
  ScriptedRadio(std::vector<std::string_view> lines, FakeClock& clock, FakeKeyboard& keyboard)
      : lines_(std::move(lines)), clock_(clock), keyboard_(keyboard) {}

  bool Gone() const { return next_ >= lines_.size(); }

  // The next line of the script, keys pressed at the time the command came.
  Answer Take(double when) {
    Answer answer;
    std::string_view line = lines_[next_++];
    for (bool marks = true; marks && !line.empty();) {
      switch (line[0]) {
        case '!': answer.sendFails = true; line.remove_prefix(1); break;
        case '#': answer.readFails = true; line.remove_prefix(1); break;
        case '+':
          // The keyboard never delivers a zero character on its own.
          if (line.size() >= 2 && line[1] != '\0') answer.keys += line[1];
          line.remove_prefix(std::min<std::size_t>(2, line.size()));
          break;
        case '@': {
          line.remove_prefix(1);
          int milliseconds = 0;
          for (int digits = 0; digits < 5 && !line.empty() && line[0] >= '0' && line[0] <= '9'; ++digits) {
            milliseconds = milliseconds * 10 + (line[0] - '0');
            line.remove_prefix(1);
          }
          if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
          answer.delay = milliseconds / 1000.0;
          break;
        }
        default: marks = false; break;
      }
    }
    answer.bytes = std::string(line);
    for (char key : answer.keys) keyboard_.PressAt(when, std::string(1, key));
    return answer;
  }

  void CountTransaction() {
    if (++transactions_ > kTransactionBudget) throw BudgetSpent{};
    bytesRead = 0;
  }
  void CountOpen() {
    CountTransaction();
    ++opens;
  }

  // Bytes the program took since the last transaction began, and the opens.
  int bytesRead = 0;
  int opens = 0;
  // The frequencies sent now are typed by the user.
  bool typingFrequency = false;

  FakeClock& clock() { return clock_; }

 private:
  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
  FakeClock& clock_;
  FakeKeyboard& keyboard_;
  int transactions_ = 0;
};

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// A typed frequency keeps what is typed in its 11 characters, and ends at
// a typed ";".
void RequireCommandForm(const std::string& command, bool typed) {
  Require(command.size() >= 2 && IsCapital(command[0]) && IsCapital(command[1]),
          "a command is two capital letters and its parameters");
  if ((command.starts_with("FA") || command.starts_with("FB")) && command.size() > 2) {
    if (typed) {
      Require(command.size() <= 13, "a typed frequency goes to the radio in at most 11 characters");
    } else {
      Require(command.size() == 13 && command.find_first_not_of("0123456789", 2) == std::string::npos,
              "a frequency goes to the radio as 11 digits");
    }
  }
}

class ScriptedLink : public SerialLink {
 public:
  explicit ScriptedLink(ScriptedRadio& radio) : radio_(radio) {}

  bool Send(std::string_view bytes) override {
    Require(bytes.find(';') == bytes.size() - 1, "a transaction sends one command and its end mark");
    if (radio_.Gone()) return false;
    double at = std::max(radio_.clock().Now(), lineFree_);
    for (char c : bytes) {
      at += kByteTime;
      if (c != ';') {
        command_ += c;
        continue;
      }
      RequireCommandForm(command_, radio_.typingFrequency);
      command_.clear();
      if (radio_.Gone()) return false;
      Answer answer = radio_.Take(at);
      if (answer.sendFails) return false;
      double arrival = std::max(at + answer.delay, incoming_.empty() ? 0.0 : incoming_.back().first);
      for (char byte : answer.bytes) incoming_.push_back({arrival += kByteTime, byte});
      if (answer.readFails) failAt_ = std::min(failAt_, arrival + kByteTime);
    }
    lineFree_ = at;
    return true;
  }

  int ReadByte() override {
    const double now = radio_.clock().Now();
    if (!incoming_.empty() && incoming_.front().first <= now) {
      const char byte = incoming_.front().second;
      incoming_.pop_front();
      ++radio_.bytesRead;
      return static_cast<unsigned char>(byte);
    }
    return failAt_ <= now ? kLinkError : kNoByte;
  }

  bool DiscardInput() override {
    radio_.CountTransaction();
    const double now = radio_.clock().Now();
    while (!incoming_.empty() && incoming_.front().first <= now) incoming_.pop_front();
    return failAt_ > now;
  }

  double NextArrival() const override {
    return std::min(failAt_, incoming_.empty() ? kNever : incoming_.front().first);
  }

 private:
  ScriptedRadio& radio_;
  double lineFree_ = 0;
  double failAt_ = kNever;
  std::string command_;
  std::deque<std::pair<double, char>> incoming_;
};

class ScriptedOpener : public LinkOpener {
 public:
  explicit ScriptedOpener(ScriptedRadio& radio) : radio_(radio) {}
  std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) override {
    radio_.CountOpen();
    if (radio_.Gone()) {
      error = "cannot open " + device + ": No such device";
      return nullptr;
    }
    return std::make_unique<ScriptedLink>(radio_);
  }

 private:
  ScriptedRadio& radio_;
};

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

void RequireLinkState(const Session& session) {
  const int failures = session.link.failureCount;
  Require(failures >= 0 && failures <= 1001, "the failure count stays within 0 and 1001");
  Require(session.rig.port == "1" || session.rig.port == "2", "the port is 1 or 2");
}

void RequireStatusShapes(const RigState& rig) {
  Require(rig.statusText.empty() || rig.statusText.size() == 35, "the status text keeps 35 characters");
  Require(rig.vfoAText.size() <= 12 && rig.vfoBText.size() <= 12, "display texts are at most 12 characters");
  Require(!rig.status.frequency || (*rig.status.frequency >= 0 && *rig.status.frequency <= 99999999999),
          "a frequency read is one of 11 digits");
  const RadioModel& model = ModelFor(rig.modelIndex);
  Require(rig.modeName.empty() || ModeDigitOf(model, rig.modeName) != 0, "the mode name is one the radio's modes give");
}

// A reply of the radio's own form: the command's two letters, no error mark,
// ";" at its end; the identification exactly "ID", three digits and ";".
bool IsTheCommandsReply(std::string_view command, const std::string& got) {
  if (got.size() < 3 || got.back() != ';' || got.compare(0, 2, command.substr(0, 2)) != 0) return false;
  if (got.find_first_of("E?") != std::string::npos) return false;
  if (!command.starts_with("ID")) return true;
  return got.size() == 6 && std::all_of(got.begin() + 2, got.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

void RunCommand(Session& session, const Command& command, const ScriptedRadio& radio, const test::FakeTone& tone) {
  const int failuresBefore = session.link.failureCount;
  const bool openBefore = session.link.channel != nullptr;
  const int opensBefore = radio.opens;
  const std::size_t tonesBefore = tone.played.size();
  std::string reply = "left over from before";
  SendCommand(session, command.text, reply, command.replyLength);
  Require(reply.size() == static_cast<std::size_t>(kReplySize), "the reply is 38 characters");
  const int collected = std::clamp(command.replyLength, 0, kReplySize);
  Require(reply.find_first_not_of(' ', static_cast<std::size_t>(collected)) == std::string::npos,
          "the reply is blank past the reply length");

  // One whole transaction, without a recovery (which sounds a tone or opens
  // the port): good when the reply ended at its ";" and is the command's own,
  // else counted.
  if (openBefore && failuresBefore <= 1000 && radio.opens == opensBefore && tone.played.size() == tonesBefore) {
    const bool good = command.replyLength <= 0 ||
                      IsTheCommandsReply(command.text, reply.substr(0, static_cast<std::size_t>(radio.bytesRead)));
    Require(session.link.failureCount == (good ? 0 : failuresBefore + 1),
            "a whole reply without an error mark resets the count, anything else adds one");
  }
}

void RunStep(Session& session, char step, ScriptedRadio& radio, const test::FakeTone& tone) {
  RigState& rig = session.rig;
  if (step >= '0' && step <= '9') {
    rig.modelIndex = static_cast<std::int16_t>(step - '0');
    return;
  }
  switch (step) {
    case 'p': session.options.commandLine = "1"; return;
    case 'C':
      ConnectRadio(session);
      Require(rig.modelIndex != 0 && !rig.modelName.empty(), "ConnectRadio returns with a radio identified");
      return;
    case 'S': ReadStatus(session, rig.statusText); break;
    case 'P': StatusPoll(session); break;
    case 'M': MemoryPagePoll(session); break;
    case 'U': TuneStep(session, true); break;
    case 'D': TuneStep(session, false); break;
    case 'G': StepMegahertz(session, true); break;
    case 'H': StepMegahertz(session, false); break;
    case 'V': SwitchVfo(session); break;
    case 'E':
      radio.typingFrequency = true;
      EnterVfoFrequency(session, 'A', 6);
      radio.typingFrequency = false;
      break;
    default:
      for (const Command& command : kCommands) {
        if (command.letter == step) RunCommand(session, command, radio, tone);
      }
      return;
  }
  RequireStatusShapes(rig);
}

void Run(std::string_view input) {
  std::vector<std::string_view> lines = Lines(input);
  if (lines.empty()) return;
  const std::string_view program = lines.front();
  lines.erase(lines.begin());

  FakeClock clock;
  FakeKeyboard keyboard{clock};
  test::FakeTerminal terminal;
  test::FakeWaiter waiter{clock};
  test::FakeTone tone{clock};
  PosixFiles files;
  ScriptedRadio radio(std::move(lines), clock, keyboard);
  ScriptedOpener opener(radio);
  Ticker ticker{clock};
  Platform platform{terminal, keyboard, clock, waiter, tone, files, opener, ticker};
  SessionOptions options;
  options.com1Device = "fuzz:1";
  options.com2Device = "fuzz:2";
  Session session(platform, options);
  InstallLinkObserver(session);
  session.rig.port = "1";
  std::string error;
  session.link.channel = opener.Open(options.com1Device, error);

  try {
    for (char step : program) {
      RunStep(session, step, radio, tone);
      RequireLinkState(session);
    }
  } catch (const ProgramExit& exit) {
    Require(exit.status == 1, "a declined retry ends the program with status 1");
  } catch (const FatalError& fatal) {
    Require(!fatal.message.empty() && fatal.status != 0, "a fatal error says what failed");
  } catch (const test::ScriptEnded&) {
  } catch (const BudgetSpent&) {
  }
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
