/*
 * Speaks the text protocol of Hamlib's rigctld: it builds request lines, collects the answer bytes
 * and turns them into radio status and capabilities. Requests go out through Command in the
 * extended form, whose answers HamlibAnswerReader gathers line by line up to the "RPRT" result;
 * ApplyRead then copies the fields into a RadioStatus. Capabilities come from either of two dumps,
 * which both fill a HamlibCaps that RadioCapsOf turns into the program's own RadioCaps. The
 * vfoMode flag has to match the way the server runs, since it decides whether request lines carry
 * a VFO argument. Apart from the reader, nothing here keeps state between calls.
 */
#include "radio/hamlib_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "radio/freq_text.h"
#include "text/lines.h"

namespace velmaro {

namespace {

// The VFO argument of the VFO-aware form for "what is in use".
constexpr std::string_view kCurrentVfo = "currVFO";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Reads a whole number after an optional sign and cuts a decimal fraction off without rounding, so
// "7.9" gives 7. Empty text, other trailing characters and numbers beyond 64 bits give none.
std::optional<std::int64_t> Integer(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || text.empty()) return std::nullopt;
  // A frequency may come as "14195000.000000".
  if (end != text.data() + text.size()) {
    std::string_view rest(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (rest.front() != '.' || rest.find_first_not_of("0123456789", 1) != std::string_view::npos) return std::nullopt;
  }
  return value;
}

// Any number but 0 counts as on, which lets a PTT value of 2 or 3 read as transmitting. A missing
// or unreadable value stays unknown and does not turn into off.
std::optional<bool> Flag(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  const std::optional<std::int64_t> value = Integer(*text);
  if (!value) return std::nullopt;
  return *value != 0;
}

// The first line of an answer that holds its value bare (get_func).
std::optional<std::string> BareValue(const HamlibAnswer& answer) {
  if (answer.lines.empty()) return std::nullopt;
  return answer.lines.front();
}

// The leading "+" asks rigctld for its extended answer: an echo of the command, labelled values
// and a closing "RPRT" line, which the reader relies on. With letter F, VFOA and 14195000 the line
// is "+F VFOA 14195000", or "+F 14195000" when vfoMode is off.
std::string Command(std::string_view letter, std::string_view vfo, bool vfoMode, std::string_view rest = {}) {
  std::string line = "+";
  line += letter;
  if (vfoMode && !vfo.empty()) {
    line += ' ';
    line += vfo;
  }
  if (!rest.empty()) {
    line += ' ';
    line += rest;
  }
  line += '\n';
  return line;
}

struct HamlibMode {
  std::string_view name;
  ModeId id;
};

// Every mode Hamlib tells apart, each with an id of its own. Hamlib writes
// some modes by more than one name (4.5 lists PKTFM as FM-D and PKTAM as
// AM-D, and takes CW-R, RTTY-R, LSB-D and USB-D too): those names share the
// mode's id, and the radio's own name for it (its "Mode list:") is the one
// sent back.
constexpr HamlibMode kHamlibModes[] = {
    {"LSB", ModeId::kLsb},
    {"USB", ModeId::kUsb},
    {"CW", ModeId::kCw},
    {"FM", ModeId::kFm},
    {"AM", ModeId::kAm},
    {"RTTY", ModeId::kFsk},
    {"CWR", ModeId::kCwReverse},
    {"CW-R", ModeId::kCwReverse},
    {"RTTYR", ModeId::kFskReverse},
    {"RTTY-R", ModeId::kFskReverse},
    {"WFM", ModeId::kWideFm},
    {"PKTLSB", ModeId::kPacketLsb},
    {"LSB-D", ModeId::kPacketLsb},
    {"PKTUSB", ModeId::kPacketUsb},
    {"USB-D", ModeId::kPacketUsb},
    {"PKTFM", ModeId::kPacketFm},
    {"FM-D", ModeId::kPacketFm},
    {"PKTAM", ModeId::kPacketAm},
    {"AM-D", ModeId::kPacketAm},
    {"PKTFMN", ModeId::kPacketNarrowFm},
    {"AMS", ModeId::kSynchronousAm},
    {"SAM", ModeId::kSynchronousAmDouble},
    {"SAL", ModeId::kSynchronousAmLower},
    {"SAH", ModeId::kSynchronousAmUpper},
    {"DSB", ModeId::kDoubleSideband},
    {"FMN", ModeId::kNarrowFm},
    {"AMN", ModeId::kNarrowAm},
    {"C4FM", ModeId::kDigitalVoice},
    {"D-STAR", ModeId::kDstar},
    {"CWN", ModeId::kCwNarrow},
    {"ECSSUSB", ModeId::kEcssUsb},
    {"ECSSLSB", ModeId::kEcssLsb},
    {"FAX", ModeId::kFax},
    {"P25", ModeId::kP25},
    {"DPMR", ModeId::kDpmr},
    {"NXDN-VN", ModeId::kNxdnVn},
    {"NXDN-N", ModeId::kNxdnN},
    {"DCR", ModeId::kDcr},
    {"PSK", ModeId::kPsk},
    {"PSKR", ModeId::kPskReverse},
    {"SPEC", ModeId::kSpectrum},
    {"IQ", ModeId::kIq},
    {"ISBUSB", ModeId::kIsbUsb},
    {"ISBLSB", ModeId::kIsbLsb},
    {"USB-D1", ModeId::kUsbData1},
    {"USB-D2", ModeId::kUsbData2},
    {"USB-D3", ModeId::kUsbData3},
    {"LSB-D1", ModeId::kLsbData1},
    {"LSB-D2", ModeId::kLsbData2},
    {"LSB-D3", ModeId::kLsbData3},
};

struct VfoName {
  std::string_view name;
  Vfo vfo;
};

// Names are compared exactly, case included. Main and sub receivers fold onto A and B, so a name
// read from the radio may differ from the one HamlibVfoName sends back.
constexpr VfoName kVfoNames[] = {
    {"VFOA", Vfo::kA},  {"VFOB", Vfo::kB}, {"MEM", Vfo::kMemory}, {"Main", Vfo::kA}, {"Sub", Vfo::kB},
    {"MainA", Vfo::kA}, {"SubA", Vfo::kB}, {"A", Vfo::kA},        {"B", Vfo::kB},
};

// "-9.990kHz/+9.990kHz": the upper limit in hertz.
Hertz OffsetLimit(std::string_view text) {
  // The sample text is cut after the slash to "+9.990kHz", loses its sign, reads as 9.99 and
  // becomes 9990 with the unit. Without a slash the whole text is the limit, and without a known
  // unit it is in hertz.
  const std::size_t slash = text.find('/');
  std::string_view upper = Trim(slash == std::string_view::npos ? text : text.substr(slash + 1));
  if (!upper.empty() && upper.front() == '+') upper.remove_prefix(1);
  // strtod needs a terminated string, and end points into this copy, so the copy has to live until
  // the unit has been read.
  const std::string number(upper);
  char* end = nullptr;
  double value = std::strtod(number.c_str(), &end);
  const std::string_view unit = Trim(std::string_view(end));
  if (unit.starts_with("kHz")) value *= 1e3;
  if (unit.starts_with("MHz")) value *= 1e6;
  // Clamped before it is converted: "1e300kHz" or "nan" must not overflow.
  if (!(value > 0)) return 0;
  // The negated test above also catches NaN, for which every ordering comparison is false;
  // infinity ends here at the largest offset.
  if (value > static_cast<double>(kLargestOffset)) return kLargestOffset;
  return static_cast<Hertz>(std::llround(value));
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t begin = 0;
  while (begin < text.size()) {
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    std::size_t end = begin;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    if (end > begin) words.emplace_back(text.substr(begin, end - begin));
    begin = end;
  }
  return words;
}

// "Write delay: 0mS, timeout 1000mS, 3 retry": the time-out and the retries.
void DriverTiming(std::string_view line, HamlibCaps& caps) {
  // The sample line splits into words with their commas left on. "timeout" looks at the word after
  // it, "1000mS,", cut at the "m" to 1000 and stored as 1 second; "retry" looks at the word before
  // it, 3.
  const std::vector<std::string> words = Words(line);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "timeout") {
      const std::optional<std::int64_t> ms = Integer(std::string_view(words[i + 1]).substr(0, words[i + 1].find('m')));
      // A time-out of 0 or an unreadable one leaves the value in caps as it was. The upper bounds
      // here and on the retries keep the waiting time worked out in DriverAnswerSeconds within
      // reason.
      if (ms && *ms > 0) caps.timeoutSeconds = std::min(static_cast<double>(*ms) / 1000, kLongestDriverTimeout);
    }
    if (words[i + 1].starts_with("retr")) {
      const std::optional<std::int64_t> retries = Integer(words[i]);
      if (retries && *retries > 0) caps.retries = static_cast<int>(std::min<std::int64_t>(*retries, kMostDriverRetries));
    }
  }
}

