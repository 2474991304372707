#include "sim/sim_civ.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace velmaro::sim {

namespace {

// Plain char, like the elements of the strings these are compared with, so the tests hold whether
// char is signed or not.
constexpr char kPreamble = '\xFE';
constexpr char kEnd = '\xFD';
constexpr std::string_view kGood = "\xFB";
constexpr std::string_view kNoGood = "\xFA";

// Ten decimal digits, two to a byte, in hertz.
constexpr int kFrequencyBytes = 5;
constexpr std::int64_t kLowest = 30000;      // hertz: the IC-7300 receives from 30 kHz
constexpr std::int64_t kHighest = 74800000;  // to 74.8 MHz
constexpr int kMaxOffset = 9999;             // RIT/∆TX, hertz either way

// Where char is signed, a byte such as FE would be negative and its shifts and comparisons would
// go wrong.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The value of one hex digit in either case, or -1 for any other character.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Digits in BCD, two a byte, the least significant byte first; false on a
// nibble that is no decimal digit.
bool ReadBcd(std::string_view bytes, std::int64_t& value) {
  // Runs from the last byte to the first, since the last holds the highest digits: 00 50 19 14 00
  // gives 14195000.
  std::int64_t result = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    const int high = Byte(bytes[i]) >> 4;
    const int low = Byte(bytes[i]) & 0x0F;
    if (high > 9 || low > 9) return false;
    result = result * 100 + high * 10 + low;
  }
  // Stored only after every nibble has passed, so the caller's value is untouched on failure.
  value = result;
  return true;
}

// The reverse of ReadBcd: 7050000 in five bytes becomes 00 00 05 07 00. Digits that do not fit in
// count bytes are dropped, and a negative value has no form here, so callers pass the size and
// handle the sign themselves.
std::string WriteBcd(std::int64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const int pair = static_cast<int>(value % 100);
    value /= 100;
    bytes += static_cast<char>(((pair / 10) << 4) | (pair % 10));
  }
  return bytes;
}

bool KnownMode(unsigned char mode) {
  switch (mode) {
    case kCivLsb:
    case kCivUsb:
    case kCivAm:
    case kCivCw:
    case kCivRtty:
    case kCivFm:
    case kCivCwReverse:
    case kCivRttyReverse: return true;
    default: return false;
  }
}

bool KnownFilter(unsigned char filter) { return filter >= 1 && filter <= 3; }

// "1A 03" numbers the widths: in AM 0-49 for 200 Hz to 10 kHz in 200 Hz
// steps; in the other modes (not FM, whose widths are fixed) 0-9 for 50 to
// 500 Hz in 50 Hz steps, 10-40 for 600 Hz to 3.6 kHz in 100 Hz steps.
constexpr int kWidthsAm = 50;
// Ten narrow steps (0-9) and 31 wide ones (10-40).
constexpr int kWidthsOther = 41;

// Outside AM the step changes at index 10: 9 gives 500 Hz, 10 gives 600 Hz. The caller checks the
// range of the index first.
int WidthOfIndex(unsigned char mode, int index) {
  if (mode == kCivAm) return 200 * (index + 1);
  return index < 10 ? 50 * (index + 1) : 600 + 100 * (index - 10);
}

// The inverse of WidthOfIndex for widths on a step: 2400 Hz outside AM gives 10 + 1800 / 100 = 28.
// The clamps keep other widths within the numbers the mode has.
int IndexOfWidth(unsigned char mode, int width) {
  if (mode == kCivAm) return std::clamp(width / 200 - 1, 0, kWidthsAm - 1);
  if (width <= 500) return std::clamp(width / 50 - 1, 0, 9);
  return std::clamp(10 + (width - 600) / 100, 10, kWidthsOther - 1);
}

// "00" or "01" as one byte: the switch position; anything else: -1.
int SwitchByte(std::string_view data) {
  if (data.size() != 1 || Byte(data[0]) > 1) return -1;
  return Byte(data[0]);
}

std::string WithByte(std::string_view head, bool on) { return std::string(head) + static_cast<char>(on ? 1 : 0); }

