/*
 * Checks the text side of talking to a radio through Hamlib: bytes framed into answers, requests
 * built as command lines, answers applied to a RadioStatus, and mode names mapped to ids and
 * memory letters. It then follows a capability dump from text through HamlibCaps to the RadioCaps
 * that the rest of the program uses, including how typed frequencies are read. The last part
 * parses a model list and picks a model by number or name. The dumps come from fixture files, so
 * no radio or rigctld is needed, and no state is shared between tests.
 */
#include "radio/hamlib_protocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "radio/hamlib_models.h"
#include "radio/radio_text.h"
#include "state/memory_state.h"
#include "support/fixture_text.h"

namespace velmaro {
namespace {

// The name is simply appended to "hamlib/", so a caller can reach a neighbouring fixture directory
// by starting it with "../", as the TS-590SG dump does.
std::string Fixture(const std::string& name) { return FixtureText("hamlib/" + name); }

// Feeds one byte at a time and takes an answer as soon as Feed reports it complete, before the
// next byte goes in. The reader is passed by reference because a half-received answer stays inside
// it: a second call with the same reader carries on where the first stopped.
std::vector<HamlibAnswer> Answers(HamlibAnswerReader& reader, std::string_view bytes) {
  std::vector<HamlibAnswer> answers;
  for (char c : bytes) {
    if (reader.Feed(c)) answers.push_back(reader.Take());
  }
  return answers;
}

// The stream holds four complete answers and the start of a fifth, cut in the middle of "currVFO".
// This covers a named value, a bare value, an error with no value, and line ends with a carriage
// return.
TEST(HamlibAnswerReader, FramesAnswersByTheirReportLine) {
  HamlibAnswerReader reader;
  const std::vector<HamlibAnswer> answers =
      Answers(reader,
              "get_freq: VFOA\nFrequency: 14195000\nRPRT 0\nget_func: currVFO LOCK\n1\nRPRT 0\nget_vfo: currVFO\nRPRT "
              "-11\nset_freq: VFOB 7000000\r\nRPRT 0\r\nget_mode: curr");
  // An assertion that ends the test, because the lines below index into the vector.
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].echo, "get_freq: VFOA");
  EXPECT_EQ(answers[0].Field("Frequency"), "14195000");
  // A value without a "Name:" in front is kept as a plain line; the echo before it and the RPRT
  // line after it are not among the lines.
  EXPECT_EQ(answers[1].lines, (std::vector<std::string>{"1"}));
  EXPECT_EQ(answers[2].code, -11);
  EXPECT_TRUE(answers[2].lines.empty());
  // The carriage return is dropped from the echo, and it does not disturb the number in "RPRT 0"
  // either.
  EXPECT_EQ(answers[3].echo, "set_freq: VFOB 7000000");
  EXPECT_EQ(answers[3].code, 0);
  // The rest completes with the next bytes.
  const std::vector<HamlibAnswer> rest = Answers(reader, "VFO\nMode: USB\nPassband: 2400\nRPRT 0\n");
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].Field("Mode"), "USB");
  EXPECT_EQ(rest[0].Field("Passband"), "2400");
  EXPECT_FALSE(rest[0].Field("Frequency").has_value());
}

TEST(HamlibAnswerReader, JunkFailsTheReader) {
  HamlibAnswerReader endless;
  // One byte over the limit with no line end: the reader gives up on the unfinished line itself
  // rather than collecting bytes while it waits for a newline.
  Answers(endless, std::string(HamlibAnswerReader::kLongestLine + 1, 'x'));
  EXPECT_TRUE(endless.Failed());
  HamlibAnswerReader badReport;
  // The report line is recognised, but "zero" is not a number, so the stream can no longer be
  // framed and the reader fails.
  Answers(badReport, "get_freq: VFOA\nRPRT zero\n");
  EXPECT_TRUE(badReport.Failed());
  // Failure lasts until Reset; after it the same reader frames a new answer, with "x" as its echo.
  badReport.Reset();
  EXPECT_EQ(Answers(badReport, "x\nRPRT 0\n").size(), 1u);
}