bool Contains(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

void AddRange(std::vector<HertzRange>& ranges, const HertzRange& range) {
  // The numbered range lists of one dump may repeat the same band, so an equal pair is added once.
  // Ranges that merely overlap both stay.
  for (const HertzRange& known : ranges) {
    if (known.low == range.low && known.high == range.high) return;
  }
  ranges.push_back(range);
}

}  // namespace

std::optional<std::string> HamlibAnswer::Field(std::string_view key) const {
  for (const std::string& line : lines) {
    std::string_view text = line;
    // The key has to start the line and be followed at once by a colon, so "VFO" does not match a
    // "TX VFO:" line. The first matching line wins.
    if (text.size() > key.size() && text.starts_with(key) && text[key.size()] == ':') {
      return std::string(Trim(text.substr(key.size() + 1)));
    }
  }
  return std::nullopt;
}

// Takes one byte and returns true at the byte that completes an answer; the caller then fetches it
// with Take. False means either "more to come" or a failure, which failed_ tells apart.
bool HamlibAnswerReader::Feed(char byte) {
  // After a failure the reader no longer knows where an answer begins, so it ignores further bytes
  // until Reset.
  if (failed_) return false;
  if (byte != '\n') {
    // This bounds the memory used when the other end sends bytes without a line end.
    if (line_.size() >= kLongestLine) {
      failed_ = true;
      return false;
    }
    line_ += byte;
    return false;
  }
  std::string line = std::move(line_);
  // A moved-from string has no defined content, so it is emptied before the next line is gathered.
  line_.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // rigctld 4.5 ends the last line of some answers without its line end
  // ("\get_modes": "...Wide: 0.0 HzRPRT 0"): the result is split off it.
  if (const std::size_t at = line.rfind("RPRT "); lineStarted_ && at != std::string::npos && at > 0 &&
                                                 Integer(std::string_view(line).substr(at + 5))) {
    // The text before the result is kept as a line of its own and erased from line, which then
    // starts with "RPRT " and takes the normal path below. The split needs an echo already read
    // and a number after "RPRT ", so ordinary text that holds the word is left whole.
    if (answer_.lines.size() < kMostLines) answer_.lines.push_back(line.substr(0, at));
    line.erase(0, at);
  }
  if (line.starts_with("RPRT ")) {
    const std::optional<std::int64_t> code = Integer(std::string_view(line).substr(5));
    if (!code) {
      failed_ = true;
      return false;
    }
    answer_.code = static_cast<int>(*code);
    // The finished answer moves to done_ so that answer_ can start on the next one at once. Take
    // has to come before the next answer ends, which would overwrite done_.
    done_ = std::move(answer_);
    answer_ = HamlibAnswer{};
    lineStarted_ = false;
    return true;
  }
  if (!lineStarted_) {
    // The first line of an answer is the echo of the command, held apart from lines so that Field
    // cannot mistake it for a value. An answer that is a bare "RPRT" line never gets here and has
    // an empty echo.
    answer_.echo = line;
    lineStarted_ = true;
    return false;
  }
  // Too many lines are a failure and not a cut-off answer, so a caller does not take part of a
  // list for the whole.
  if (answer_.lines.size() >= kMostLines) {
    failed_ = true;
    return false;
  }
  answer_.lines.push_back(std::move(line));
  return false;
}

