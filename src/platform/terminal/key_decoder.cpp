#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "platform/terminal/cp437.h"
#include "platform/terminal/key_codes.h"

namespace velmaro {

namespace {

// A key as a number: below 256 a plain character, else kExtended plus the
// scan code of an extended key; kNoKey for a sequence that means nothing here.
constexpr int kExtended = 0x100;
constexpr int kNoKey = -1;
constexpr int kShiftTab = kExtended + 15;  // what the PC BIOS gives for Shift+Tab

constexpr int Ext(int scan) { return kExtended + scan; }
constexpr int Fn(int n) { return kExtended + keys::kF1 + n - 1; }

std::string TextOf(int key) {
  if (key >= kExtended) return keys::Extended(key - kExtended);
  return std::string(1, static_cast<char>(key));
}

// CSI sequences ending in a letter: the parameters only carry modifiers
// ("ESC [ 1 ; 5 A" is Ctrl+Up), which the PC keys of this program ignore.
struct LetterSequence {
  char final;
  int key;
};
constexpr LetterSequence kCsiLetters[] = {
    {'A', Ext(keys::kUp)},
    {'B', Ext(keys::kDown)},
    {'C', Ext(keys::kRight)},
    {'D', Ext(keys::kLeft)},
    {'H', Ext(keys::kHome)},
    {'F', Ext(keys::kEnd)},
    {'P', Fn(1)},
    {'Q', Fn(2)},
    {'R', Fn(3)},
    {'S', Fn(4)},
    {'Z', kShiftTab},
    // rxvt's shifted arrows
    {'a', Ext(keys::kUp)},
    {'b', Ext(keys::kDown)},
    {'c', Ext(keys::kRight)},
    {'d', Ext(keys::kLeft)},
};

// "ESC [ n ~" (vt220, xterm, tmux, linux console); rxvt ends the same numbers
// with '$', '^' or '@' for Shift, Ctrl and both.
struct NumberedSequence {
  int number;
  int key;
};
constexpr NumberedSequence kCsiNumbers[] = {
    {1, Ext(keys::kHome)}, {2, Ext(keys::kIns)},  {3, Ext(keys::kDel)}, {4, Ext(keys::kEnd)}, {5, Ext(keys::kPgUp)},
    {6, Ext(keys::kPgDn)}, {7, Ext(keys::kHome)}, {8, Ext(keys::kEnd)}, {11, Fn(1)},          {12, Fn(2)},
    {13, Fn(3)},           {14, Fn(4)},           {15, Fn(5)},          {17, Fn(6)},          {18, Fn(7)},
    {19, Fn(8)},           {20, Fn(9)},           {21, Fn(10)},
};
constexpr std::string_view kNumberedFinals = "~$^@";

// "ESC O x": application cursor keys, vt100 PF keys, the application keypad.
constexpr LetterSequence kSs3Letters[] = {
    {'A', Ext(keys::kUp)},
    {'B', Ext(keys::kDown)},
    {'C', Ext(keys::kRight)},
    {'D', Ext(keys::kLeft)},
    {'H', Ext(keys::kHome)},
    {'F', Ext(keys::kEnd)},
    {'P', Fn(1)},
    {'Q', Fn(2)},
    {'R', Fn(3)},
    {'S', Fn(4)},
    {'M', keys::kEnter},
    {'a', Ext(keys::kUp)},
    {'b', Ext(keys::kDown)},
    {'c', Ext(keys::kRight)},
    {'d', Ext(keys::kLeft)},
    {'j', '*'},
    {'k', '+'},
    {'l', ','},
    {'m', '-'},
    {'n', '.'},
    {'o', '/'},
    {'p', '0'},
    {'q', '1'},
    {'r', '2'},
    {'s', '3'},
    {'t', '4'},
    {'u', '5'},
    {'v', '6'},
    {'w', '7'},
    {'x', '8'},
    {'y', '9'},
    {'X', '='},
};

// "ESC [ [ A" to "ESC [ [ E": F1 to F5 on the linux console.
constexpr char kLinuxFirstF = 'A', kLinuxLastF = 'E';

// Single bytes that are not typed as they come.
struct PlainByte {
  unsigned char byte;
  int key;
};
constexpr PlainByte kPlainBytes[] = {
    {'\r', keys::kEnter},
    {'\n', keys::kEnter},
    {0x7F, keys::kBackspace},
    {0x08, keys::kBackspace},
    {'\t', keys::kTab},
    // A zero character would read as the start of an extended key.
    {0x00, kNoKey},
};

int FindLetter(const LetterSequence* begin, const LetterSequence* end, char final) {
  auto at = std::find_if(begin, end, [final](const LetterSequence& s) { return s.final == final; });
  return at == end ? kNoKey : at->key;
}

enum class Verdict { NeedMore, Key, Drop };

struct Parsed {
  Verdict verdict;
  std::size_t length = 0;  // bytes taken by a key or dropped
  int key = kNoKey;
};

Parsed KeyOrDrop(int key, std::size_t length) { return {key == kNoKey ? Verdict::Drop : Verdict::Key, length, key}; }
Parsed Drop(std::size_t length) { return {Verdict::Drop, length}; }
Parsed NeedMore(std::string_view s) {
  // A sequence longer than any real one is garbage.
  if (s.size() >= KeyDecoder::kMaxSequence) return Drop(s.size());
  return {Verdict::NeedMore};
}

bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first parameter of a CSI sequence; -1 when there is none, -2 when the
// parameters are not plain numbers (private sequences, mouse reports).
int FirstNumber(std::string_view parameters) {
  if (parameters.find_first_not_of("0123456789;") != std::string_view::npos) return -2;
  int number = -1;
  for (char c : parameters) {
    if (c == ';') break;
    number = std::min(std::max(number, 0) * 10 + (c - '0'), 10000);
  }
  return number;
}

int CsiKey(std::string_view parameters, bool intermediates, char final) {
  int number = FirstNumber(parameters);
  if (intermediates || number == -2) return kNoKey;
  if (kNumberedFinals.find(final) != std::string_view::npos) {
    for (const NumberedSequence& s : kCsiNumbers) {
      if (s.number == number) return s.key;
    }
    return kNoKey;
  }
  return FindLetter(std::begin(kCsiLetters), std::end(kCsiLetters), final);
}

// s starts with "ESC [".
Parsed ParseCsi(std::string_view s) {
  if (s.size() == 2) return NeedMore(s);
  if (s[2] == '[') {
    if (s.size() == 3) return NeedMore(s);
    if (s[3] >= kLinuxFirstF && s[3] <= kLinuxLastF) return KeyOrDrop(Fn(s[3] - kLinuxFirstF + 1), 4);
    return Drop(3);
  }
  std::size_t i = 2;
  while (i < s.size() && IsParameter(static_cast<unsigned char>(s[i]))) ++i;
  std::size_t parametersEnd = i;
  while (i < s.size() && IsIntermediate(static_cast<unsigned char>(s[i])) && s[i] != '$') ++i;
  if (i == s.size()) return NeedMore(s);
  auto c = static_cast<unsigned char>(s[i]);
  // A byte that cannot be part of the sequence ends it; it is read again.
  if (c != '$' && !IsFinal(c)) return Drop(i);
  return KeyOrDrop(CsiKey(s.substr(2, parametersEnd - 2), i > parametersEnd, static_cast<char>(c)), i + 1);
}

// s starts with "ESC O".
Parsed ParseSs3(std::string_view s) {
  std::size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i == s.size()) return NeedMore(s);
  auto c = static_cast<unsigned char>(s[i]);
  if (IsFinal(c))
    return KeyOrDrop(FindLetter(std::begin(kSs3Letters), std::end(kSs3Letters), static_cast<char>(c)), i + 1);
  // Not a sequence after all: Alt+O, then the byte on its own.
  if (i == 2) return KeyOrDrop(Ext(keys::AltScanCode('o')), 2);
  return Drop(i);
}

Parsed ParseEscape(std::string_view s) {
  if (s.size() == 1) return NeedMore(s);
  auto second = static_cast<unsigned char>(s[1]);
  if (second == '[') return ParseCsi(s);
  if (second == 'O') return ParseSs3(s);
  // Esc followed by another key that cannot carry Alt here: Esc, then that key.
  if (second < 0x20 || second >= 0x80) return KeyOrDrop(keys::kEsc, 1);
  // Alt+letter; Alt with other characters has no key of its own.
  if (IsLetter(second)) return KeyOrDrop(Ext(keys::AltScanCode(static_cast<char>(second))), 2);
  return Drop(2);
}

// The second byte of some UTF-8 lead bytes has a narrower range (no overlong
// forms, no surrogates, nothing past U+10FFFF).
struct SecondByteRange {
  unsigned char lead, low, high;
};
constexpr SecondByteRange kSecondByteRanges[] = {
    {0xE0, 0xA0, 0xBF}, {0xED, 0x80, 0x9F}, {0xF0, 0x90, 0xBF}, {0xF4, 0x80, 0x8F}};

Parsed ParseUtf8(std::string_view s) {
  auto lead = static_cast<unsigned char>(s[0]);
  std::size_t need;
  char32_t codePoint;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    codePoint = lead & 0x07;
  } else {
    return Drop(1);
  }
  for (std::size_t i = 1; i < std::min(need, s.size()); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    unsigned char low = 0x80, high = 0xBF;
    if (i == 1) {
      for (const SecondByteRange& range : kSecondByteRanges) {
        if (range.lead == lead) {
          low = range.low;
          high = range.high;
        }
      }
    }
    if (c < low || c > high) return Drop(i);
    codePoint = (codePoint << 6) | (c & 0x3F);
  }
  if (s.size() < need) return NeedMore(s);
  return KeyOrDrop(Cp437FromUnicode(codePoint), need);
}