// The levels of 14 the radio has, by sub-command, and where they stand as
// it comes: AF, RF gain, squelch, NR, twin PBT inside and outside, CW pitch,
// RF power, mic gain, key speed, notch, compressor, break-in delay, NB,
// monitor, VOX gain, anti-VOX.
struct LevelDefault {
  unsigned char sub;
  int value;
};
constexpr std::array<LevelDefault, 17> kLevels = {{
    {0x01, 128}, {0x02, 255}, {0x03, 0},   {0x06, 128}, {0x07, 128}, {0x08, 128},
    {0x09, 128}, {0x0A, 255}, {0x0B, 128}, {0x0C, 128}, {0x0D, 128}, {0x0E, 128},
    {0x0F, 128}, {0x12, 128}, {0x15, 128}, {0x16, 128}, {0x17, 128},
}};

// The switches of 16 the radio has, by sub-command: the lowest and the
// highest setting and where it stands as it comes. 02 the preamp (off, 1,
// 2), 12 the AGC (fast, mid, slow), 22 NB, 40 NR, 41 the auto notch, 42
// the tone, 43 tone squelch, 44 the compressor, 45 the monitor, 46 VOX,
// 47 break-in (off, semi, full), 48 the manual notch.
struct FunctionRange {
  unsigned char sub;
  int low;
  int high;
  int value;
};
constexpr std::array<FunctionRange, 12> kFunctions = {{
    {0x02, 0, 2, 0}, {0x12, 1, 3, 2}, {0x22, 0, 1, 0}, {0x40, 0, 1, 0}, {0x41, 0, 1, 0}, {0x42, 0, 1, 0},
    {0x43, 0, 1, 0}, {0x44, 0, 1, 0}, {0x45, 0, 1, 0}, {0x46, 0, 1, 0}, {0x47, 0, 2, 0}, {0x48, 0, 1, 0},
}};

const LevelDefault* LevelOf(unsigned char sub) {
  for (const LevelDefault& level : kLevels) {
    if (level.sub == sub) return &level;
  }
  return nullptr;
}

const FunctionRange* FunctionOf(unsigned char sub) {
  for (const FunctionRange& function : kFunctions) {
    if (function.sub == sub) return &function;
  }
  return nullptr;
}

}  // namespace

// The width a filter has until 1A 03 changes it. A filter number outside 1-3 is clamped to the
// nearest, and a mode not in the table gives 0.
int DefaultFilterWidth(unsigned char mode, unsigned char filter) {
  struct Widths {
    unsigned char mode;
    std::array<int, 3> widths;
  };
  static constexpr std::array<Widths, 8> kWidths = {{
      {kCivLsb, {3000, 2400, 1800}},
      {kCivUsb, {3000, 2400, 1800}},
      {kCivAm, {9000, 6000, 3000}},
      {kCivCw, {1200, 500, 250}},
      {kCivCwReverse, {1200, 500, 250}},
      {kCivRtty, {2400, 500, 250}},
      {kCivRttyReverse, {2400, 500, 250}},
      {kCivFm, {15000, 10000, 7000}},
  }};
  for (const Widths& entry : kWidths) {
    if (entry.mode == mode) return entry.widths[static_cast<std::size_t>(std::clamp<int>(filter, 1, 3) - 1)];
  }
  return 0;
}

// Bytes may arrive in pieces of any size: the members carry an unfinished frame over to the next
// call. One call can return no frame, or several.
std::vector<std::string> FrameAssembler::Take(std::string_view bytes) {
  std::vector<std::string> frames;
  for (char c : bytes) {
    if (preamble_ < 2) {
      // A frame begins with two (or more) preamble bytes.
      preamble_ = c == kPreamble ? preamble_ + 1 : 0;
      continue;
    }
    // Extra preamble bytes are skipped only before the first byte of content; a later one is kept
    // as content.
    if (pending_.empty() && c == kPreamble) continue;
    if (c == kEnd) {
      // The frame is rebuilt with exactly two preamble bytes, however many arrived. Empty and
      // overlong frames are dropped without a trace.
      if (!overflowed_ && !pending_.empty()) frames.push_back(std::string(2, kPreamble) + pending_ + kEnd);
      Clear();
      continue;
    }
    if (pending_.size() < kMaxFrame) {
      pending_ += c;
    } else {
      // The rest of an overlong frame is swallowed up to its end byte, so that its tail is not
      // taken for a new frame.
      overflowed_ = true;
    }
  }
  return frames;
}