// Moves the answer out, so it can be fetched once for each true from Feed.
HamlibAnswer HamlibAnswerReader::Take() { return std::move(done_); }

// Drops a half-read line, a half-read answer and the failure mark alike, for a fresh start on the
// link.
void HamlibAnswerReader::Reset() { *this = HamlibAnswerReader{}; }

std::string ReadRequest(HamlibRead read, bool vfoMode) {
  switch (read) {
    case HamlibRead::kFrequencyA: return Command("f", "VFOA", vfoMode);
    case HamlibRead::kFrequencyB: return Command("f", "VFOB", vfoMode);
    case HamlibRead::kFrequency: return Command("f", kCurrentVfo, vfoMode);
    case HamlibRead::kMode: return Command("m", kCurrentVfo, vfoMode);
    // Asking which VFO is in use takes no VFO argument, so none is passed even in VFO mode.
    case HamlibRead::kVfo: return Command("v", {}, vfoMode);
    case HamlibRead::kSplit: return Command("s", kCurrentVfo, vfoMode);
    case HamlibRead::kRitOffset: return Command("j", kCurrentVfo, vfoMode);
    case HamlibRead::kXitOffset: return Command("z", kCurrentVfo, vfoMode);
    // The function name follows the VFO: in VFO mode this is "+u currVFO RIT", otherwise "+u RIT".
    case HamlibRead::kRitOn: return Command("u", kCurrentVfo, vfoMode, "RIT");
    case HamlibRead::kXitOn: return Command("u", kCurrentVfo, vfoMode, "XIT");
    case HamlibRead::kLock: return Command("u", kCurrentVfo, vfoMode, "LOCK");
    case HamlibRead::kTransmit: return Command("t", kCurrentVfo, vfoMode);
    case HamlibRead::kMemoryChannel: return Command("e", kCurrentVfo, vfoMode);
  }
  return {};
}