// The last argument of each request says whether rigctld expects a VFO name in its commands. With
// it, a lock read is "+u currVFO LOCK"; without it, "+u LOCK". The leading "+" asks for the
// extended answer, with the echo and RPRT line that HamlibAnswerReader frames by; the bytes from
// TransmitOffBytes go without it.
TEST(HamlibRequests, EachReadAndSettingInBothForms) {
  // A row fills just one of vfoAware and plain, the form its request was built for, and leaves the
  // other empty.
  struct Case {
    std::string request, vfoAware, plain;
  };
  // In the split rows the VFO on the wire is the transmitting one: split on with kB sends VFOA,
  // the other VFO, while split off with kA sends VFOA, the same one.
  const Case cases[] = {
      {ReadRequest(HamlibRead::kFrequencyB, true), "+f VFOB\n", ""},
      {ReadRequest(HamlibRead::kFrequency, false), "", "+f\n"},
      {ReadRequest(HamlibRead::kLock, true), "+u currVFO LOCK\n", ""},
      {ReadRequest(HamlibRead::kLock, false), "", "+u LOCK\n"},
      {ReadRequest(HamlibRead::kVfo, true), "+v\n", ""},
      {SetFrequencyRequest(Vfo::kA, 144300000, true), "+F VFOA 144300000\n", ""},
      {SetFrequencyRequest(Vfo::kA, 144300000, false), "", "+F 144300000\n"},
      {SelectVfoRequest(Vfo::kMemory, true), "+V MEM\n", ""},
      {SetModeRequest("PKTUSB", true), "+M currVFO PKTUSB -1\n", ""},
      {SetSplitRequest(true, Vfo::kB, true), "+S currVFO 1 VFOA\n", ""},
      {SetSplitRequest(false, Vfo::kA, false), "", "+S 0 VFOA\n"},
      {SetOffsetRequest(true, -40, true), "+Z currVFO -40\n", ""},
      {SetTransmitRequest(true, false), "", "+T 1\n"},
      {TransmitOffBytes(true), "T currVFO 0\n", ""},
      {TransmitOffBytes(false), "", "T 0\n"},
  };
  // An empty vfoAware selects plain as the expected text, so a row with both filled would have its
  // plain form ignored.
  for (const Case& c : cases) EXPECT_EQ(c.request, c.vfoAware.empty() ? c.plain : c.vfoAware);
}