// Back to waiting for a preamble. Any partly received frame is lost.
void FrameAssembler::Clear() {
  pending_.clear();
  preamble_ = 0;
  overflowed_ = false;
}

std::string HexText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", Byte(c));
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

// Reads what HexText writes, with free spacing between bytes. Empty or blank text succeeds with no
// bytes; on failure the output is left unchanged.
bool ParseHex(std::string_view text, std::string& bytes) {
  std::string parsed;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (high >= 0) return false;  // a byte is two digits together
      continue;
    }
    const int digit = Hex(c);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      parsed += static_cast<char>((high << 4) | digit);
      high = -1;
    }
  }
  if (high >= 0) return false;
  bytes = parsed;
  return true;
}

CivRadio::CivRadio() {
  for (const LevelDefault& level : kLevels) levels_[level.sub] = level.value;
  for (const FunctionRange& function : kFunctions) functions_[function.sub] = function.value;
  state_.vfoA = 14195000;
  state_.vfoB = 7050000;
  modes_[0] = {kCivUsb, 0, 1, DefaultFilterWidth(kCivUsb, 1)};
  modes_[1] = {kCivLsb, 0, 1, DefaultFilterWidth(kCivLsb, 1)};
}

std::string CivRadio::Frame(std::string_view body) {
  return std::string(2, kPreamble) + static_cast<char>(kIc7300Address) + static_cast<char>(kControllerAddress) +
         std::string(body) + kEnd;
}

// Addressed to the fixed controller address, whereas Answer replies to whichever address sent the
// frame.
std::string CivRadio::Refusal() const {
  return std::string(2, kPreamble) + static_cast<char>(kControllerAddress) + static_cast<char>(kIc7300Address) +
         std::string(kNoGood) + kEnd;
}

std::string_view CivRadio::EndlessText() const {
  // An answer to a frequency read that never gets its end byte.
  static constexpr char kEndless[] = "\xFE\xFE\xE0\x94\x03\x00\x50\x19\x14\x00";
  // The length comes from the array, less its closing null, because the text holds 00 bytes that
  // would cut a plain C string short.
  return {kEndless, sizeof kEndless - 1};
}

std::string CivRadio::CommandName(std::string_view frame) const {
  // FE FE to from body FD.
  if (frame.size() < 5) return {};
  std::string name = HexText(frame.substr(4, frame.size() - 5));
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name;
}

bool CivRadio::NormalName(std::string_view name, std::string& normal, std::string& error) const {
  std::string bytes;
  if (!ParseHex(name, bytes) || bytes.empty()) {
    error = "bad command name \"" + std::string(name) +
            "\" (a CI-V command is named by its bytes in hex: 21, 1C 00, 1C00)";
    return false;
  }
  normal = HexText(bytes);
  normal.erase(std::remove(normal.begin(), normal.end(), ' '), normal.end());
  return true;
}

std::string CivRadio::Answer(std::string_view frame) {
  // FE FE to from body FD.
  if (frame.size() < 5 || frame[0] != kPreamble || frame[1] != kPreamble || frame.back() != kEnd) return {};
  const unsigned char to = Byte(frame[2]);
  const char from = frame[3];
  if (to != kIc7300Address && to != 0x00) return {};
  // Drops the four bytes before the body and the end byte after it. A frame of just five bytes has
  // an empty body, which Execute refuses.
  const std::string body = Execute(frame.substr(4, frame.size() - 5));
  // Frames to everyone (address 00) are carried out without an answer.
  if (body.empty() || to == 0x00) return {};
  return std::string(2, kPreamble) + from + static_cast<char>(kIc7300Address) + body + kEnd;
}

