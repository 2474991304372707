// The Kenwood link behind the radio seam: its replies parsed once each (the
// status, a VFO's frequency), a short or bad reply leaving its fields
// unknown, the capability records from the model table, and the link's
// commands on the simulated radio.

#include "radio/kenwood_radio.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "state/memory_state.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::TestRig;
using Commands = std::vector<std::string>;

// A status reply as the radio sends it to "IF", field by field.
struct Status {
  std::string freq = "00014195000";
  std::string offset = "+0000";
  char rit = '0', xit = '0', tx = '0', mode = '2', vfo = '0', split = '0';
  std::string channel = "00";
  std::string Reply() const {
    return "IF" + freq + "     " + offset + rit + xit + "0" + channel + tx + mode + vfo + "0" + split + "000 ;";
  }
};

TEST(ParseStatusReply, AWholeReplyKnowsEveryField) {
  Status reply;
  reply.freq = "00007050120";
  reply.offset = "-1230";
  reply.rit = '1';
  reply.tx = '1';
  reply.mode = '7';
  reply.vfo = '1';
  reply.split = '1';
  reply.channel = "12";
  const RadioStatus status = ParseStatusReply(reply.Reply());
  EXPECT_EQ(status.frequency, 7050120);
  EXPECT_EQ(status.vfo, Vfo::kB);
  EXPECT_EQ(status.mode, ModeId::kCwReverse);
  EXPECT_EQ(status.rit, true);
  EXPECT_EQ(status.xit, false);
  EXPECT_EQ(status.ritOffset, -1230);
  EXPECT_EQ(status.xitOffset, -1230);
  EXPECT_EQ(status.transmitting, true);
  EXPECT_EQ(status.split, true);
  EXPECT_EQ(status.transmitVfo, Vfo::kA);
  EXPECT_EQ(status.memoryChannel, 12);
  EXPECT_EQ(status.raw, reply.Reply().substr(0, 35));
  // The VFOs' own frequencies come from their queries, not from the status.
  EXPECT_FALSE(status.vfoA);
  EXPECT_FALSE(status.vfoB);
  EXPECT_FALSE(status.lock);
}