// All answers go into one status, so a read that wrote outside its own fields would show up in the
// checks at the end.
TEST(HamlibRequests, AnswersFillTheirFieldsOnly) {
  // Builds an answer as the reader would deliver it; the code defaults to 0, success, so only
  // failures need to name one.
  const auto answer = [](std::vector<std::string> lines, int code = 0) {
    return HamlibAnswer{.echo = "x", .lines = std::move(lines), .code = code};
  };
  RadioStatus status;
  ApplyRead(HamlibRead::kFrequencyA, answer({"Frequency: 1296200000"}), status);
  // A frequency written with decimals is still read as whole hertz: 7050000.000000 becomes
  // 7050000.
  ApplyRead(HamlibRead::kFrequencyB, answer({"Frequency: 7050000.000000"}), status);
  ApplyRead(HamlibRead::kMode, answer({"Mode: PKTUSB", "Passband: 3000"}), status);
  // "Sub" is taken as the second VFO, so it is stored as kB.
  ApplyRead(HamlibRead::kVfo, answer({"VFO: Sub"}), status);
  // One read that fills two fields, the split state and the transmitting VFO.
  ApplyRead(HamlibRead::kSplit, answer({"Split: 1", "TX VFO: VFOA"}), status);
  ApplyRead(HamlibRead::kXitOffset, answer({"XIT: -250"}), status);
  ApplyRead(HamlibRead::kRitOn, answer({"1"}), status);
  ApplyRead(HamlibRead::kTransmit, answer({"PTT: 0"}), status);
  // A failed read leaves its field unknown.
  ApplyRead(HamlibRead::kLock, answer({}, kHamlibTimedOut), status);
  // Here the report is success but the value is not a number; the field stays unknown instead of
  // becoming 0.
  ApplyRead(HamlibRead::kRitOffset, answer({"RIT: junk"}), status);
  EXPECT_EQ(status.vfoA, 1296200000);
  EXPECT_EQ(status.vfoB, 7050000);
  EXPECT_EQ(status.mode, ModeId::kPacketUsb);
  EXPECT_EQ(status.vfo, Vfo::kB);
  EXPECT_EQ(status.split, true);
  EXPECT_EQ(status.transmitVfo, Vfo::kA);
  EXPECT_EQ(status.xitOffset, -250);
  EXPECT_EQ(status.rit, true);
  EXPECT_EQ(status.transmitting, false);
  EXPECT_FALSE(status.lock.has_value());
  EXPECT_FALSE(status.ritOffset.has_value());
  // No kFrequency answer was applied, and the reads of VFO A and B must not fill the current
  // frequency in its place, even with the current VFO known.
  EXPECT_FALSE(status.frequency.has_value());
}

TEST(HamlibModes, EveryHamlibModeHasAnIdOfItsOwnAndAMemoryLetter) {
  // Each mode Hamlib 4.5.4 tells apart, by the name it writes, with the
  // letter a memory file keeps it as (the README's table).
  const std::vector<std::pair<std::string, std::string>> modes = {
      {"LSB", "1"},     {"USB", "2"},     {"CW", "3"},       {"FM", "4"},     {"AM", "5"},     {"RTTY", "6"},
      {"CWR", "7"},     {"RTTYR", "9"},   {"WFM", "A"},      {"PKTLSB", "B"}, {"PKTUSB", "C"}, {"FM-D", "D"},
      {"AM-D", "E"},    {"AMS", "F"},     {"DSB", "G"},      {"FMN", "H"},    {"AMN", "I"},    {"C4FM", "J"},
      {"CWN", "K"},     {"PKTFMN", "M"},  {"SAM", "N"},      {"SAL", "O"},    {"SAH", "P"},    {"ECSSUSB", "Q"},
      {"ECSSLSB", "R"}, {"FAX", "S"},     {"P25", "T"},      {"D-STAR", "U"}, {"DPMR", "V"},   {"NXDN-VN", "W"},
      {"NXDN-N", "X"},  {"DCR", "Y"},     {"PSK", "Z"},      {"PSKR", "a"},   {"SPEC", "b"},   {"IQ", "c"},
      {"ISBUSB", "d"},  {"ISBLSB", "e"},  {"USB-D1", "f"},   {"USB-D2", "g"}, {"USB-D3", "h"}, {"LSB-D1", "i"},
      {"LSB-D2", "j"},  {"LSB-D3", "k"},
  };
  // Collects the ids seen so far; an insert that adds nothing means two names share an id.
  std::set<ModeId> ids;
  RadioCaps caps;
  for (const auto& [name, letter] : modes) {
    SCOPED_TRACE(name);
    const ModeId id = ModeOfHamlibName(name);
    EXPECT_NE(id, ModeId::kOther);
    EXPECT_TRUE(ids.insert(id).second) << "a second mode with this id";
    // The letter has to survive the trip to a memory file and back. Upper and lower case are
    // different letters: "A" is WFM and "a" is PSKR.
    EXPECT_EQ(ModeField(id), letter);
    EXPECT_EQ(ModeOfField(letter), id);
    caps.modes.push_back({id, name});
  }
  // Runs only after caps holds the whole table, so each name is looked up among all the others and
  // not just those added before it.
  for (const auto& [name, letter] : modes) EXPECT_EQ(HamlibNameOfMode(caps, ModeOfHamlibName(name)), name);
  // Other names Hamlib takes for the same modes.
  const std::vector<std::pair<std::string, std::string>> aliases = {
      {"PKTFM", "FM-D"}, {"PKTAM", "AM-D"}, {"CW-R", "CWR"}, {"RTTY-R", "RTTYR"}, {"LSB-D", "PKTLSB"}, {"USB-D", "PKTUSB"},
  };
  // Only the ids are compared: an alias is accepted on reading, while the name sent back is the
  // one in the radio's own list.
  for (const auto& [alias, name] : aliases) EXPECT_EQ(ModeOfHamlibName(alias), ModeOfHamlibName(name)) << alias;
  EXPECT_EQ(ModeOfHamlibName("XYZZY"), ModeId::kOther);
  EXPECT_EQ(ModeOfHamlibName("None"), ModeId::kNone);
  EXPECT_EQ(HamlibNameOfMode(caps, ModeId::kOther), "");
}