// Commands are separated by semicolons and run in order. A bad one makes the result false but does
// not stop those after it or undo those before it.
bool CivRadio::FrontPanel(std::string_view commands) {
  bool understood = true;
  while (!commands.empty()) {
    const std::size_t end = commands.find(';');
    const std::string_view one = commands.substr(0, end);
    commands = end == std::string_view::npos ? std::string_view{} : commands.substr(end + 1);
    std::string bytes;
    if (!ParseHex(one, bytes)) {
      understood = false;
      continue;
    }
    if (bytes.empty()) continue;
    // A whole frame, "FE FE to from ... FD", or the command alone.
    const bool whole = bytes.size() >= 2 && bytes[0] == kPreamble && bytes[1] == kPreamble;
    if (whole && (bytes.size() < 5 || bytes.back() != kEnd)) {
      understood = false;
      continue;
    }
    // The two address bytes of a whole frame are skipped unchecked, so here it acts whatever radio
    // it names.
    const std::string body = whole ? bytes.substr(4, bytes.size() - 5) : bytes;
    // Only a refusal counts as not understood; the data of a read is discarded, and an ignored
    // command passes.
    if (Execute(body) == kNoGood) understood = false;
  }
  return understood;
}

// Derives the transmit VFO: the receive VFO, or the other one in split. It has to run after each
// change of split or rxVfo, or txVfo goes stale.
void CivRadio::FollowSplit() { state_.txVfo = state_.split ? 1 - state_.rxVfo : state_.rxVfo; }

int CivRadio::level(unsigned char sub) const { return LevelOf(sub) != nullptr ? levels_[sub] : -1; }

int CivRadio::function(unsigned char sub) const {
  if (sub == 0x50) return state_.locked ? 1 : 0;
  return FunctionOf(sub) != nullptr ? functions_[sub] : -1;
}

std::string CivRadio::Execute(std::string_view body) {
  if (body.empty()) return std::string(kNoGood);
  const unsigned char command = Byte(body[0]);
  const std::string_view rest = body.substr(1);
  const int selected = state_.rxVfo;
  // Switched off, the radio hears only the command that switches it on.
  if (!powerOn_) {
    if (command != 0x18 || rest.size() != 1 || rest[0] != 1) return {};
    powerOn_ = true;
    return std::string(kGood);
  }
  switch (command) {
    case 0x00:  // transceive frequency and mode from another radio: ignored
    case 0x01: return {};
    case 0x03:
    case 0x05: return VfoFrequency(selected, static_cast<char>(command), rest);
    case 0x04:
    case 0x06: return VfoMode(selected, static_cast<char>(command), rest);
    case 0x07: return SelectVfo(rest);
    case 0x0F: {
      if (rest.empty()) return WithByte("\x0F", state_.split);
      const int on = SwitchByte(rest);
      if (on < 0) return std::string(kNoGood);
      state_.split = on == 1;
      FollowSplit();
      return std::string(kGood);
    }
    case 0x11: return Attenuator(rest);
    case 0x14: return Level(rest);
    case 0x18:  // 18 00: off, 18 01: on
      if (SwitchByte(rest) < 0) return std::string(kNoGood);
      powerOn_ = rest[0] == 1;
      return std::string(kGood);
    case 0x16:  // 16 50: the dial lock; the other switches of 16
      if (!rest.empty() && Byte(rest[0]) != 0x50) return Function(rest);
      if (rest.empty()) return std::string(kNoGood);
      if (rest.size() == 1) return WithByte("\x16\x50", state_.locked);
      if (SwitchByte(rest.substr(1)) < 0) return std::string(kNoGood);
      state_.locked = rest[1] == 1;
      return std::string(kGood);
    case 0x19:  // 19 00: the radio's address
      if (rest.size() != 1 || rest[0] != 0) return std::string(kNoGood);
      return std::string("\x19") + '\0' + static_cast<char>(kIc7300Address);
    case 0x1C:  // 1C 00: transmit; 1C 01: the antenna tuner
      if (!rest.empty() && rest[0] == 1) return Tuner(rest.substr(1));
      if (rest.empty() || rest[0] != 0) return std::string(kNoGood);
      if (rest.size() == 1) return WithByte(std::string("\x1C") + '\0', state_.transmitting);
      if (SwitchByte(rest.substr(1)) < 0) return std::string(kNoGood);
      state_.transmitting = rest[1] == 1;
      return std::string(kGood);
    case 0x21:
      if (rest.empty()) return std::string(kNoGood);
      return Offset(rest.substr(0, 1), rest.substr(1));
    case 0x1A:  // 1A 03: the passband width; the other settings of 1A are not kept
      if (rest.empty() || rest[0] != 0x03) return std::string(kNoGood);
      return FilterWidth(rest.substr(1));
    case 0x15: return ReadMeter(rest);
    case 0x25:
    case 0x26: {
      // 00: the selected VFO, 01: the other.
      if (rest.empty() || Byte(rest[0]) > 1) return std::string(kNoGood);
      const int vfo = rest[0] == 0 ? selected : 1 - selected;
      return command == 0x25 ? VfoFrequency(vfo, '\x25', rest) : VfoMode(vfo, '\x26', rest);
    }
    default: return std::string(kNoGood);
  }
}