void ApplyRead(HamlibRead read, const HamlibAnswer& answer, RadioStatus& status) {
  // A refused read leaves the status as it was, so the last known values stay on show.
  if (answer.code != kHamlibOk) return;
  switch (read) {
    case HamlibRead::kFrequencyA:
      // A missing field keeps the old value, while a field that is there but does not read as a
      // number clears it to none.
      if (auto hertz = answer.Field("Frequency")) status.vfoA = Integer(*hertz);
      break;
    case HamlibRead::kFrequencyB:
      if (auto hertz = answer.Field("Frequency")) status.vfoB = Integer(*hertz);
      break;
    case HamlibRead::kFrequency:
      if (auto hertz = answer.Field("Frequency")) status.frequency = Integer(*hertz);
      break;
    case HamlibRead::kMode:
      if (auto mode = answer.Field("Mode")) status.mode = ModeOfHamlibName(*mode);
      if (auto hertz = answer.Field("Passband")) status.passband = Integer(*hertz);
      break;
    case HamlibRead::kVfo:
      if (auto vfo = answer.Field("VFO")) status.vfo = VfoOfHamlibName(*vfo);
      break;
    case HamlibRead::kSplit:
      // The flag is assigned even when the field is missing, so an answer without it makes the
      // split state unknown; the transmit VFO below keeps its old value in that case.
      status.split = Flag(answer.Field("Split"));
      if (auto vfo = answer.Field("TX VFO")) status.transmitVfo = VfoOfHamlibName(*vfo);
      break;
    case HamlibRead::kRitOffset:
      if (auto hertz = answer.Field("RIT")) status.ritOffset = Integer(*hertz);
      break;
    case HamlibRead::kXitOffset:
      if (auto hertz = answer.Field("XIT")) status.xitOffset = Integer(*hertz);
      break;
    case HamlibRead::kRitOn: status.rit = Flag(BareValue(answer)); break;
    case HamlibRead::kXitOn: status.xit = Flag(BareValue(answer)); break;
    case HamlibRead::kLock: status.lock = Flag(BareValue(answer)); break;
    case HamlibRead::kTransmit:
      status.transmitting = Flag(answer.Field("PTT"));
      // Hamlib's 1, 2 or 3: the input the radio reports keyed.
      if (auto ptt = answer.Field("PTT")) {
        // The range is checked before the cast, which would take any number. A value outside 0 to
        // 3 leaves keying alone although transmitting was set from it above.
        if (auto value = Integer(*ptt); value && *value >= 0 && *value <= 3) status.keying = static_cast<Keying>(*value);
      }
      break;
    case HamlibRead::kMemoryChannel:
      if (auto channel = answer.Field("Memory#")) {
        if (auto number = Integer(*channel)) status.memoryChannel = static_cast<int>(*number);
      }
      break;
  }
}

std::string_view HamlibVfoName(Vfo vfo) {
  switch (vfo) {
    case Vfo::kA: return "VFOA";
    case Vfo::kB: return "VFOB";
    case Vfo::kMemory: return "MEM";
  }
  // Reached only by a value outside the enumeration; VFOA stands in for it.
  return "VFOA";
}

std::optional<Vfo> VfoOfHamlibName(std::string_view name) {
  // An unlisted name gives none, so the callers in ApplyRead store "unknown" and do not guess a
  // VFO.
  name = Trim(name);
  for (const VfoName& known : kVfoNames) {
    if (known.name == name) return known.vfo;
  }
  return std::nullopt;
}

std::string SetFrequencyRequest(Vfo vfo, Hertz hertz, bool vfoMode) {
  // Memory mode has no tunable VFO name of its own here, so the frequency goes to the one in use.
  // When vfoMode is off the VFO drops out of the line altogether: B and 7050000 give "+F 7050000",
  // which tunes whatever VFO is selected, so the right one has to be selected first.
  return Command("F", vfo == Vfo::kMemory ? kCurrentVfo : HamlibVfoName(vfo), vfoMode, std::to_string(hertz));
}

std::string SelectVfoRequest(Vfo vfo, bool vfoMode) {
  // set_vfo names the VFO to use in either form.
  static_cast<void>(vfoMode);
  // The name travels as the last argument and the VFO mode is passed as off; given as the VFO
  // argument, it would vanish whenever vfoMode is off.
  return Command("V", {}, false, HamlibVfoName(vfo));
}

std::string SetModeRequest(std::string_view hamlibMode, bool vfoMode, Hertz passband) {
  // Every negative passband is sent as -1, which Hamlib reads as "leave the passband as it is"; 0
  // asks for the mode's normal one.
  return Command("M", kCurrentVfo, vfoMode, std::string(hamlibMode) + " " + std::to_string(passband < 0 ? -1 : passband));
}

std::string SetSplitRequest(bool on, Vfo receiveVfo, bool vfoMode) {
  // Transmit goes to the VFO that is not receiving, and memory counts like A. With A receiving, on
  // gives "1 VFOB"; off gives "0 VFOA", which puts transmit back on the receiving VFO.
  const Vfo transmit = receiveVfo == Vfo::kB ? Vfo::kA : Vfo::kB;
  return Command("S", kCurrentVfo, vfoMode,
                 std::string(on ? "1 " : "0 ") + std::string(HamlibVfoName(on ? transmit : receiveVfo)));
}

std::string SetFunctionRequest(std::string_view function, bool on, bool vfoMode) {
  return Command("U", kCurrentVfo, vfoMode, std::string(function) + (on ? " 1" : " 0"));
}

std::string SetOffsetRequest(bool xit, Hertz hertz, bool vfoMode) {
  // The offset is signed and goes out in hertz: -250 for RIT gives "+J currVFO -250" in VFO mode.
  return Command(xit ? "Z" : "J", kCurrentVfo, vfoMode, std::to_string(hertz));
}

std::string SetTransmitRequest(bool on, bool vfoMode) { return Command("T", kCurrentVfo, vfoMode, on ? "1" : "0"); }

std::string KeyRequest(Keying keying, bool vfoMode) {
  // The number of the enumerator is what goes on the wire, and ApplyRead casts the same numbers
  // back, so the values of Keying have to stay equal to Hamlib's PTT values.
  return Command("T", kCurrentVfo, vfoMode, std::to_string(static_cast<int>(keying)));
}