TEST(HamlibCapsTest, OneModeAnIdInTheRadiosList) {
  // PKTFM and FM-D share an id, so the first one listed stays and FM-D is dropped. NEWMODE and
  // OTHERNEW both become kOther, so only NEWMODE stays, and it moves behind AM-D although the
  // radio lists it earlier.
  HamlibCaps hamlib;
  // Two names of one mode, and two modes the program has no id for.
  hamlib.modes = {"USB", "PKTFM", "FM-D", "NEWMODE", "OTHERNEW", "AM-D"};
  const RadioCaps caps = RadioCapsOf(hamlib, 10);
  std::vector<std::string> names;
  for (const ModeInfo& mode : caps.modeList) names.push_back(mode.name);
  EXPECT_EQ(names, (std::vector<std::string>{"USB", "PKTFM", "AM-D", "NEWMODE"}));
}

// Each mode Hamlib tells apart is a mode of its own here: two of them on one
// ModeId would show, store and set one as the other.
TEST(HamlibModes, DistinctHamlibModesHaveDistinctIds) {
  const std::string_view names[] = {"LSB",    "USB",    "CW",    "FM",    "AM",  "RTTY", "CWR", "RTTYR", "WFM",
                                    "PKTLSB", "PKTUSB", "PKTFM", "PKTAM", "AMS", "DSB",  "FMN", "AMN",   "CWN"};
  // Keeps the name that first took each id, because emplace leaves an existing entry alone; a
  // failure can then report both names of the clash.
  std::map<ModeId, std::string_view> seen;
  for (const std::string_view name : names) {
    const ModeId id = ModeOfHamlibName(name);
    EXPECT_NE(id, ModeId::kOther) << name;
    const auto [where, fresh] = seen.emplace(id, name);
    EXPECT_TRUE(fresh) << name << " has the id of " << where->second;
  }
}

TEST(HamlibCapsTest, TheTs850FromItsDumpCaps) {
  const HamlibCaps hamlib = ParseDumpCaps(Fixture("ts850_dump_caps.txt"));
  EXPECT_EQ(hamlib.modelName, "TS-850");
  EXPECT_EQ(hamlib.maker, "Kenwood");
  EXPECT_EQ(hamlib.maxRit, 1270);
  // The second argument becomes the step of the RIT offset, 20 here, while its upper limit of 1270
  // comes from the dump.
  const RadioCaps caps = RadioCapsOf(hamlib, 20);
  EXPECT_EQ(caps.name, "TS-850");
  EXPECT_FALSE(caps.receiverOnly);
  // Must hold before front() is called below, which is undefined on an empty vector.
  ASSERT_FALSE(caps.receive.empty());
  EXPECT_EQ(caps.receive.front().low, 100000);
  EXPECT_EQ(caps.receive.front().high, 30000000);
  EXPECT_FALSE(caps.transmit.empty());
  std::vector<std::string> modes;
  for (const ModeInfo& mode : caps.modeList) modes.push_back(mode.name);
  EXPECT_EQ(modes, (std::vector<std::string>{"LSB", "USB", "CW", "FM", "AM", "RTTY", "CWR", "RTTYR"}));
  // Hamlib's TS-850 driver has RIT and XIT only as an offset, and the lock.
  EXPECT_FALSE(caps.has.rit);
  EXPECT_FALSE(caps.has.xit);
  EXPECT_TRUE(caps.has.offsetStep);
  EXPECT_TRUE(caps.has.lock);
  EXPECT_TRUE(caps.has.ptt);
  EXPECT_TRUE(caps.has.vfoRead);
  EXPECT_EQ(caps.rit.step, 20);
  EXPECT_EQ(caps.rit.high, 1270);
  EXPECT_EQ(caps.megahertzDigits, 2);
}