// Where a reply is short or a field holds no value of its kind, the field
// is unknown; what the reply does hold is known.
TEST(ParseStatusReply, ShortAndBadRepliesLeaveTheirFieldsUnknown) {
  const std::string whole = Status{}.Reply();
  struct Case {
    const char* name;
    std::string reply;
    bool frequency, offset, flags, mode, vfo, split;
  };
  std::string junkFrequency = whole;
  junkFrequency[7] = 'x';
  std::string blankMode = whole;
  blankMode[29] = ' ';
  std::string modeZero = whole;
  modeZero[29] = '0';
  std::string unsigned_ = whole;
  unsigned_[18] = ' ';
  const Case cases[] = {
      {"whole", whole, true, true, true, true, true, true},
      {"33 bytes: the split is cut off", whole.substr(0, 32) + ";", true, true, true, true, true, false},
      {"20 bytes: the frequency and no more", whole.substr(0, 19) + ";", true, false, false, false, false, false},
      {"3 bytes", "IF;", false, false, false, false, false, false},
      // The reply came apart: nothing of it is taken.
      {"a letter among the frequency digits", junkFrequency, false, false, false, false, false, false},
      {"a blank mode", blankMode, true, true, true, false, true, true},
      {"mode 0 names no mode", modeZero, true, true, true, false, true, true},
      {"an offset without its sign", unsigned_, true, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RadioStatus status = ParseStatusReply(c.reply);
    EXPECT_EQ(status.frequency.has_value(), c.frequency);
    EXPECT_EQ(status.ritOffset.has_value(), c.offset);
    EXPECT_EQ(status.rit.has_value(), c.flags);
    EXPECT_EQ(status.transmitting.has_value(), c.flags);
    EXPECT_EQ(status.mode.has_value(), c.mode);
    EXPECT_EQ(status.vfo.has_value(), c.vfo);
    EXPECT_EQ(status.split.has_value(), c.split);
    EXPECT_EQ(status.raw.size(), 35u);
  }
  // Not a status reply at all: nothing is known, not even the raw text.
  for (const char* other : {"?;", "FA00014195000;", "", "F00014195000     +0000;"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(ParseStatusReply(other), RadioStatus{});
  }
}

TEST(ParseStatusReply, TheVfoDigitNamesVfoAVfoBOrMemory) {
  const std::map<char, std::optional<Vfo>> digits = {
      {'0', Vfo::kA}, {'1', Vfo::kB}, {'2', Vfo::kMemory}, {'3', std::nullopt}, {' ', std::nullopt}};
  for (const auto& [digit, vfo] : digits) {
    Status reply;
    reply.vfo = digit;
    EXPECT_EQ(ParseStatusReply(reply.Reply()).vfo, vfo) << digit;
  }
}

TEST(ParseFrequencyReply, OnlyTheLetterAndElevenDigits) {
  EXPECT_EQ(ParseFrequencyReply("FA00014195000;", 'A'), 14195000);
  EXPECT_EQ(ParseFrequencyReply("FB01296100010;", 'B'), 1296100010);
  for (const char* bad : {"FB00014195000;", "FA0001419500;", "FA000141x5000;", "?;", "", "F00014195000     +0000;"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseFrequencyReply(bad, 'A'));
  }
}

// The S-meter's reading in dB from S9 as Hamlib's drivers of these radios
// take it: the TS-850S and TS-950S by their table (straight lines between
// its points, cut to a whole dB), the TS-790A 4 dB a step from S0.
TEST(ParseSMeterReply, EachRadiosScale) {
  struct Case {
    std::string reply;
    int model;
    std::optional<int> decibels;
  };
  const std::vector<Case> cases = {
      {"SM0000;", 9, -54}, {"SM0007;", 9, -28}, {"SM0015;", 9, 0},   {"SM0018;", 9, 12},
      {"SM0022;", 9, 30},  {"SM0030;", 8, 66},  {"SM0099;", 8, 66},  {"SM0007;", 7, -26},
      {"SM0015;", 7, 6},   {"SM0030;", 7, 66},  {"SM00015;", 9, {}}, {"SM001;", 9, {}},
      {"SM00A5;", 9, {}},  {"?;", 9, {}},       {"", 9, {}},         {"FA0015;", 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply + " on model " + std::to_string(c.model));
    EXPECT_EQ(ParseSMeterReply(c.reply, c.model), c.decibels);
  }
}

// The transaction hands on its whole buffer, blanks after the reply's ";":
// a reply short of its eleven digits is refused there too, not read with
// the ";" and a blank as digits, nor with fewer digits.
TEST(ParseFrequencyReply, AShortReplyInTheTransactionsBufferIsRefused) {
  for (const std::string_view shortReply : {"FA000141950;", "FA0001419500;", "FA;"}) {
    std::string buffer(64, ' ');
    buffer.replace(0, shortReply.size(), shortReply);
    EXPECT_FALSE(ParseFrequencyReply(buffer, 'A')) << shortReply;
  }
  std::string whole(64, ' ');
  whole.replace(0, 14, "FA00014195000;");
  EXPECT_EQ(ParseFrequencyReply(whole, 'A'), 14195000);
}

TEST(KenwoodText, ElevenDigitsAndModeDigits) {
  EXPECT_EQ(ElevenDigits(14195000), "00014195000");
  EXPECT_EQ(ElevenDigits(0), "00000000000");
  EXPECT_EQ(ElevenDigits(99999999999), "99999999999");
  EXPECT_EQ(DigitsNumber("0042"), 42);
  EXPECT_FALSE(DigitsNumber(""));
  EXPECT_FALSE(DigitsNumber("4 2"));
  for (int digit = 0; digit <= 9; ++digit) EXPECT_EQ(DigitOfMode(ModeOfDigit(digit)), digit);
  EXPECT_FALSE(DigitOfMode(ModeId::kPacketUsb));
}

// The capability records come from the model table: what the program has
// always done on each radio.
TEST(KenwoodCaps, FromTheModelTable) {
  const RadioCaps r5000 = KenwoodCaps(ModelFor(5), "R5000");
  EXPECT_EQ(r5000.name, "R5000");
  EXPECT_TRUE(r5000.receiverOnly);
  EXPECT_TRUE(r5000.transmit.empty());
  EXPECT_FALSE(r5000.has.ptt || r5000.has.split || r5000.has.rit || r5000.has.xit || r5000.has.offsetStep);
  EXPECT_TRUE(r5000.has.lock && r5000.has.vfoSelect && r5000.has.vfoRead);
  EXPECT_EQ(r5000.receive.size(), 2u);

  const RadioCaps ts850 = KenwoodCaps(ModelFor(9), "TS-850S");
  EXPECT_TRUE(ts850.has.ptt && ts850.has.split && ts850.has.rit && ts850.has.xit);
  EXPECT_FALSE(ts850.has.memory);
  EXPECT_EQ(ts850.rit.step, 20);
  EXPECT_EQ(ts850.rit.high, 1270);
  ASSERT_EQ(ts850.modes.size(), 8u);
  EXPECT_EQ(ts850.modes.back().id, ModeId::kFskReverse);
  EXPECT_EQ(ts850.modes.back().name, "FSK-R");
  // The mode list offers the modes 1 to 7 under the radio's names.
  ASSERT_EQ(ts850.modeList.size(), 7u);
  EXPECT_EQ(ts850.modeList[6].name, "CW-R");

  const RadioCaps ts790 = KenwoodCaps(ModelFor(7), "TS-790A");
  EXPECT_EQ(ts790.megahertzDigits, 3);
  EXPECT_EQ(ts790.receive.back().high, 1300000000);
  // A mode the radio lacks keeps its common name in the list.
  EXPECT_EQ(ts790.modeList[4].name, "AM");
}

class KenwoodRadioTest : public ::testing::Test {
 protected:
  KenwoodRadioTest() { Connect(1); }
  void Connect(int model) {
    device = "sim:" + std::to_string(model);
    std::string error;
    session.link.channel = rig.links.Open(device, error);
    session.rig.modelIndex = static_cast<std::int16_t>(model);
    session.rig.modelName = std::string(ModelFor(model).name);
    line().answerOverride = [this](const std::string& command) -> std::optional<std::string> {
      auto answer = answers.find(command);
      if (answer == answers.end()) return std::nullopt;
      return answer->second;
    };
    line().commands.clear();
  }
  test::SimLine& line() { return *rig.links.Line(device); }
  Commands TakeCommands() {
    Commands texts = line().CommandTexts();
    line().commands.clear();
    return texts;
  }

  TestRig rig;
  Session& session = *rig.session;
  std::string device;
  std::map<std::string, std::string> answers;
  Radio& radio = SessionRadio(session);
};

TEST_F(KenwoodRadioTest, AStatusReadAsksTheStatusTheOtherVfoAndTheLock) {
  StatusRequest request;
  request.lock = true;
  const RadioStatus status = radio.ReadStatus(request);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  EXPECT_EQ(status.vfo, Vfo::kA);
  EXPECT_EQ(status.vfoA, 14195000);
  EXPECT_EQ(status.vfoB, 7050000);
  EXPECT_EQ(status.lock, false);

  // On a memory channel both VFOs are asked; stopped after the first.
  answers["IF"] = Status{.vfo = '2'}.Reply();
  int asked = 0;
  request.stop = [&] { return ++asked == 2; };
  const RadioStatus stopped = radio.ReadStatus(request);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FA;"}));
  EXPECT_EQ(stopped.vfo, Vfo::kMemory);
  EXPECT_TRUE(stopped.vfoA);
  EXPECT_FALSE(stopped.vfoB);
  EXPECT_FALSE(stopped.lock);

  // A lock reply that is not "LK0;" or "LK1;" leaves the lock unknown.
  answers["LK"] = "LK;";
  request.stop = nullptr;
  request.status = false;
  EXPECT_FALSE(radio.ReadStatus(request).lock);
  EXPECT_EQ(TakeCommands(), (Commands{"LK;"}));
}

// The meters of a Kenwood radio: the S-meter, on the three that answer SM,
// read after the VFOs and only while the radio receives; the other radios'
// reads stay as they were.
TEST_F(KenwoodRadioTest, TheMetersAreSmOnTheRadiosThatHaveIt) {
  StatusRequest request;
  request.meters = true;
  request.lock = true;
  for (int model : {9, 8, 7}) {
    SCOPED_TRACE(model);
    Connect(model);
    EXPECT_TRUE(radio.Caps().meters.sMeter);
    EXPECT_FALSE(radio.Caps().meters.Transmit());
    line().radio->state().sMeter = 15;
    const RadioStatus status = radio.ReadStatus(request);
    EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "SM;", "LK;"}));
    EXPECT_EQ(status.sMeter, model == 7 ? 6 : 0);
    // Transmitting, the S-meter is not read, nor in a read of the meters
    // alone while the last status had the radio on the air.
    answers["IF"] = Status{.tx = '1'}.Reply();
    EXPECT_FALSE(radio.ReadStatus(request).sMeter);
    EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
    StatusRequest metersAlone{.status = false, .bothVfos = false, .lock = false, .meters = true, .stop = {}};
    EXPECT_FALSE(radio.ReadStatus(metersAlone).sMeter);
    EXPECT_EQ(TakeCommands(), Commands{});
    answers.erase("IF");
    radio.ReadStatus({});
    TakeCommands();
    EXPECT_EQ(radio.ReadStatus(metersAlone).sMeter, model == 7 ? 6 : 0);
    EXPECT_EQ(TakeCommands(), (Commands{"SM;"}));
  }
  for (int model : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(model);
    Connect(model);
    EXPECT_FALSE(radio.Caps().meters.Any());
    EXPECT_FALSE(radio.ReadStatus(request).sMeter);
    EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  }
}