// 03/05 (the selected VFO) and 25 00/25 01 (data after the VFO byte).
std::string CivRadio::VfoFrequency(int vfo, char command, std::string_view data) {
  const bool selectedForm = command == '\x03' || command == '\x05';
  // Used by the reads only; a set is answered with kGood alone.
  const std::string head = selectedForm ? std::string(1, '\x03') : std::string("\x25") + data[0];
  const std::string_view value = selectedForm ? data : data.substr(1);
  if (command == '\x03') {
    if (!value.empty()) return std::string(kNoGood);
    return head + WriteBcd(Frequency(vfo), kFrequencyBytes);
  }
  if (value.empty() && command == '\x25') return head + WriteBcd(Frequency(vfo), kFrequencyBytes);
  std::int64_t hertz = 0;
  // Both limits are accepted. The order matters: hertz is meaningful only once ReadBcd has
  // succeeded.
  if (value.size() != kFrequencyBytes || !ReadBcd(value, hertz) || hertz < kLowest || hertz > kHighest) {
    return std::string(kNoGood);
  }
  Frequency(vfo) = hertz;
  return std::string(kGood);
}

// 04/06 (mode and filter of the selected VFO) and 26 00/26 01 (mode, data
// mode and filter).
std::string CivRadio::VfoMode(int vfo, char command, std::string_view data) {
  CivVfoMode& mode = modes_[static_cast<std::size_t>(vfo)];
  if (command == '\x04') {
    if (!data.empty()) return std::string(kNoGood);
    return std::string("\x04") + static_cast<char>(mode.mode) + static_cast<char>(mode.filter);
  }
  if (command == '\x06') {
    // Everything is checked before the first store, so a bad filter byte cannot leave the new mode
    // half set.
    if (data.empty() || data.size() > 2 || !KnownMode(Byte(data[0]))) return std::string(kNoGood);
    if (data.size() == 2 && !KnownFilter(Byte(data[1]))) return std::string(kNoGood);
    mode.mode = Byte(data[0]);
    // Without a filter byte the VFO keeps its filter number, but takes that filter's width in the
    // new mode: from USB on filter 2 to CW, 2400 Hz becomes 500 Hz.
    if (data.size() == 2) mode.filter = Byte(data[1]);
    // Command 06 has no byte for the data mode, so it switches it off.
    mode.data = 0;
    mode.width = DefaultFilterWidth(mode.mode, mode.filter);
    return std::string(kGood);
  }
  const std::string head = std::string("\x26") + data[0];
  const std::string_view value = data.substr(1);
  if (value.empty()) {
    return head + static_cast<char>(mode.mode) + static_cast<char>(mode.data) + static_cast<char>(mode.filter);
  }
  // Mode, then optionally the data mode (00 off, 01-03 on) and the filter.
  if (value.size() > 3 || !KnownMode(Byte(value[0])) || (value.size() >= 2 && Byte(value[1]) > 3) ||
      (value.size() == 3 && !KnownFilter(Byte(value[2])))) {
    return std::string(kNoGood);
  }
  mode.mode = Byte(value[0]);
  // A missing data mode byte means off, while a missing filter byte leaves the filter as it is.
  mode.data = value.size() >= 2 ? Byte(value[1]) : 0;
  if (value.size() == 3) mode.filter = Byte(value[2]);
  // Replaces a width set through 1A 03, even if mode and filter are the same as before.
  mode.width = DefaultFilterWidth(mode.mode, mode.filter);
  return std::string(kGood);
}