std::string PassThroughRequest(const RigctldRequest& request, bool vfoMode) {
  // The backslash introduces a command by its long name, as in "+\get_level currVFO STRENGTH". The
  // VFO is added just for commands that take one, and a request that names none gets the VFO in
  // use.
  std::string line = "+\\" + request.name;
  if (request.takesVfo && vfoMode) line += " " + (request.vfo.empty() ? std::string(kCurrentVfo) : request.vfo);
  for (const std::string& arg : request.args) line += " " + arg;
  // A line break inside a name or an argument would end this command and start another, and the
  // answers would no longer pair up with the requests. The empty result means that there is
  // nothing to send.
  if (line.find_first_of("\r\n") != std::string::npos) return "";
  return line + "\n";
}

std::string SetMemoryChannelRequest(int channel, bool vfoMode) {
  return Command("E", kCurrentVfo, vfoMode, std::to_string(channel));
}

std::string TransmitOffBytes(bool vfoMode) {
  // There is no "+" here, unlike in the other requests, so the server answers in its short form
  // without an echo.
  return vfoMode ? std::string("T ") + std::string(kCurrentVfo) + " 0\n" : std::string("T 0\n");
}

ModeId ModeOfHamlibName(std::string_view name) {
  name = Trim(name);
  for (const HamlibMode& mode : kHamlibModes) {
    if (mode.name == name) return mode.id;
  }
  // kNone means that no mode was named at all, kOther a mode the table does not know. RadioCapsOf
  // depends on the difference: it drops the first and keeps one entry for the second.
  return name.empty() || name == "None" ? ModeId::kNone : ModeId::kOther;
}

std::string_view HamlibNameOfMode(const RadioCaps& caps, ModeId mode) {
  // Searching the radio's own list gives the spelling its driver uses: one that lists "CW-R" gets
  // "CW-R" back, not "CWR". A mode the radio lacks gives an empty name, which is not fit for
  // SetModeRequest.
  for (const ModeInfo& info : caps.modes) {
    if (info.id == mode) return info.name;
  }
  return {};
}