// A radio that leaves SM unanswered: after three misses in a row the read is
// left out for ten seconds, then tried once again; no notice, the link stays.
TEST_F(KenwoodRadioTest, AnUnansweredSMeterIsLeftOutForAWhile) {
  Connect(9);
  answers["SM"] = "";
  StatusRequest request{.status = false, .bothVfos = false, .lock = false, .meters = true, .stop = {}};
  for (int miss = 0; miss < 3; ++miss) {
    EXPECT_FALSE(radio.ReadStatus(request).sMeter);
    EXPECT_EQ(TakeCommands(), (Commands{"SM;"}));
  }
  rig.clock.now += 9.5;
  EXPECT_FALSE(radio.ReadStatus(request).sMeter);
  EXPECT_EQ(TakeCommands(), Commands{});
  EXPECT_FALSE(session.link.waitNoticeShown);
  EXPECT_TRUE(radio.Connected());
  rig.clock.now += 0.5;
  answers.erase("SM");
  EXPECT_EQ(radio.ReadStatus(request).sMeter, -54);
  EXPECT_EQ(TakeCommands(), (Commands{"SM;"}));
  EXPECT_EQ(radio.ReadStatus(request).sMeter, -54);
  EXPECT_EQ(TakeCommands(), (Commands{"SM;"}));
  EXPECT_EQ(session.link.failureCount, 0);
}

