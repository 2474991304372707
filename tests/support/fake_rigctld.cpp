/*
 * Plays the server end of a rigctld connection in memory. Send gathers bytes into lines, records
 * them in the FakeRigctld shared with the test and passes them to Answer, which works on that
 * state at once and queues the reply bytes with their virtual arrival time. ReadByte hands out
 * bytes whose time has come, and NextArrival tells a waiter when the next is due. A test can
 * therefore see a setting in the state before its reply can be read.
 */
#include "support/fake_rigctld.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace velmaro::test {

namespace {

struct Known {
  char letter;
  const char* name;
  bool vfoArgument;  // takes the VFO first in the VFO-aware form
  int arguments;     // after the VFO
};

// Lower-case letters read and upper-case ones set; Settings and the status cache in Answer both
// rely on that. The long name appears in the reply's echo and in the keys of lacking and
// timingOut.
constexpr Known kKnown[] = {
    {'f', "get_freq", true, 0},      {'F', "set_freq", true, 1},      {'m', "get_mode", true, 0},
    {'M', "set_mode", true, 2},      {'v', "get_vfo", false, 0},      {'V', "set_vfo", false, 1},
    {'s', "get_split_vfo", true, 0}, {'S', "set_split_vfo", true, 2}, {'j', "get_rit", true, 0},
    {'J', "set_rit", true, 1},       {'z', "get_xit", true, 0},       {'Z', "set_xit", true, 1},
    {'u', "get_func", true, 1},      {'U', "set_func", true, 2},      {'t', "get_ptt", true, 0},
    {'T', "set_ptt", true, 1},       {'e', "get_mem", true, 0},       {'E', "set_mem", true, 1},
    {'l', "get_level", true, 1},
};

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::vector<std::string> FakeRigctld::Settings() const {
  std::vector<std::string> settings;
  for (const std::string& line : received) {
    // The "+" of the extended protocol is skipped for the test only; the line is returned as it
    // was received.
    const std::size_t at = line.starts_with("+") ? 1 : 0;
    if (line.size() > at && line[at] >= 'A' && line[at] <= 'Z') settings.push_back(line);
  }
  return settings;
}

std::string FakeRigctld::DummyDumpCaps() {
  return "Caps dump for model: 1\n"
         "Model name:\tDummy\n"
         "Mfg name:\tHamlib\n"
         "Rig type:\tOther \n"
         "Max RIT: -9.990kHz/+9.990kHz\n"
         "Max XIT: -9.990kHz/+9.990kHz\n"
         "Get functions: LOCK RIT XIT \n"
         "Set functions: LOCK RIT XIT \n"
         "Mode list: AM CW USB LSB RTTY FM WFM CWR RTTYR \n"
         "VFO list: VFOA VFOB MEM \n"
         "Memories:\n"
         "\t0..18:   \tMEM\n"
         "TX ranges #1 for Dummy#1:\n"
         "\t150000 Hz - 1500000000 Hz\n"
         "\t\tMode list: AM CW USB LSB RTTY FM WFM CWR RTTYR \n"
         "RX ranges #1 for Dummy#1:\n"
         "\t150000 Hz - 1500000000 Hz\n"
         "Can set Frequency:\tY\nCan get Frequency:\tY\nCan set Mode:\tY\nCan get Mode:\tY\n"
         "Can set VFO:\tY\nCan get VFO:\tY\nCan set PTT:\tY\nCan get PTT:\tY\n"
         "Can set Split VFO:\tY\nCan get Split VFO:\tY\nCan set RIT:\tY\nCan get RIT:\tY\n"
         "Can set XIT:\tY\nCan get XIT:\tY\nCan set Mem:\tY\nCan get Mem:\tY\nCan ctl Mem/VFO:\tY\n";
}

bool FakeRigctldLink::Send(std::string_view bytes) {
  if (server_.closed) return false;
  // Counts a Send once however many lines it completes: three requests in one Send add 1 here and
  // three entries to received.
  if (bytes.find('\n') != std::string_view::npos) ++server_.writes;
  for (char c : bytes) {
    if (c != '\n') {
      partial_ += c;
      continue;
    }
    // A moved-from string has no specified content, so partial_ is cleared before the next line is
    // gathered.
    const std::string line = std::move(partial_);
    partial_.clear();
    server_.received.push_back(line);
    // A silent server still records the line, but its state stays as it was, since Answer is what
    // carries commands out.
    if (!server_.silent) Answer(line);
  }
  return true;
}

int FakeRigctldLink::ReadByte() {
  if (server_.closed) return kLinkError;
  if (server_.streaming) return 'x';
  if (out_.empty() || out_.front().first > clock_.Now()) return kNoByte;
  const char c = out_.front().second;
  out_.pop_front();
  return static_cast<unsigned char>(c);
}

double FakeRigctldLink::NextArrival() const {
  // Endless input is due now, so a wait on this link does not move the clock.
  if (server_.streaming) return clock_.Now();
  return out_.empty() ? kNever : out_.front().first;
}

void FakeRigctldLink::Answer(const std::string& line) {
  FakeRigctld& s = server_;
  std::string text;
  double delay = s.answerSeconds;
  // Uses text and delay as they are at the call. The server works on one request at a time: with
  // 0.01 s each, three requests sent together at 1000 are answered at 1000.01, 1000.02 and
  // 1000.03.
  const auto deliver = [&] {
    const double at = std::max(clock_.Now(), freeAt_) + delay;
    freeAt_ = at;
    for (char c : text) out_.emplace_back(at, c);
  };
  std::string command = line;
  const bool extended = command.starts_with("+");
  if (extended) command.erase(0, 1);
  // This reply is the bare digit, with no echo and no RPRT line.
  if (command == "\\chk_vfo") {
    text = s.vfoMode ? "1\n" : "0\n";
    deliver();
    return;
  }
  if (command == "\\dump_caps" || command == "\\dump_state") {
    const bool caps = command == "\\dump_caps";
    const std::string name = caps ? "dump_caps" : "dump_state";
    if (s.lacking.contains(name)) {
      text = name + ":\nRPRT -11\n";
    } else {
      text = name + ": currVFO\n" + (caps ? s.dumpCaps : s.dumpState);
      // The default dumpState ends without a newline; RPRT must start a line of its own.
      if (text.back() != '\n') text += '\n';
      text += "RPRT 0\n";
    }
    deliver();
    return;
  }
  std::vector<std::string> words = Split(command);
  if (words.empty()) return;
  const Known* known = nullptr;
  for (const Known& k : kKnown) {
    if (words[0].size() == 1 && words[0][0] == k.letter) known = &k;
  }
  if (known == nullptr) {
    text = words[0] + ":\nRPRT -11\n";
    deliver();
    return;
  }
  words.erase(words.begin());
  std::string vfoArgument = "currVFO";
  // In VFO mode "F VFOB 7050000" leaves VFOB here and only the frequency in words, so the cases
  // below find their first value at index 0 in both modes.
  if (known->vfoArgument && s.vfoMode && !words.empty()) {
    vfoArgument = words.front();
    words.erase(words.begin());
  }
  std::string echo = std::string(known->name) + ":";
  if (known->vfoArgument || !words.empty()) echo += " " + vfoArgument;
  for (const std::string& word : words) echo += " " + word;
  std::string key = known->name;
  // Functions and levels are keyed with their name, as in "get_func LOCK", so a test can fail one
  // and leave the others working.
  if (known->letter == 'u' || known->letter == 'U' || known->letter == 'l') {
    key += " " + (words.empty() ? std::string() : words[0]);
  }
  const bool levelLacking = known->letter == 'l' && !s.levels.contains(words.empty() ? std::string() : words[0]);
  text = echo + "\n";
  // Taken before deliver moves freeAt_ on; it is the time an ordinary reply to this command
  // arrives.
  const double carriedOutAt = std::max(clock_.Now(), freeAt_) + delay;
  // Noted ahead of the failure checks, so a refused or timed-out "T" also changes what "t" answers
  // while the told state is kept.
  if (known->letter == 'T') {
    s.pttTold = !words.empty() && words[0] == "1";
    s.pttToldAt = carriedOutAt;
  }
  if (s.lacking.contains(key) || levelLacking) {
    text += "RPRT -11\n";
    deliver();
    return;
  }
  // The command is not carried out, and the server stays busy meanwhile: one sent at 1000 fails at
  // 1002, and the next is answered at 1002.01.
  if (s.timingOut.contains(key)) {
    text += "RPRT -5\n";
    delay = s.timeOutSeconds;
    deliver();
    return;
  }
  const std::string vfo = vfoArgument == "currVFO" ? s.vfo : vfoArgument;
  // Only the frequency is held per VFO; a name other than VFOB selects frequencyA.
  std::int64_t& frequency = vfo == "VFOB" ? s.frequencyB : s.frequencyA;
  const auto number = [&words](std::size_t i) -> std::int64_t { return i < words.size() ? std::stoll(words[i]) : 0; };
  const auto flag = [&words](std::size_t i) { return i < words.size() && words[i] == "1"; };
  const auto function = [&s](const std::string& name) -> bool* {
    if (name == "RIT") return &s.ritOn;
    if (name == "XIT") return &s.xitOn;
    if (name == "LOCK") return &s.lock;
    return nullptr;
  };
  const bool offsetSet = known->letter == 'J' || known->letter == 'Z';
  const bool takesReply = std::islower(static_cast<unsigned char>(known->letter)) || (offsetSet && s.offsetSetFromCache);
  // With offsetCacheSeconds at 0 each read refreshes the copy. At 0.5, a read at 1000 fixes the
  // offsets that reads before 1000.5 report, even if the radio's change.
  if (takesReply && clock_.Now() - s.cachedAt >= s.offsetCacheSeconds) {
    s.cachedAt = clock_.Now();
    s.cachedRit = s.rit;
    s.cachedXit = s.xit;
  }
  const bool cached = s.offsetCacheSeconds > 0;
  switch (known->letter) {
    case 'f': text += "Frequency: " + std::to_string(frequency) + "\n"; break;
    case 'F': frequency = number(0); break;
    case 'm': text += "Mode: " + s.mode + "\nPassband: 2400\n"; break;
    case 'M': s.mode = words.empty() ? s.mode : words[0]; break;
    case 'v': text += "VFO: " + s.vfo + "\n"; break;
    case 'V': s.vfo = words.empty() ? s.vfo : words[0]; break;
    case 's': text += "Split: " + std::string(s.split ? "1" : "0") + "\nTX VFO: " + s.transmitVfo + "\n"; break;
    case 'S':
      s.split = flag(0);
      if (words.size() > 1) s.transmitVfo = words[1];
      break;
    case 'j': text += "RIT: " + std::to_string(cached ? s.cachedRit : s.rit) + "\n"; break;
    // Moves by the difference from the cached offset: with 100 cached and the radio now at 150, "J
    // 200" gives 150 + 200 - 100 = 250. The cached value is not updated by the set.
    case 'J': s.rit = cached && s.offsetSetFromCache ? s.rit + number(0) - s.cachedRit : number(0); break;
    case 'z': text += "XIT: " + std::to_string(cached ? s.cachedXit : s.xit) + "\n"; break;
    case 'Z': s.xit = cached && s.offsetSetFromCache ? s.xit + number(0) - s.cachedXit : number(0); break;
    case 'u':
      if (bool* on = function(words.empty() ? "" : words[0])) text += std::string(*on ? "1" : "0") + "\n";
      break;
    case 'U':
      if (bool* on = function(words.empty() ? "" : words[0])) *on = flag(1);
      break;
    case 't': {
      // The comparison is strict, so a pttKeptSeconds of 0 reads the radio's own state.
      const bool kept = carriedOutAt - s.pttToldAt < s.pttKeptSeconds;
      text += "PTT: " + std::string((kept ? s.pttTold : s.ptt) ? "1" : "0") + "\n";
      break;
    }
    case 'l': text += s.levels.at(words[0]) + "\n"; break;
    case 'T':
      // The reply is still RPRT 0 while the radio keeps transmitting; each dropped "T 0" uses up
      // one count.
      if (!flag(0) && s.receivesDropped > 0) {
        --s.receivesDropped;
      } else {
        s.ptt = flag(0);
      }
      break;
    case 'e': text += "Memory#: " + std::to_string(s.memory) + "\n"; break;
    case 'E': s.memory = static_cast<int>(number(0)); break;
    default: break;
  }
  text += "RPRT 0\n";
  deliver();
}

}  // namespace velmaro::test