// 1A 03: the width of the selected VFO's filter, by its number in BCD.
std::string CivRadio::FilterWidth(std::string_view data) {
  CivVfoMode& mode = modes_[static_cast<std::size_t>(state_.rxVfo)];
  if (mode.mode == kCivFm) return std::string(kNoGood);
  // For example, USB at 2400 Hz is number 28, sent as the byte 28 in hex.
  if (data.empty()) return std::string("\x1A\x03") + WriteBcd(IndexOfWidth(mode.mode, mode.width), 1);
  std::int64_t index = 0;
  const int count = mode.mode == kCivAm ? kWidthsAm : kWidthsOther;
  // One BCD byte reaches 99, beyond the widths of either group, so the number is checked against
  // the current mode's count.
  if (data.size() != 1 || !ReadBcd(data, index) || index >= count) return std::string(kNoGood);
  mode.width = WidthOfIndex(mode.mode, static_cast<int>(index));
  return std::string(kGood);
}

// 15 02: the S-meter; 15 11, 15 12, 15 13: the output power, SWR and ALC
// meters, which read 0 on receive. Each answered with its reading as two
// BCD bytes, the most significant first (0000 to 0255).
std::string CivRadio::ReadMeter(std::string_view data) {
  if (data.size() != 1) return std::string(kNoGood);
  const unsigned char which = Byte(data[0]);
  int reading = 0;
  switch (which) {
    case 0x02: reading = state_.sMeter; break;
    case 0x11: reading = state_.transmitting ? state_.powerMeter : 0; break;
    case 0x12: reading = state_.transmitting ? state_.swrMeter : 0; break;
    case 0x13: reading = state_.transmitting ? state_.alcMeter : 0; break;
    default: return std::string(kNoGood);
  }
  return std::string("\x15") + static_cast<char>(which) + static_cast<char>(((reading / 1000) << 4) | (reading / 100 % 10)) +
         static_cast<char>(((reading / 10 % 10) << 4) | (reading % 10));
}

// 14 xx: a level, read as two BCD bytes 0000-0255 and set the same way.
std::string CivRadio::Level(std::string_view data) {
  if (data.empty() || LevelOf(Byte(data[0])) == nullptr) return std::string(kNoGood);
  const unsigned char sub = Byte(data[0]);
  const std::string_view value = data.substr(1);
  if (value.empty()) {
    const int level = levels_[sub];
    return std::string("\x14") + static_cast<char>(sub) + static_cast<char>(level / 100) +
           WriteBcd(level % 100, 1);
  }
  std::int64_t number = 0;
  // Big-endian BCD here, as the radio writes its levels: 01 28 is 128.
  if (value.size() != 2 || !ReadBcd(std::string{value[1], value[0]}, number) || number > 255) {
    return std::string(kNoGood);
  }
  levels_[sub] = static_cast<int>(number);
  return std::string(kGood);
}

// 16 xx: a switch of the radio, one byte from its lowest to its highest setting.
std::string CivRadio::Function(std::string_view data) {
  const FunctionRange* function = FunctionOf(Byte(data[0]));
  if (function == nullptr) return std::string(kNoGood);
  const unsigned char sub = Byte(data[0]);
  if (data.size() == 1) return std::string("\x16") + static_cast<char>(sub) + static_cast<char>(functions_[sub]);
  if (data.size() != 2 || Byte(data[1]) < function->low || Byte(data[1]) > function->high) {
    return std::string(kNoGood);
  }
  functions_[sub] = Byte(data[1]);
  return std::string(kGood);
}