// A bad status reply: the other VFO of the last good one is asked, and the
// two VFO fields are known together or not at all.
TEST_F(KenwoodRadioTest, ABadStatusAsksTheOtherVfoOfTheLastGoodOne) {
  answers["IF"] = Status{.vfo = '1'}.Reply();
  radio.ReadStatus({});
  TakeCommands();
  answers["IF"] = "?;";
  const RadioStatus status = radio.ReadStatus({});
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FA;"}));
  EXPECT_FALSE(status.vfo);
  EXPECT_TRUE(status.vfoA);
  EXPECT_FALSE(status.vfoB);

  answers["IF"] = Status{}.Reply();
  answers["FB"] = "FB0001;";
  const RadioStatus badOther = radio.ReadStatus({});
  EXPECT_EQ(badOther.frequency, 14195000);
  EXPECT_FALSE(badOther.vfoA);
  EXPECT_FALSE(badOther.vfoB);
}

TEST_F(KenwoodRadioTest, SettingsAreTheRadiosCommands) {
  radio.SetFrequency(Vfo::kB, 7050120);
  radio.SetFrequency(Vfo::kMemory, 7050120);
  radio.SelectVfo(Vfo::kB);
  radio.SetMode(ModeId::kCw);
  radio.SetMode(ModeId::kPacketUsb);
  radio.SetSplit(true);
  radio.SetRit(true);
  radio.SetXit(false);
  radio.StepOffset(-2);
  radio.ZeroOffset();
  radio.SetLock(true);
  radio.SetTransmit(true);
  radio.SetTransmit(false);
  EXPECT_EQ(TakeCommands(), (Commands{"FB00007050120;", "FN1;", "MD3;", "SP1;", "RT1;", "XT0;", "RD;", "RD;", "RC;",
                                      "LK1;", "TX;", "RX;"}));
  EXPECT_EQ(radio.EmergencyReceive(), "RX;");
  // The TS-950S selects its VFO with "FR".
  Connect(8);
  radio.SelectVfo(Vfo::kA);
  EXPECT_EQ(TakeCommands(), (Commands{"FR0;"}));
}