// An offset the radio sets but cannot read back does not step: each step
// goes from the offset read last, and there would be none.
TEST(HamlibCapsTest, AnOffsetWithoutItsReadDoesNotStep) {
  std::string text = Fixture("ts850_dump_caps.txt");
  const std::string readRow = "Can get RIT:\tY";
  // Guards the replace below: if the row were missing, find would return npos and replace would
  // throw. The unedited dump does allow stepping, as the TS-850 test shows, so this single row
  // decides the result.
  ASSERT_NE(text.find(readRow), std::string::npos);
  text.replace(text.find(readRow), readRow.size(), "Can get RIT:\tN");
  const RadioCaps caps = RadioCapsOf(ParseDumpCaps(text), 20);
  EXPECT_FALSE(caps.has.offsetStep);
}

TEST(HamlibCapsTest, TheIc7300HasNoVfoReadAndModesBeyondTheKenwoods) {
  const RadioCaps caps = RadioCapsOf(ParseDumpCaps(Fixture("ic7300_dump_caps.txt")), 10);
  EXPECT_EQ(caps.name, "IC-7300");
  EXPECT_FALSE(caps.has.vfoRead);
  EXPECT_TRUE(caps.has.rit && caps.has.xit);
  // Its data modes each with an id of its own: FM-D and AM-D are two.
  std::vector<std::pair<ModeId, std::string>> modes;
  // Id and name are checked together, since the name stays as the radio writes it: kFsk goes with
  // "RTTY", and kPacketFm with "FM-D" rather than "PKTFM".
  for (const ModeInfo& mode : caps.modeList) modes.emplace_back(mode.id, mode.name);
  EXPECT_EQ(modes, (std::vector<std::pair<ModeId, std::string>>{
                       {ModeId::kLsb, "LSB"},
                       {ModeId::kUsb, "USB"},
                       {ModeId::kCw, "CW"},
                       {ModeId::kFm, "FM"},
                       {ModeId::kAm, "AM"},
                       {ModeId::kFsk, "RTTY"},
                       {ModeId::kCwReverse, "CWR"},
                       {ModeId::kFskReverse, "RTTYR"},
                       {ModeId::kPacketLsb, "PKTLSB"},
                       {ModeId::kPacketUsb, "PKTUSB"},
                       {ModeId::kPacketFm, "FM-D"},
                       {ModeId::kPacketAm, "AM-D"},
                   }));
}