HamlibCaps ParseDumpCaps(std::string_view text) {
  HamlibCaps caps;
  // The section being read: ranges points at the list that indented lines add to, or is null
  // outside a ranges section. It points into caps, so caps must not be replaced during the loop.
  std::vector<HertzRange>* ranges = nullptr;
  bool inMemories = false;
  for (const std::string_view line : SplitLinesDroppingCr(text)) {
    const bool indented = !line.empty() && line.front() == '\t';
    if (!indented) {
      // A line without a leading tab, even a blank one, closes the open section; the key tests
      // below may then open the next.
      ranges = nullptr;
      inMemories = false;
    }
    if (indented) {
      // "\t1810000 Hz - 1850000 Hz" under a ranges line; deeper lines are
      // the range's VFOs and modes.
      if (ranges != nullptr && line.size() > 1 && line[1] != '\t') {
        const std::vector<std::string> words = Words(line);
        // The sample line gives the words 1810000, Hz, -, 1850000 and Hz, so the limits are words
        // 0 and 3. Pairs in the wrong order or with an upper limit of 0 are left out.
        if (words.size() >= 5 && words[1] == "Hz" && words[2] == "-") {
          const std::optional<std::int64_t> low = Integer(words[0]), high = Integer(words[3]);
          if (low && high && *high >= *low && *high > 0) AddRange(*ranges, {*low, *high});
        }
      }
      // A row such as "0..99: MEM" shows that ordinary memory channels exist; rows for other kinds
      // of channel do not count.
      if (inMemories && line.find("..") != std::string_view::npos && line.find("MEM") != std::string_view::npos) {
        caps.hasMemories = true;
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    // Just a plain "Y" counts as yes; other marks, such as "N" or "E", leave a capability off.
    const bool yes = value == "Y";
    if (key == "Model name") {
      caps.modelName = value;
    } else if (key == "Mfg name") {
      caps.maker = value;
    } else if (key == "Mode list") {
      caps.modes = Words(value);
    } else if (key == "VFO list") {
      caps.memoryInVfoList = Contains(Words(value), "MEM");
    } else if (key.starts_with("RX ranges #") && key.find("status") == std::string_view::npos) {
      // The numbered lists are all gathered into one vector. The "status" lines share the prefix
      // but hold a check result and no ranges, so they must not open a section.
      ranges = &caps.receive;
    } else if (key.starts_with("TX ranges #") && key.find("status") == std::string_view::npos) {
      ranges = &caps.transmit;
    } else if (key == "Memories") {
      inMemories = true;
    } else if (key == "Write delay") {
      DriverTiming(value, caps);
    } else if (key == "Max RIT") {
      caps.maxRit = OffsetLimit(value);
    } else if (key == "Max XIT") {
      caps.maxXit = OffsetLimit(value);
    } else if (key == "Get functions") {
      caps.getFunctions = Words(value);
    } else if (key == "Set functions") {
      caps.setFunctions = Words(value);
    } else if (key == "Can get VFO") {
      caps.getVfo = yes;
    } else if (key == "Can set VFO") {
      caps.setVfo = yes;
    } else if (key == "Can get PTT") {
      caps.getPtt = yes;
    } else if (key == "Can set PTT") {
      caps.setPtt = yes;
    } else if (key == "Can get Split VFO") {
      caps.getSplit = yes;
    } else if (key == "Can set Split VFO") {
      caps.setSplit = yes;
    } else if (key == "Can get RIT") {
      caps.getRit = yes;
    } else if (key == "Can set RIT") {
      caps.setRit = yes;
    } else if (key == "Can get XIT") {
      caps.getXit = yes;
    } else if (key == "Can set XIT") {
      caps.setXit = yes;
    } else if (key == "Can set Mem") {
      caps.setMemory = yes;
    } else if (key == "Can get Mem") {
      caps.getMemory = yes;
    } else if (key == "Can ctl Mem/VFO") {
      caps.memoryVfo = yes;
    } else if (key == "Get level") {
      caps.getLevels = ParseLevelList(value);
    } else if (key == "Set level") {
      caps.setLevels = ParseLevelList(value);
    } else if (key == "Get parameters") {
      caps.getParameters = ParseLevelList(value);
    } else if (key == "Set parameters") {
      caps.setParameters = ParseLevelList(value);
    } else if (key == "Can get Power Stat") {
      caps.getPower = yes;
    } else if (key == "Can set Power Stat") {
      caps.setPower = yes;
    } else if (key == "Can send Morse") {
      caps.morse = yes;
    } else if (key == "Can send Voice") {
      caps.voice = yes;
    }
  }
  return caps;
}

std::vector<LevelCaps> ParseLevelList(std::string_view text) {
  std::vector<LevelCaps> levels;
  for (const std::string& word : Words(text)) {
    LevelCaps level;
    const std::size_t open = word.find('(');
    // Without a parenthesis open is npos and the whole word becomes the name, so a level listed
    // without a range is still kept.
    level.name = word.substr(0, open);
    if (level.name.empty()) continue;
    if (open != std::string::npos) {
      // "(low..high/step)"; a range Hamlib leaves at zeros gives none.
      const std::string range = word.substr(open + 1);
      // For "STRENGTH(-54..60/1)" the range text is "-54..60/1)", which gives low -54, high 60 and
      // step 1. The slash is searched from the dots on, so that the length taken for high cannot
      // come out negative.
      const std::size_t dots = range.find(".."), slash = range.find('/', dots == std::string::npos ? 0 : dots);
      if (dots != std::string::npos && slash != std::string::npos) {
        level.low = std::strtod(range.substr(0, dots).c_str(), nullptr);
        level.high = std::strtod(range.substr(dots + 2, slash - dots - 2).c_str(), nullptr);
        // strtod stops at the closing parenthesis, so it need not be cut off first.
        level.step = std::strtod(range.substr(slash + 1).c_str(), nullptr);
      }
    }
    levels.push_back(std::move(level));
  }
  return levels;
}

// Builds the same structure from the shorter state dump, which has few labels: most values are
// known by their line alone, so at has to move past each list exactly. What this dump does not
// tell keeps its default.
HamlibCaps ParseDumpStateCaps(std::string_view text) {
  // Hamlib's mode bits and function bits, in the order of their numbers.
  static constexpr std::string_view kModeBits[] = {"AM",  "CW",    "USB", "LSB",    "RTTY",   "FM",   "WFM",
                                                   "CWR", "RTTYR", "AMS", "PKTLSB", "PKTUSB", "PKTFM"};
  static constexpr std::string_view kFunctionBits[] = {
      "FAGC", "NB",  "COMP", "VOX", "TONE",    "TSQL",  "SBKIN",  "FBKIN",  "ANF",   "NR",  "AIP",
      "APF",  "MON", "MN",   "RF",  "ARO",     "LOCK",  "MUTE",   "VSC",    "REV",   "SQL", "ABM",
      "BC",   "MBC", "RIT",  "AFC", "SATMODE", "SCOPE", "RESUME", "TBURST", "TUNER", "XIT"};
  HamlibCaps caps;
  std::vector<std::string> lines;
  for (const std::string_view line : SplitLines(text)) lines.emplace_back(Trim(line));
  // The model number is on the second line and the ranges begin on the fourth; a shorter text
  // gives empty capabilities.
  if (lines.size() < 4) return caps;
  caps.modelName = "Hamlib model " + lines[1];
  std::uint64_t modes = 0;
  std::size_t at = 3;
  // Receive ranges, then transmit ranges, each list ended by a line of zeros.
  for (std::vector<HertzRange>* ranges : {&caps.receive, &caps.transmit}) {
    for (; at < lines.size(); ++at) {
      const std::vector<std::string> words = Words(lines[at]);
      // The closing line is stepped over before the loop ends, so that the transmit list starts on
      // its own first row.
      if (words.size() < 3 || words[0] == "0") {
        ++at;
        break;
      }
      const std::optional<std::int64_t> low = Integer(words[0]), high = Integer(words[1]);
      if (low && high && *high >= *low) AddRange(*ranges, {*low, *high});
      // The third word of a row is a hexadecimal mask of modes. The masks of all receive and
      // transmit rows are joined, because caps has one mode list for the whole radio.
      modes |= std::strtoull(words[2].c_str(), nullptr, 16);
    }
  }
  // Tuning steps and filters, each list ended by "0 0".
  for (int list = 0; list < 2; ++list) {
    while (at < lines.size() && lines[at] != "0 0") ++at;
    // Steps over the "0 0" itself. When the end line is missing, at runs past the text, and the
    // two readers below answer 0 or an empty list for such an index.
    ++at;
  }
  const auto number = [&lines](std::size_t index) -> std::int64_t {
    if (index >= lines.size()) return 0;
    return Integer(lines[index]).value_or(0);
  };
  // A negative limit counts as 0 and a huge one is held to the largest offset.
  caps.maxRit = std::clamp<std::int64_t>(number(at), 0, kLargestOffset);
  caps.maxXit = std::clamp<std::int64_t>(number(at + 1), 0, kLargestOffset);
  // max IF shift, announces, preamps, attenuators, then the function masks.
  const auto functions = [&lines](std::size_t index) {
    std::vector<std::string> names;
    if (index >= lines.size()) return names;
    const std::uint64_t mask = std::strtoull(lines[index].c_str(), nullptr, 16);
    for (std::size_t bit = 0; bit < std::size(kFunctionBits); ++bit) {
      // Bit n stands for the nth name counted from 0: a mask of 0x10002 has bits 1 and 16 set and
      // gives NB and LOCK. Bits beyond the table are ignored.
      if ((mask >> bit) & 1) names.emplace_back(kFunctionBits[bit]);
    }
    return names;
  };
  // Counted from the RIT limit at at, XIT is 1, IF shift 2, announces 3, preamps 4 and attenuators
  // 5, which puts the get mask at 6 and the set mask at 7.
  caps.getFunctions = functions(at + 6);
  caps.setFunctions = functions(at + 7);
  for (std::size_t bit = 0; bit < std::size(kModeBits); ++bit) {
    // A joined mask of 0x2f, for example, gives AM, CW, USB, LSB and FM, in the order of the
    // table.
    if ((modes >> bit) & 1) caps.modes.emplace_back(kModeBits[bit]);
  }
  // No line read here says whether offsets can be read or set, so a limit above 0 is taken as a
  // yes to both. Split is likewise inferred from a transmit range.
  caps.getRit = caps.setRit = caps.maxRit > 0;
  caps.getXit = caps.setXit = caps.maxXit > 0;
  caps.getSplit = caps.setSplit = !caps.transmit.empty();
  for (const std::string& line : lines) {
    if (line == "has_get_vfo=1") caps.getVfo = true;
    if (line == "has_set_vfo=1") caps.setVfo = true;
    // A PTT type of 0 means that the radio has no PTT control. A missing line leaves both flags
    // off as well, and RadioCapsOf then treats the radio as a receiver.
    if (line.starts_with("ptt_type=") && line != "ptt_type=0x0" && line != "ptt_type=0") {
      caps.getPtt = caps.setPtt = true;
    }
  }
  return caps;
}

double DriverAnswerSeconds(const HamlibCaps& caps) {
  if (caps.timeoutSeconds <= 0) return 0;
  // The first try counts along with the retries: 1 second and 3 retries make 4 seconds. A result
  // of 0 means that the time-out is not known.
  return caps.timeoutSeconds * (caps.retries + 1);
}

RadioCaps RadioCapsOf(const HamlibCaps& hamlib, Hertz ritStep) {
  RadioCaps caps;
  caps.name = hamlib.modelName.empty() ? "Hamlib radio" : hamlib.modelName;
  caps.receive = hamlib.receive;
  // Without a way to key the radio its transmit ranges are of no use. Emptying them sets
  // receiverOnly, which in turn switches off split, XIT, PTT, Morse and voice below, so this has
  // to come first.
  caps.transmit = hamlib.setPtt ? hamlib.transmit : std::vector<HertzRange>{};
  caps.receiverOnly = caps.transmit.empty();
  // One entry an id: a second name of the same mode, or a second mode
  // without an id of its own (kOther), would send the first one's name.
  for (const std::string& name : hamlib.modes) {
    const ModeId id = ModeOfHamlibName(name);
    const auto same = [id](const ModeInfo& info) { return info.id == id; };
    if (id != ModeId::kNone && std::none_of(caps.modes.begin(), caps.modes.end(), same)) {
      caps.modes.push_back({id, name});
    }
  }
  // Orders the modes by their ids and not as the driver lists them. The list is copied to modeList
  // after this, so both share the order.
  std::stable_sort(caps.modes.begin(), caps.modes.end(),
                   [](const ModeInfo& a, const ModeInfo& b) { return a.id < b.id; });
  caps.modeList = caps.modes;
  const auto both = [](const std::vector<std::string>& get, const std::vector<std::string>& set,
                       std::string_view function) { return Contains(get, function) && Contains(set, function); };
  RadioFeatures& has = caps.has;
  has.vfoRead = hamlib.getVfo;
  has.vfoSelect = hamlib.setVfo;
  // Memory mode takes three signs together: a command to set the channel, real memory rows in the
  // dump and MEM among the VFOs to switch to. Choosing a channel number, has.memoryChannel below,
  // needs the first alone.
  has.memory = hamlib.setMemory && hamlib.hasMemories && hamlib.memoryInVfoList;
  has.split = hamlib.setSplit && !caps.receiverOnly;
  // RIT and XIT switch on and off where the radio has them as functions;
  // elsewhere (Hamlib's Kenwood drivers) only their offset is read and set.
  has.rit = both(hamlib.getFunctions, hamlib.setFunctions, "RIT");
  has.xit = !caps.receiverOnly && both(hamlib.getFunctions, hamlib.setFunctions, "XIT");
  // Stepping an offset starts from the value read back, so both directions are needed.
  has.offsetStep = hamlib.setRit && hamlib.getRit;
  has.lock = both(hamlib.getFunctions, hamlib.setFunctions, "LOCK");
  has.ptt = hamlib.setPtt && !caps.receiverOnly;
  // The commands of rigctld's protocol go to it as they are; what the
  // radio has of them is what its rigctld lists.
  has.passThrough = true;
  has.passband = true;
  has.dataKeying = has.ptt;
  has.powerStatus = hamlib.getPower || hamlib.setPower;
  has.morse = hamlib.morse && !caps.receiverOnly;
  has.voiceMemory = hamlib.voice && !caps.receiverOnly;
  has.clock = true;
  has.memoryChannel = hamlib.setMemory;
  // Joins the readable and the settable list into one entry a name: readable ones first in their
  // order, then those that can only be set.
  const auto merge = [](const std::vector<LevelCaps>& get, const std::vector<LevelCaps>& set) {
    std::vector<LevelCaps> all;
    for (LevelCaps level : get) {
      level.read = true;
      all.push_back(std::move(level));
    }
    for (const LevelCaps& level : set) {
      auto known = std::find_if(all.begin(), all.end(), [&](const LevelCaps& entry) { return entry.name == level.name; });
      if (known == all.end()) {
        all.push_back(level);
        // push_back may move the vector's storage, so the iterator is taken anew before it is
        // used.
        known = all.end() - 1;
        known->read = false;
      }
      known->set = true;
      // An upper limit not above the lower one means that no range was given on the reading side,
      // so the range from the set list fills in. A range already there is kept.
      if (known->high <= known->low) {
        known->low = level.low;
        known->high = level.high;
        known->step = level.step;
      }
    }
    return all;
  };
  caps.levels = merge(hamlib.getLevels, hamlib.setLevels);
  caps.parameters = merge(hamlib.getParameters, hamlib.setParameters);
  for (const std::string& name : hamlib.getFunctions) caps.functions.push_back({.name = name, .read = true, .set = false});
  for (const std::string& name : hamlib.setFunctions) {
    // Functions are joined by name as the levels are, but have no range to carry over.
    auto known = std::find_if(caps.functions.begin(), caps.functions.end(),
                              [&](const FunctionCaps& entry) { return entry.name == name; });
    if (known == caps.functions.end()) {
      caps.functions.push_back({.name = name, .read = false, .set = true});
    } else {
      known->set = true;
    }
  }
  // Negative limits become 0 here, so low never exceeds high; a radio without the offset gets the
  // range 0 to 0.
  const Hertz maxRit = std::clamp<Hertz>(hamlib.maxRit, 0, kLargestOffset);
  const Hertz maxXit = std::clamp<Hertz>(hamlib.maxXit, 0, kLargestOffset);
  caps.rit = {.step = ritStep, .low = -maxRit, .high = maxRit};
  caps.xit = {.step = ritStep, .low = -maxXit, .high = maxXit};
  // A typed frequency takes the megahertz digits of the bottom of the
  // radio's range: three only on a radio for VHF and UHF alone, as on the
  // Kenwoods; on one that starts below 100 MHz, "14.2" is 14.2 MHz.
  Hertz lowest = caps.receive.empty() ? 0 : caps.receive.front().low;
  for (const HertzRange& range : caps.receive) lowest = std::min(lowest, range.low);
  // A lowest limit of 144 MHz gives three digits and one of 1.8 MHz gives two. Without receive
  // ranges lowest is 0, which gives two as well.
  caps.megahertzDigits = MegahertzDigitsFor(lowest);
  // A radio from HF to VHF/UHF (IC-705, FT-991, the dummy) takes "144.3" as
  // 144.3 MHz and "14.2" as 14.2 MHz: the point ends the megahertz.
  Hertz highest = 0;
  for (const HertzRange& range : caps.receive) highest = std::max(highest, range.high);
  // A range from 0.1 to 470 MHz gives 2 and 3 digits and sets the flag. One from 1.8 to 54 MHz
  // gives 2 and 2, one from 144 to 440 MHz 3 and 3, and both leave it off.
  caps.megahertzBeforePoint = MegahertzDigitsFor(lowest) == 2 && MegahertzDigitsFor(highest) > 2;
  return caps;
}

}  // namespace velmaro