// A recall sets what the entry holds and the radio takes: an unknown
// frequency and a mode the radio lacks are left out.
TEST_F(KenwoodRadioTest, ARecallSkipsWhatTheEntryOrTheRadioLacks) {
  struct Case {
    const char* name;
    int model;
    MemoryEntry entry;
    Commands commands;
  };
  const Case cases[] = {
      {"split on VFO A",
       1,
       {.vfo = Vfo::kA, .frequency = 14195000, .otherFrequency = 14200000, .mode = ModeId::kUsb, .split = true},
       {"FN1;", "MD2;", "FB00014200000;", "SP1;", "FN0;", "FA00014195000;", "MD2;"}},
      {"no frequency and a letter mode",
       1,
       {.vfo = Vfo::kB, .frequency = std::nullopt, .otherFrequency = 1, .mode = ModeId::kPacketUsb, .split = false},
       {"SP0;", "FN1;"}},
      {"FSK-R on a radio without it",
       1,
       {.vfo = Vfo::kA, .frequency = 7050000, .otherFrequency = 1, .mode = ModeId::kFskReverse, .split = false},
       {"SP0;", "FN0;", "FA00007050000;"}},
      {"the TS-950S names the transmit VFO last",
       8,
       {.vfo = Vfo::kB, .frequency = 7050000, .otherFrequency = 7060000, .mode = ModeId::kCw, .split = true},
       {"FR0;", "MD3;", "FA00007060000;", "FR1;", "FB00007050000;", "MD3;", "FT0;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.model);
    int between = 0;
    radio.RecallMemory(c.entry, [&] { ++between; });
    EXPECT_EQ(TakeCommands(), c.commands);
    EXPECT_EQ(between, static_cast<int>(c.commands.size()) - 1);
  }
}

TEST(MemoryModeField, DigitsForKenwoodModesLettersOtherwise) {
  EXPECT_EQ(ModeField(ModeId::kUsb), "2");
  EXPECT_EQ(ModeField(ModeId::kFskReverse), "9");
  EXPECT_EQ(ModeField(ModeId::kWideFm), "A");
  EXPECT_EQ(ModeField(ModeId::kPacketUsb), "C");
  EXPECT_EQ(ModeField(ModeId::kOther), "L");
  EXPECT_EQ(ModeField(std::nullopt), "");
  EXPECT_EQ(ModeField(ModeId::kNone), "");
  for (int id = 1; id <= static_cast<int>(ModeId::kLastLettered); ++id) {
    const ModeId mode = static_cast<ModeId>(id);
    const std::string field = ModeField(mode);
    if (field.empty()) continue;
    EXPECT_EQ(ModeOfField(field), mode) << field;
  }
  // The letters of files written before the letters after L came stay
  // what they were.
  const std::vector<std::pair<std::string, ModeId>> kept = {
      {"A", ModeId::kWideFm},        {"B", ModeId::kPacketLsb},      {"C", ModeId::kPacketUsb},
      {"D", ModeId::kPacketFm},      {"E", ModeId::kPacketAm},       {"F", ModeId::kSynchronousAm},
      {"G", ModeId::kDoubleSideband}, {"H", ModeId::kNarrowFm},      {"I", ModeId::kNarrowAm},
      {"J", ModeId::kDigitalVoice},  {"K", ModeId::kCwNarrow},       {"L", ModeId::kOther},
  };
  for (const auto& [letter, mode] : kept) EXPECT_EQ(ModeOfField(letter), mode) << letter;
  for (const char* none : {"", " ", "0", "l", "z", "#", "22"}) EXPECT_FALSE(ModeOfField(none)) << none;
}

}  // namespace
}  // namespace velmaro