// 11: the attenuator, 00 off or 20 (20 dB, in BCD).
std::string CivRadio::Attenuator(std::string_view data) {
  if (data.empty()) return std::string("\x11") + WriteBcd(attenuator_, 1);
  if (data.size() != 1 || (data[0] != 0 && data[0] != 0x20)) return std::string(kNoGood);
  attenuator_ = data[0] == 0 ? 0 : 20;
  return std::string(kGood);
}

// 1C 01: the antenna tuner, 00 off, 01 on, 02 tune (on once tuned).
std::string CivRadio::Tuner(std::string_view data) {
  if (data.empty()) return std::string("\x1C\x01") + static_cast<char>(tuner_);
  if (data.size() != 1 || Byte(data[0]) > 2) return std::string(kNoGood);
  tuner_ = Byte(data[0]) == 0 ? 0 : 1;
  return std::string(kGood);
}

// 07: VFO mode; 07 00 VFO A, 07 01 VFO B, 07 A0 the other VFO set as the
// selected one, 07 B0 the two exchanged. The IC-7300 has no sub receiver.
std::string CivRadio::SelectVfo(std::string_view data) {
  // The bare command is acknowledged and changes nothing, as both VFOs are always present here.
  if (data.empty()) return std::string(kGood);
  if (data.size() != 1) return std::string(kNoGood);
  const int selected = state_.rxVfo;
  switch (Byte(data[0])) {
    case 0x00:
    case 0x01: state_.rxVfo = Byte(data[0]); break;
    case 0xA0:
      // The frequency and the whole mode record, width included, are copied; the selection stays.
      Frequency(1 - selected) = Frequency(selected);
      modes_[static_cast<std::size_t>(1 - selected)] = modes_[static_cast<std::size_t>(selected)];
      break;
    case 0xB0:
      // The contents change places while rxVfo stays, so the selected VFO takes on the other's
      // frequency and mode.
      std::swap(state_.vfoA, state_.vfoB);
      std::swap(modes_[0], modes_[1]);
      break;
    default: return std::string(kNoGood);
  }
  // Needed for the two selecting cases: in split, choosing B for receive moves transmit to A.
  FollowSplit();
  return std::string(kGood);
}

// 21 00: the RIT/∆TX offset (two BCD bytes, then 00 up or 01 down);
// 21 01: RIT on or off; 21 02: ∆TX on or off.
std::string CivRadio::Offset(std::string_view sub, std::string_view data) {
  const unsigned char which = Byte(sub[0]);
  if (which == 0x00) {
    if (data.empty()) {
      // The sign travels in its own byte, as BCD has none: -1250 Hz is sent as 50 12 01.
      return std::string("\x21") + '\0' + WriteBcd(std::abs(state_.offset), 2) +
             static_cast<char>(state_.offset < 0 ? 1 : 0);
    }
    std::int64_t hertz = 0;
    if (data.size() != 3 || !ReadBcd(data.substr(0, 2), hertz) || Byte(data[2]) > 1 || hertz > kMaxOffset) {
      return std::string(kNoGood);
    }
    // Stored with its sign. There is one offset, shared by the two switches below.
    state_.offset = static_cast<int>(data[2] == 1 ? -hertz : hertz);
    return std::string(kGood);
  }
  if (which != 0x01 && which != 0x02) return std::string(kNoGood);
  // A reference, so the read and the set below serve whichever switch was named. Turning one on or
  // off leaves the other and the offset alone.
  bool& on = which == 0x01 ? state_.rit : state_.xit;
  if (data.empty()) return WithByte(std::string("\x21") + static_cast<char>(which), on);
  const int position = SwitchByte(data);
  if (position < 0) return std::string(kNoGood);
  on = position == 1;
  return std::string(kGood);
}

}  // namespace velmaro::sim