// What the radio's rigctld lists of its controls is in its RadioCaps: levels
// with their ranges, read or set, functions, power, morse, voice memories.
TEST(HamlibCapsTest, TheIc7300sControlsAsItsRigctldListsThem) {
  const RadioCaps caps = RadioCapsOf(ParseDumpCaps(Fixture("ic7300_dump_caps.txt")), 10);
  // FindLevel returns null for a level that is not listed, as the NOSUCH check shows, so each
  // pointer is asserted before its first use.
  const LevelCaps* speed = caps.FindLevel("KEYSPD");
  ASSERT_NE(speed, nullptr);
  EXPECT_TRUE(speed->read && speed->set);
  EXPECT_EQ(speed->low, 6);
  EXPECT_EQ(speed->high, 48);
  EXPECT_EQ(speed->step, 1);
  // A level can be readable without being settable, so the two flags are checked apart.
  const LevelCaps* strength = caps.FindLevel("STRENGTH");
  ASSERT_NE(strength, nullptr);
  EXPECT_TRUE(strength->read);
  EXPECT_FALSE(strength->set);
  EXPECT_EQ(caps.FindLevel("NOSUCH"), nullptr);
  const FunctionCaps* tuner = caps.FindFunction("TUNER");
  ASSERT_NE(tuner, nullptr);
  EXPECT_TRUE(tuner->read && tuner->set);
  EXPECT_TRUE(caps.has.powerStatus && caps.has.morse && caps.has.voiceMemory && caps.has.passThrough);
  EXPECT_TRUE(caps.has.dataKeying);
  // The TS-590SG's driver has no voice memories.
  EXPECT_FALSE(RadioCapsOf(ParseDumpCaps(Fixture("../rigctld/dump_caps_ts590sg.txt")), 10).has.voiceMemory);
}

TEST(HamlibCapsTest, TheLevelsOfALevelLine) {
  // An entry is a name with an optional "(low..high/step)". SPECTRUM_REF shows a negative bound
  // and a fractional step; AF has no range and is kept with an upper bound of 0. The blanks at
  // both ends produce no empty entries.
  const std::vector<LevelCaps> levels = ParseLevelList(" SPECTRUM_REF(-20..20/0.5) RAWSTR(0..255/0) AF ");
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[0].name, "SPECTRUM_REF");
  EXPECT_EQ(levels[0].low, -20);
  EXPECT_EQ(levels[0].high, 20);
  EXPECT_EQ(levels[0].step, 0.5);
  EXPECT_EQ(levels[1].name, "RAWSTR");
  EXPECT_EQ(levels[1].high, 255);
  EXPECT_EQ(levels[2].name, "AF");
  EXPECT_EQ(levels[2].high, 0);
}

// With no transmit range the radio counts as a receiver, and the controls that only matter for
// transmitting are off too.
TEST(HamlibCapsTest, TheR5000IsAReceiver) {
  const RadioCaps caps = RadioCapsOf(ParseDumpCaps(Fixture("r5000_dump_caps.txt")), 10);
  EXPECT_TRUE(caps.receiverOnly);
  EXPECT_TRUE(caps.transmit.empty());
  EXPECT_FALSE(caps.has.ptt || caps.has.split || caps.has.xit);
}

TEST(HamlibCapsTest, TheDummyFromItsDumpState) {
  // This dump has no model or maker names, so a name is made from the model number. Modes are sets
  // of bits in it, and the expected names follow the bits upwards, beginning with AM at the
  // lowest.
  const HamlibCaps hamlib = ParseDumpStateCaps(Fixture("dummy_dump_state.txt"));
  EXPECT_EQ(hamlib.modelName, "Hamlib model 1");
  ASSERT_EQ(hamlib.receive.size(), 1u);
  EXPECT_EQ(hamlib.receive[0].high, 1500000000);
  EXPECT_EQ(hamlib.transmit.size(), 1u);
  EXPECT_EQ(hamlib.modes, (std::vector<std::string>{"AM", "CW", "USB", "LSB", "RTTY", "FM", "WFM", "CWR", "RTTYR"}));
  EXPECT_EQ(hamlib.maxRit, 9990);
  EXPECT_EQ(hamlib.maxXit, 9990);
  // Every function bit set: the lock, RIT and XIT among them.
  for (const char* function : {"LOCK", "RIT", "XIT"}) {
    EXPECT_NE(std::find(hamlib.getFunctions.begin(), hamlib.getFunctions.end(), function), hamlib.getFunctions.end())
        << function;
  }
}

