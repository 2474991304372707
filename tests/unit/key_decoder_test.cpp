/*
 * Checks the decoder that turns raw terminal bytes into the program's key strings. Bytes go in
 * through Feed with a time, and keys come out through Next or Front, which also take a time and
 * return an empty string when no key is ready. Because the tests pass every time themselves,
 * time-outs are exact and nothing sleeps. One table of byte sequences and expected keys drives two
 * tests, first with each sequence fed whole and then byte by byte. The remaining tests cover what
 * a table cannot show: deadlines, sequences split across reads, peeking, the limit on waiting
 * keys, and recovery after odd bytes.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/keyboard.h"

namespace velmaro {
namespace {

using keys::Extended;
using keys::Function;

// Feeds bytes at time 0 and collects every key, the partial sequence at the
// end resolved after its time-out.
std::vector<std::string> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0.0);
  std::vector<std::string> keys;
  // The empty string ends the loop, so a case can never expect an empty key. Asking at 1.0 for
  // bytes fed at 0.0 puts the question past the time-out, so a trailing lone Esc comes out as a
  // key and a trailing partial sequence is given up.
  for (std::string key; !(key = decoder.Next(1.0)).empty();) keys.push_back(key);
  return keys;
}

using Keys = std::vector<std::string>;

struct Case {
  const char* name;
  std::string bytes;
  Keys keys;
};

// Short names in test listings instead of the bytes of the case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Kept as a string of its own because a hex escape in a literal takes every hex digit after it:
// Esc followed by "a" in one literal would read as the single escape 1BA. It must stay above
// kCases, whose initialisers use it.
const std::string kEsc = "\x1b";

// Where a key follows a dropped sequence, it proves that the decoder gave up at the right byte. In
// the overlong case Esc, "[" and forty digits make 42 bytes; ten digits come back as keys, so 32
// bytes went with the abandoned sequence. The arrow U+2190 is dropped because its place in code
// page 437 is 1B, which would read as Esc. The zero byte case passes a length, since a plain
// literal would end at the zero.
const Case kCases[] = {
    {"plain letters", "aZ9 ~", {"a", "Z", "9", " ", "~"}},
    {"enter", "\r", {"\r"}},
    {"line feed is enter", "\n", {"\r"}},
    {"delete byte is backspace", "\x7f", {"\b"}},
    {"ctrl-h is backspace", "\x08", {"\b"}},
    {"tab", "\t", {"\t"}},
    {"ctrl letters pass", "\x01\x1a", {"\x01", "\x1a"}},
    {"zero byte dropped", std::string("\0a", 2), {"a"}},
    {"lone esc", kEsc, {kEsc}},
    {"csi arrows", kEsc + "[A" + kEsc + "[B" + kEsc + "[C" + kEsc + "[D",
     {Extended(keys::kUp), Extended(keys::kDown), Extended(keys::kRight), Extended(keys::kLeft)}},
    {"ss3 arrows", kEsc + "OA" + kEsc + "OB" + kEsc + "OC" + kEsc + "OD",
     {Extended(keys::kUp), Extended(keys::kDown), Extended(keys::kRight), Extended(keys::kLeft)}},
    {"arrows with modifiers", kEsc + "[1;5A" + kEsc + "[1;2D", {Extended(keys::kUp), Extended(keys::kLeft)}},
    {"home end letters", kEsc + "[H" + kEsc + "[F" + kEsc + "OH" + kEsc + "OF",
     {Extended(keys::kHome), Extended(keys::kEnd), Extended(keys::kHome), Extended(keys::kEnd)}},
    {"tilde keys", kEsc + "[1~" + kEsc + "[2~" + kEsc + "[3~" + kEsc + "[4~" + kEsc + "[5~" + kEsc + "[6~",
     {Extended(keys::kHome), Extended(keys::kIns), Extended(keys::kDel), Extended(keys::kEnd),
      Extended(keys::kPgUp), Extended(keys::kPgDn)}},
    {"rxvt home end", kEsc + "[7~" + kEsc + "[8~", {Extended(keys::kHome), Extended(keys::kEnd)}},
    {"rxvt shifted", kEsc + "[5$" + kEsc + "[3^" + kEsc + "[a",
     {Extended(keys::kPgUp), Extended(keys::kDel), Extended(keys::kUp)}},
    {"delete with ctrl", kEsc + "[3;5~", {Extended(keys::kDel)}},
    {"f1-f4 ss3", kEsc + "OP" + kEsc + "OQ" + kEsc + "OR" + kEsc + "OS",
     {Function(1), Function(2), Function(3), Function(4)}},
    {"f1-f4 with modifiers", kEsc + "[1;2P" + kEsc + "[1;5S", {Function(1), Function(4)}},
    {"f1-f10 tilde", kEsc + "[11~" + kEsc + "[12~" + kEsc + "[13~" + kEsc + "[14~" + kEsc + "[15~" + kEsc +
                         "[17~" + kEsc + "[18~" + kEsc + "[19~" + kEsc + "[20~" + kEsc + "[21~",
     {Function(1), Function(2), Function(3), Function(4), Function(5), Function(6), Function(7),
      Function(8), Function(9), Function(10)}},
    {"f1-f5 linux console", kEsc + "[[A" + kEsc + "[[B" + kEsc + "[[C" + kEsc + "[[D" + kEsc + "[[E",
     {Function(1), Function(2), Function(3), Function(4), Function(5)}},
    {"f11 f12 have no key", kEsc + "[23~" + kEsc + "[24~x", {"x"}},
    {"keypad enter", kEsc + "OM", {"\r"}},
    {"application keypad", kEsc + "Op" + kEsc + "Oy" + kEsc + "On" + kEsc + "Ok", {"0", "9", ".", "+"}},
    {"shift tab", kEsc + "[Z", {Extended(15)}},
    {"alt letters", kEsc + "q" + kEsc + "p" + kEsc + "a" + kEsc + "L" + kEsc + "z" + kEsc + "m",
     {Extended(16), Extended(25), Extended(30), Extended(38), Extended(44), Extended(50)}},
    {"alt o after its time", kEsc + "O", {Extended(24)}},
    {"alt o before a key", kEsc + "O\r", {Extended(24), "\r"}},
    {"alt digit has no key", kEsc + "1x", {"x"}},
    {"esc esc", kEsc + kEsc, {kEsc, kEsc}},
    {"esc then arrow", kEsc + kEsc + "[A", {kEsc, Extended(keys::kUp)}},
    {"esc then enter", kEsc + "\r", {kEsc, "\r"}},
    {"unknown csi dropped", kEsc + "[99~x" + kEsc + "[?1;2cy" + kEsc + "[<0;3;4Mz", {"x", "y", "z"}},
    {"broken csi keeps next key", kEsc + "[1;\r", {"\r"}},
    {"broken csi keeps next esc", kEsc + "[12" + kEsc + "[A", {Extended(keys::kUp)}},
    {"linux console garbage", kEsc + "[[Zq", {"Z", "q"}},
    {"overlong csi dropped", kEsc + "[" + std::string(40, '1') + "~x", {"1", "1", "1", "1", "1", "1", "1",
                                                                         "1", "1", "1", "~", "x"}},
    {"utf8 in code page", "\xc3\xa9\xe2\x95\x90\xe2\x96\x88", {"\x82", "\xcd", "\xdb"}},
    {"utf8 not in code page dropped", "\xe2\x82\xac" "a", {"a"}},
    {"utf8 arrow is not esc", "\xe2\x86\x90" "b", {"b"}},
    {"stray continuation dropped", "\x80\xbf" "c", {"c"}},
    {"truncated utf8 keeps next key", "\xc3" "d", {"d"}},
    {"overlong utf8 dropped", "\xc0\xaf\xe0\x80\xaf" "e", {"e"}},
    {"surrogate dropped", "\xed\xa0\x80" "f", {"f"}},
    {"partial utf8 at the end dropped", "\xe2\x95", {}},
    {"partial csi at the end dropped", kEsc + "[1;", {}},
};

class KeyDecoderTable : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, Decodes) { EXPECT_EQ(Decode(GetParam().bytes), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "f1-f4 ss3" becomes "f1_f4_ss3". Names must also stay
                           // unique after this: two that differ only in punctuation or in capitals
                           // would collide.
                           std::string name;
                           for (const char* c = param.param.name; *c != '\0'; ++c) {
                             name += (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ? *c : '_';
                           }
                           return name;
                         });

TEST(KeyDecoder, EveryCaseAlsoDecodesOneByteAtATime) {
  for (const Case& c : kCases) {
    KeyDecoder decoder;
    Keys keys;
    for (char byte : c.bytes) {
      decoder.Feed(std::string(1, byte), 0.0);
      // Asked at the same time the byte was fed, so no time-out can pass between bytes and an
      // unfinished sequence has to be held. Only the drain at 1.0 below resolves what is still
      // partial.
      for (std::string key; !(key = decoder.Next(0.0)).empty();) keys.push_back(key);
    }
    for (std::string key; !(key = decoder.Next(1.0)).empty();) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// After the lead byte ED the second byte decides: 80 to 9F begin U+D000 to
// U+D7FF, whose rest is waited for; A0 to BF would be the surrogates U+D800
// to U+DFFF, which are not characters, so the bytes are dropped at once and
// nothing is held. The bytes around the surrogates are the boundaries.
TEST(KeyDecoder, SurrogatesAreDroppedAtTheirSecondByte) {
  struct Partial {
    std::string bytes;
    bool held;  // a partial character waits for its last byte
  };
  // EC BF begins U+CFC0 to U+CFFF and EE 80 begins U+E000 to U+E03F, so the lead bytes on both
  // sides of ED must still wait for a third byte.
  const Partial cases[] = {
      {"\xed\x80", true},  {"\xed\x9f", true},  {"\xed\xa0", false}, {"\xed\xbf", false},
      {"\xec\xbf", true},  {"\xee\x80", true},
  };
  for (const Partial& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 2.0);
    // The deadline reveals whether bytes are held: it is the feed time plus the time-out while a
    // partial waits, and kNever when nothing does.
    EXPECT_EQ(decoder.NextResolveTime(), c.held ? 2.0 + KeyDecoder::kSequenceTimeout : kNever);
    EXPECT_EQ(decoder.Next(2.0), "");
    // The next key comes through either way.
    decoder.Feed("x", 2.01);
    EXPECT_EQ(decoder.Next(2.01), "x");
    EXPECT_EQ(decoder.NextResolveTime(), kNever);
  }
  // Whole: the last character before the surrogates, the first and last
  // surrogate, the first character after them; none is in code page 437.
  for (const std::string bytes : {"\xed\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "\xee\x80\x80"}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    // The "y" shows that no following byte was swallowed, and the three-byte character after it,
    // CD in code page 437, that multi-byte decoding still works.
    EXPECT_EQ(Decode(bytes + "y\xe2\x95\x90"), (Keys{"y", "\xcd"}));
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWithinTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 10.0);
  EXPECT_EQ(decoder.Next(10.01), "");
  decoder.Feed("[", 10.02);
  decoder.Feed("6", 10.04);
  // Esc, "[" and "6" could still become several keys, so nothing is given out until the "~"
  // settles it as Page Down.
  EXPECT_EQ(decoder.Next(10.05), "");
  decoder.Feed("~", 10.06);
  EXPECT_EQ(decoder.Next(10.06), Extended(keys::kPgDn));
  EXPECT_EQ(decoder.NextResolveTime(), kNever);
}

TEST(KeyDecoder, LoneEscResolvesAfterTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 5.0);
  EXPECT_EQ(decoder.NextResolveTime(), 5.0 + KeyDecoder::kSequenceTimeout);
  EXPECT_EQ(decoder.Front(5.01), "");
  EXPECT_FALSE(decoder.HasKey());
  // The time-out is inclusive: at exactly the deadline the Esc is already a key. Front leaves it
  // in place, so Next returns it once and then nothing.
  EXPECT_EQ(decoder.Front(5.0 + KeyDecoder::kSequenceTimeout), "\x1b");
  EXPECT_EQ(decoder.Next(5.2), "\x1b");
  EXPECT_EQ(decoder.Next(5.2), "");
}

TEST(KeyDecoder, EscThenLetterAfterTheTimeoutIsTwoKeys) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 1.0);
  decoder.Feed("y", 1.5);
  // Both keys are fetched only at 1.5, after the "y" arrived, so the gap between the two Feed
  // times has to separate them, not the moment of asking.
  EXPECT_EQ(decoder.Next(1.5), "\x1b");
  EXPECT_EQ(decoder.Next(1.5), "y");
}

TEST(KeyDecoder, EscThenLetterWithinTheTimeoutIsAlt) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 1.0);
  decoder.Feed("x", 1.02);
  EXPECT_EQ(decoder.Next(1.02), keys::Alt('x'));
}

TEST(KeyDecoder, FrontKeepsTheKey) {
  KeyDecoder decoder;
  // The literal is split because "f" is a hex digit and would otherwise join the escape.
  decoder.Feed("\x1b" "fg", 0.0);
  EXPECT_EQ(decoder.Front(0.0), keys::Alt('f'));
  EXPECT_EQ(decoder.Next(0.0), keys::Alt('f'));
  EXPECT_EQ(decoder.Next(0.0), "g");
}

TEST(KeyDecoder, WaitingKeysAreBounded) {
  KeyDecoder decoder;
  decoder.Feed(std::string(10000, 'k'), 0.0);
  std::size_t count = 0;
  while (!decoder.Next(0.0).empty()) ++count;
  // Keys beyond the limit are discarded, not queued. Once the queue is drained, the "z" shows that
  // new input is accepted again.
  EXPECT_EQ(count, KeyDecoder::kMaxWaitingKeys);
  decoder.Feed("z", 0.0);
  EXPECT_EQ(decoder.Next(0.0), "z");
}

TEST(KeyDecoder, EveryByteValueAfterEscLeavesTheDecoderWorking) {
  for (int byte = 0; byte < 256; ++byte) {
    for (const std::string& prefix : {std::string("\x1b"), std::string("\x1b["), std::string("\x1bO"),
                                      std::string("\x1b[1;"), std::string("\xe2")}) {
      KeyDecoder decoder;
      decoder.Feed(prefix + static_cast<char>(byte), 0.0);
      // Fed at 1.0, after the time-out, so whatever the prefix and byte left pending cannot merge
      // with this arrow.
      decoder.Feed("\x1b[A", 1.0);
      std::string last;
      for (std::string key; !(key = decoder.Next(2.0)).empty();) last = key;
      // Only the last key is compared, since the byte under test may produce keys of its own
      // first.
      EXPECT_EQ(last, Extended(keys::kUp)) << "byte " << byte;
    }
  }
}

}  // namespace
}  // namespace velmaro