Parsed Parse(std::string_view s) {
  auto first = static_cast<unsigned char>(s[0]);
  if (first == keys::kEsc) return ParseEscape(s);
  if (first >= 0x80) return ParseUtf8(s);
  for (const PlainByte& plain : kPlainBytes) {
    if (plain.byte == first) return KeyOrDrop(plain.key, 1);
  }
  return KeyOrDrop(first, 1);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, double now) {
  ResolveTimedOut(now);
  if (bytes.empty()) return;
  for (char byte : bytes) {
    pending_ += byte;
    Decode();
  }
  lastByte_ = now;
}

void KeyDecoder::Decode() {
  while (!pending_.empty()) {
    Parsed parsed = Parse(pending_);
    if (parsed.verdict == Verdict::NeedMore) return;
    if (parsed.verdict == Verdict::Key) Push(TextOf(parsed.key));
    pending_.erase(0, parsed.length);
  }
}

void KeyDecoder::ResolveTimedOut(double now) {
  if (pending_.empty() || now < NextResolveTime()) return;
  if (pending_ == "\x1b") Push(TextOf(keys::kEsc));
  if (pending_ == "\x1bO") Push(keys::Alt('o'));
  pending_.clear();
}

void KeyDecoder::Push(std::string key) {
  if (keys_.size() < kMaxWaitingKeys) keys_.push_back(std::move(key));
}

std::string KeyDecoder::Next(double now) {
  ResolveTimedOut(now);
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::string KeyDecoder::Front(double now) {
  ResolveTimedOut(now);
  return keys_.empty() ? std::string() : keys_.front();
}

double KeyDecoder::NextResolveTime() const { return pending_.empty() ? kNever : lastByte_ + kSequenceTimeout; }

}  // namespace velmaro