TEST(HamlibCapsTest, TypedMegahertzDigitsFollowTheBottomOfTheRange) {
  struct Case {
    Hertz low;
    int digits;
  };
  // The top is the same 99 GHz in each row, so only the bottom can change the result. The count is
  // that of the digits in the bottom's megahertz, but at least two: 144 gives 3, 1240 gives 4,
  // 10000 gives 5, and 30 kHz still gives 2.
  for (const Case& c : {Case{30'000, 2}, Case{144'000'000, 3}, Case{1'240'000'000, 4}, Case{10'000'000'000, 5}}) {
    HamlibCaps hamlib;
    hamlib.receive = {{c.low, 99'000'000'000}};
    EXPECT_EQ(RadioCapsOf(hamlib, 10).megahertzDigits, c.digits) << c.low;
  }
}

TEST(HamlibCapsTest, APointEndsTheMegahertzOnARadioFromHfToVhf) {
  struct Case {
    std::vector<HertzRange> receive;
    bool atPoint;
    Hertz typed;  // what "144.3" is
  };
  // Under the rule of two megahertz digits "144.3" splits after "14" and reads as 14.43 MHz, which
  // suits a radio that ends at 74.8 MHz. A range that starts at HF and passes 100 MHz needs the
  // point to decide instead. A radio starting at 144 MHz already has three digits and reads 144.3
  // MHz without that.
  const std::vector<Case> cases = {
      {{{30'000, 199'999'999}, {400'000'000, 470'000'000}}, true, 144'300'000},  // IC-705
      {{{30'000, 74'800'000}}, false, 14'430'000},                                 // IC-7300: the Kenwood rule
      {{{144'000'000, 148'000'000}}, false, 144'300'000},                         // VHF alone: three digits
      {{{150'000, 1'500'000'000}}, true, 144'300'000},                            // the dummy
  };
  for (const Case& c : cases) {
    HamlibCaps hamlib;
    hamlib.receive = c.receive;
    const RadioCaps caps = RadioCapsOf(hamlib, 10);
    SCOPED_TRACE(c.receive.back().high);
    EXPECT_EQ(caps.megahertzBeforePoint, c.atPoint);
    EXPECT_EQ(TypedHertz("144.3", caps), c.typed);
    // Only radios that start below 100 MHz are asked for 14.2 and 7.05 MHz. These must come out
    // the same whether the point or the two-digit rule decides.
    if (c.receive.front().low < 100'000'000) {
      EXPECT_EQ(TypedHertz("14.2", caps), 14'200'000);
      EXPECT_EQ(TypedHertz("7.05", caps), 7'050'000);
    }
  }
  // The dummy's own range from its \dump_state.
  EXPECT_TRUE(RadioCapsOf(ParseDumpStateCaps(Fixture("dummy_dump_state.txt")), 10).megahertzBeforePoint);
  EXPECT_FALSE(RadioCapsOf(ParseDumpCaps(Fixture("ts850_dump_caps.txt")), 20).megahertzBeforePoint);
}

// Starts with a line of debug output and a header, neither of which is a model. Some names contain
// blanks, such as "Dummy No VFO", so a row cannot be split at blanks.
const char kList[] =
    "initrigs4_dummy: _init called\n"
    " Rig #  Mfg                    Model                   Version         Status      Macro\n"
    "     1  Hamlib                 Dummy                   20221128.0      Stable      RIG_MODEL_DUMMY\n"
    "     6  Hamlib                 Dummy No VFO            20220510.0      Stable      RIG_MODEL_DUMMY_NOVFO\n"
    "  2009  Kenwood                TS-850                  20230109.0      Stable      RIG_MODEL_TS850\n"
    "  2012  Kenwood                TS-950S                 20230109.1      Stable      RIG_MODEL_TS950S\n"
    "  2013  Kenwood                TS-950SDX               20230109.1      Stable      RIG_MODEL_TS950SDX\n"
    "  3073  Icom                   IC-7300                 20230109.10     Stable      RIG_MODEL_IC7300\n"
    "  3081  Icom                   IC-9700                 20230109.10     Stable      RIG_MODEL_IC9700\n";

TEST(HamlibModelsTest, TheListReadsByItsColumns) {
  const std::vector<HamlibModel> models = ParseModelList(kList);
  ASSERT_EQ(models.size(), 7u);
  EXPECT_EQ(models[1].number, 6);
  EXPECT_EQ(models[1].name, "Dummy No VFO");
  EXPECT_EQ(models[5].maker, "Icom");
  EXPECT_EQ(models[5].name, "IC-7300");
}

TEST(HamlibModelsTest, TheWordChoosesOneModelOrListsTheCandidates) {
  const std::vector<HamlibModel> models = ParseModelList(kList);
  // A number of 0 means no single model was chosen: either several fit and are listed in
  // candidates, or nothing fits and candidates is empty too.
  struct Case {
    std::string word;
    int number;
    std::vector<int> candidates;
  };
  // "ts-950s" is also the beginning of TS-950SDX, yet it picks 2012 because it is a whole name;
  // "TS-95" is only part of both names, so both are offered. A word of digits is a model number,
  // and 4242 is not in the list.
  const Case cases[] = {
      {"3073", 3073, {}},
      {"IC-7300", 3073, {}},
      {"ic-7300", 3073, {}},
      {"Icom IC-9700", 3081, {}},
      // The whole name wins over the longer ones that hold it.
      {"Dummy", 1, {}},
      {"ts-950s", 2012, {}},
      {"950SDX", 2013, {}},
      {"TS-95", 0, {2012, 2013}},
      {"IC-", 0, {3073, 3081}},
      {"FT-991A", 0, {}},
      {"4242", 0, {}},
      // Case, blanks and hyphens do not count.
      {"ic7300", 3073, {}},
      {"IC 7300", 3073, {}},
      {"i-c 7 3 0 0", 3073, {}},
      {"icom ic7300", 3073, {}},
      {"TS950SDX", 2013, {}},
      {"ts 95", 0, {2012, 2013}},
  };
  for (const Case& c : cases) {
    const ModelChoice choice = ChooseModel(models, c.word);
    EXPECT_EQ(choice.number, c.number) << c.word;
    std::vector<int> numbers;
    for (const HamlibModel& model : choice.candidates) numbers.push_back(model.number);
    EXPECT_EQ(numbers, c.candidates) << c.word;
    // Only a name that fits nothing gets a nearest one.
    if (c.number != 0 || !c.candidates.empty()) {
      EXPECT_FALSE(choice.nearest) << c.word;
    }
  }
}

TEST(HamlibModelsTest, ANameThatFitsNothingSuggestsTheNearest) {
  const std::vector<HamlibModel> models = ParseModelList(kList);
  // TS-950SX is one letter away from both TS-950S and TS-950SDX, and 2012, the first of them in
  // the list, is suggested. An unknown number or a blank word gets no suggestion.
  const struct {
    const char* word;
    int nearest;  // 0: none suggested
  } cases[] = {
      {"IC-7301", 3073}, {"ic7030", 3073}, {"IC-9800", 3081}, {"TS-950SX", 2012},
      {"Icom IC-9710", 3081}, {"dumy", 1}, {"4242", 0}, {"  ", 0},
  };
  for (const auto& c : cases) {
    const ModelChoice choice = ChooseModel(models, c.word);
    // A suggestion is never a choice: the number stays 0 however close the nearest name is.
    EXPECT_EQ(choice.number, 0) << c.word;
    EXPECT_EQ(choice.nearest ? choice.nearest->number : 0, c.nearest) << c.word;
  }
}

}  // namespace
}  // namespace velmaro
