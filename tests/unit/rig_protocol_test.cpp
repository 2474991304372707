// The rigctld protocol core in-process: how lines become commands, the
// answers in both forms, the refusals per model, and a whole session that
// Hamlib's rigctld answered (tests/fixtures/rigctld) replayed against a
// radio in the simulator's start state.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "radio/kenwood_radio.h"
#include "server/rig_protocol.h"
#include "support/fixture_text.h"

namespace velmaro {
namespace {

std::string Fixture(const std::string& name) { return FixtureText("rigctld/" + name); }

// A radio that takes every setting, as velmaro-sim does, in its start state.
class FakeRig : public RigAccess {
 public:
  // VFO A on 14.195 MHz is in use, VFO B is on 7.05 MHz, and mode digit 2 is USB. Many expected
  // answers below rest on these numbers. Members not listed here keep their defaults; a test that
  // needs another statusLength sets it afterwards.
  RigView view{14195000, 7050000, 0, 2, false, false, false, false, 0};
  // The two errors are separate so that a test can make settings fail while reads still work, and
  // then read back what the radio holds.
  int readError = kRigOk;
  int setError = kRigOk;
  std::vector<std::string> settings;

  int Read(RigView& out) override {
    out = view;
    return readError;
  }
  int SetFrequency(int vfo, std::int64_t hertz) override {
    settings.push_back("freq " + std::to_string(vfo) + " " + std::to_string(hertz));
    if (setError == kRigOk) (vfo == 1 ? view.frequencyB : view.frequencyA) = hertz;
    return setError;
  }
  int SetMode(int digit) override {
    settings.push_back("mode " + std::to_string(digit));
    if (setError == kRigOk) view.modeDigit = digit;
    return setError;
  }
  int SelectVfo(int vfo) override {
    settings.push_back("vfo " + std::to_string(vfo));
    if (setError == kRigOk) view.vfo = vfo;
    return setError;
  }
  int SetTransmit(int keying) override {
    const bool on = keying != 0;
    settings.push_back(keying > 1 ? "tx " + std::to_string(keying) : on ? "tx" : "rx");
    if (setError == kRigOk) view.transmitting = on;
    return setError;
  }
  int SetSplit(bool on) override {
    settings.push_back(on ? "split on" : "split off");
    if (setError == kRigOk) view.split = on;
    return setError;
  }
  int SetOffset(bool xit, bool on, int hertz) override {
    settings.push_back(std::string(xit ? "xit " : "rit ") + std::to_string(hertz));
    if (setError != kRigOk) return setError;
    (xit ? view.xit : view.rit) = on;
    if (on) view.offset = hertz / 10 * 10;
    return kRigOk;
  }
  // The radio's filter, as velmaro-sim starts it ("FL007007").
  std::string filter = "FL007007;";
  int sMeter = 0;
  bool locked = false;
  std::string rawReply;
  int ReadPassband(int& hertz) override {
    settings.push_back("read filter");
    hertz = FilterPassband(filter);
    return readError;
  }
  int SetPassband(int hertz) override {
    settings.push_back("filter " + std::to_string(hertz));
    filter = "FL" + std::string(FilterCodes(hertz)) + ";";
    return setError;
  }
  // The S-meter as the Kenwood link gives it for the model answered.
  int model = 0;
  int ReadLevel(std::string_view name, int& value) override {
    value = name == "RAWSTR" ? sMeter : SMeterStrength(model, sMeter);
    return readError;
  }
  int ReadLock(bool& on) override {
    on = locked;
    return readError;
  }
  int SetLock(bool on) override {
    settings.push_back(on ? "lock on" : "lock off");
    if (setError == kRigOk) locked = on;
    return setError;
  }
  int SelectMemory(int channel) override {
    settings.push_back("memory " + std::to_string(channel));
    if (setError == kRigOk) view.memoryChannel = channel;
    return setError;
  }
  int SendRaw(const std::string& command, std::string& reply) override {
    settings.push_back("raw " + command);
    reply = rawReply;
    return setError;
  }
  // A radio behind rigctld: what its rigctld answers to what is passed to it.
  std::vector<std::string> passLines;
  int passError = kRigOk;
  int PassThrough(const RigCommand& command, std::vector<std::string>& lines) override {
    std::string text = "pass " + std::string(command.name);
    for (const std::string& arg : command.args) text += " " + arg;
    settings.push_back(text);
    lines = passLines;
    return passError;
  }
};

// A radio behind rigctld as the Hamlib link shows it: its modes by Hamlib's
// names (the data modes among them), its passband as it reports it.
RigCaps BehindRigctld() {
  RigCaps caps = RigCapsFor(9);
  caps.behindRigctld = true;
  caps.filter = true;
  caps.dumpCaps = "Model name:\tIC-7300\nMode list: LSB USB CW PKTLSB PKTUSB\n";
  caps.modes = {{ModeId::kLsb, "LSB"}, {ModeId::kUsb, "USB"}, {ModeId::kCw, "CW"},
                {ModeId::kPacketLsb, "PKTLSB"}, {ModeId::kPacketUsb, "PKTUSB"}};
  return caps;
}

std::string AnswerBehind(FakeRig& rig, const std::string& line) {
  RigClientState client;
  RigCommandReader reader;
  std::string text;
  for (const RigCommand& command : reader.Take(line)) text += AnswerCommand(command, BehindRigctld(), rig, client).text;
  return text;
}

// The answers to the commands of one line, joined, for a model.
std::string Answer(FakeRig& rig, int model, const std::string& line, RigClientState& client,
                   RigCommandReader& reader) {
  std::string text;
  rig.model = model;
  for (const RigCommand& command : reader.Take(line)) {
    text += AnswerCommand(command, RigCapsFor(model), rig, client).text;
  }
  return text;
}

// Everything is new for each call, so cases that use this form cannot influence one another and
// their order does not matter.
std::string Answer(int model, const std::string& line) {
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  return Answer(rig, model, line, client, reader);
}

// The radio's own modes by Hamlib's names: a data mode set and read back,
// with the passband the radio reports.
TEST(RigProtocolTest, ARadioBehindRigctldHasItsOwnModes) {
  FakeRig rig;
  EXPECT_EQ(AnswerBehind(rig, "M PKTUSB -1"), "RPRT 0\n");
  EXPECT_EQ(rig.settings, (std::vector<std::string>{"mode " + std::to_string(static_cast<int>(ModeId::kPacketUsb))}));
  rig.view.passband = 3000;
  EXPECT_EQ(AnswerBehind(rig, "m"), "PKTUSB\n3000\n");
  EXPECT_EQ(AnswerBehind(rig, "+m"), "get_mode:\nMode: PKTUSB\nPassband: 3000\nRPRT 0\n");
  // 0, the normal passband, is the radio's rigctld's to choose.
  rig.settings.clear();
  EXPECT_EQ(AnswerBehind(rig, "M USB 0"), "RPRT 0\n");
  EXPECT_EQ(rig.settings, (std::vector<std::string>{"mode 2", "filter 0"}));
  // A mode the radio lacks, by name.
  EXPECT_EQ(AnswerBehind(rig, "M AM -1"), "RPRT -1\n");
  // The Kenwood link as always: its digits' names.
  EXPECT_EQ(Answer(9, "M PKTUSB -1"), "RPRT -1\n");
}

// What the server does not keep goes to the radio's rigctld and is answered
// in the client's form: the values alone in the plain form, labelled in the
// extended one; rigctld's own commands are not passed.
TEST(RigProtocolTest, WhatTheServerDoesNotKeepGoesToTheRadiosRigctld) {
  struct Case {
    std::string line;
    std::vector<std::string> lines;  // what the radio's rigctld answers
    int error;
    std::string passed;  // "" for nothing passed
    std::string answer;
  };
  const Case cases[] = {
      {"l STRENGTH", {"-54"}, kRigOk, "pass get_level STRENGTH", "-54\n"},
      {"+l SWR", {"1.500000"}, kRigOk, "pass get_level SWR", "get_level: SWR\n1.500000\nRPRT 0\n"},
      {"L RFPOWER 0.5", {}, kRigOk, "pass set_level RFPOWER 0.5", "RPRT 0\n"},
      {"u LOCK", {"0"}, kRigOk, "pass get_func LOCK", "0\n"},
      {"U TUNER 1", {}, kRigOk, "pass set_func TUNER 1", "RPRT 0\n"},
      {"\\get_powerstat", {"Power Status: 1"}, kRigOk, "pass get_powerstat", "1\n"},
      {"+\\get_powerstat", {"Power Status: 1"}, kRigOk, "pass get_powerstat",
       "get_powerstat:\nPower Status: 1\nRPRT 0\n"},
      {"\\set_powerstat 0", {}, kRigOk, "pass set_powerstat 0", "RPRT 0\n"},
      {"b CQ TEST", {}, kRigOk, "pass send_morse CQ TEST", "RPRT 0\n"},
      {"\\stop_morse", {}, kRigOk, "pass stop_morse", "RPRT 0\n"},
      {"\\send_voice_mem 2", {}, kRigOk, "pass send_voice_mem 2", "RPRT 0\n"},
      {"\\get_clock", {"2027-01-03T22:15:00.000+00:00"}, kRigOk, "pass get_clock",
       "2027-01-03T22:15:00.000+00:00\n"},
      {"_", {"Info: IC-7300"}, kRigOk, "pass get_info", "IC-7300\n"},
      {"p BACKLIGHT", {}, kRigNotAvailable, "pass get_parm BACKLIGHT", "RPRT -11\n"},
      {"\\get_modes", {"Modes: USB LSB", "Bandwidths:", "\tUSB\tNormal: 2.4000 kHz"}, kRigOk, "pass get_modes",
       "USB LSB\nBandwidths:\n\tUSB\tNormal: 2.4000 kHz\n"},
      {"\\pause 1", {}, kRigOk, "", "RPRT -11\n"},
      {"\\set_separator ;", {}, kRigOk, "", "RPRT -11\n"},
  };
  for (const Case& c : cases) {
    FakeRig rig;
    rig.passLines = c.lines;
    rig.passError = c.error;
    EXPECT_EQ(AnswerBehind(rig, c.line), c.answer) << c.line;
    EXPECT_EQ(rig.settings, c.passed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.passed})
        << c.line;
  }
  // On the Kenwood link nothing is passed: a level the radio lacks as rigctld says.
  FakeRig kenwood;
  RigClientState client;
  RigCommandReader reader;
  EXPECT_EQ(Answer(kenwood, 9, "l SWR", client, reader), "RPRT -11\n");
  EXPECT_TRUE(kenwood.settings.empty());
}

// "T 2" and "T 3" reach the radio as asked (the Kenwood link keys them as
// "T 1", its one transmit command), and "t" answers what the radio reports.
TEST(RigProtocolTest, DataPttIsAskedOfTheRadioAsTheClientAsked) {
  for (const int model : {9, 0}) {
    FakeRig rig;
    const auto answer = [&](const std::string& line) {
      if (model == 0) return AnswerBehind(rig, line);
      RigClientState client;
      RigCommandReader reader;
      return Answer(rig, model, line, client, reader);
    };
    EXPECT_EQ(answer("T 3"), "RPRT 0\n");
    EXPECT_EQ(answer("T 0"), "RPRT 0\n");
    EXPECT_EQ(answer("T 2"), "RPRT 0\n");
    EXPECT_EQ(rig.settings, (std::vector<std::string>{"tx 3", "rx", "tx 2"})) << model;
    rig.view.keying = 3;
    EXPECT_EQ(answer("t"), "3\n");
    EXPECT_EQ(answer("T 4"), "RPRT -1\n");
  }
}

// Hamlib 4.7's clients name the transmit VFO of split "otherVFO" (or the
// VFO in use, "currVFO", to transmit on it).
TEST(RigProtocolTest, SplitAsHamlib47ClientsSetIt) {
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  EXPECT_EQ(Answer(rig, 9, "S 1 otherVFO", client, reader), "RPRT 0\n");
  EXPECT_EQ(rig.settings, (std::vector<std::string>{"split on"}));
  EXPECT_EQ(Answer(rig, 9, "s", client, reader), "1\nVFOB\n");
  EXPECT_EQ(Answer(rig, 9, "S 0 currVFO", client, reader), "RPRT 0\n");
  rig.settings.clear();
  // On VFO A, transmitting on the VFO in use: VFO B receives.
  EXPECT_EQ(Answer(rig, 9, "S 1 currVFO", client, reader), "RPRT 0\n");
  EXPECT_EQ(rig.settings, (std::vector<std::string>{"vfo 1", "split on"}));
}

TEST(RigCommandReaderTest, SplitsLinesAsRigctldReadsThem) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> names;  // each command's long name and arguments
  };
  const Case cases[] = {
      {{"f"}, {"get_freq"}},
      {{"\\get_freq"}, {"get_freq"}},
      {{"fmv"}, {"get_freq", "get_mode", "get_vfo"}},
      {{"f m"}, {"get_freq", "get_mode"}},
      {{"F 14100000 f"}, {"set_freq 14100000", "get_freq"}},
      {{"M USB 2400"}, {"set_mode USB 2400"}},
      {{"\\set_split_vfo 1 VFOB"}, {"set_split_vfo 1 VFOB"}},
      // Arguments run on into the next line, as rigctld reads them.
      {{"F", "7074000"}, {"set_freq 7074000"}},
      {{"M USB", "2400 f"}, {"set_mode USB 2400", "get_freq"}},
      // Unknown commands and comments are skipped.
      {{"\\no_such_command"}, {}},
      {{"# a comment f"}, {}},
      {{"\xe9\xff"}, {}},
      {{"", "   ", "\r"}, {}},
      {{"q"}, {"quit"}},
  };
  for (const Case& c : cases) {
    // One reader serves all the lines of a case, since "F" alone gives no command yet and has to
    // wait for "7074000" on the next line. A new reader per case keeps such a wait from swallowing
    // the first word of the following case.
    RigCommandReader reader;
    std::vector<std::string> names;
    for (const std::string& line : c.lines) {
      for (const RigCommand& command : reader.Take(line)) {
        std::string name(command.name);
        for (const std::string& arg : command.args) name += " " + arg;
        names.push_back(name);
      }
    }
    EXPECT_EQ(names, c.names) << c.lines.front();
  }
}

// Without the question mark "M" takes two arguments and would go on into the next line. With it
// the command is complete at once, so in the first case "f" is a get_freq of its own and not the
// passband.
TEST(RigCommandReaderTest, AQuestionMarkEndsTheArgumentsAndNothingRunsOn) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"M ?", "f"}, {"set_mode ?", "get_freq"}},
      {{"X ? f"}, {"set_split_mode ?", "get_freq"}},
      {{"L ?", "l ?", "U ?", "u ?", "P ?", "p ?", "G ?", "V ?"},
       {"set_level ?", "get_level ?", "set_func ?", "get_func ?", "set_parm ?", "get_parm ?", "vfo_op ?", "set_vfo ?"}},
      {{"g ?", "\\get_vfo_info ?", "K ?", "m"}, {"scan ?", "get_vfo_info ?", "set_split_freq_mode ?", "get_mode"}},
      // A raw command is the rest of the line.
      {{"w FA; f"}, {"send_cmd FA; f"}},
      {{"\\send_raw ; FA;", "f"}, {"send_raw ; FA;", "get_freq"}},
  };
  for (const Case& c : cases) {
    RigCommandReader reader;
    std::vector<std::string> names;
    for (const std::string& line : c.lines) {
      for (const RigCommand& command : reader.Take(line)) {
        std::string name(command.name);
        for (const std::string& arg : command.args) name += " " + arg;
        names.push_back(name);
      }
    }
    EXPECT_EQ(names, c.names) << c.lines.front();
  }
}

// The reader itself switches the mode as soon as it has read set_vfo_opt; no command is answered
// in this test. From then on "m" waits for a VFO and takes "VFOB" from the next line. set_vfo and
// get_vfo_info already have the VFO as their argument, so it stays there and command.vfo is empty.
// After "\\set_vfo_opt 0" a bare "f" is complete again.
TEST(RigCommandReaderTest, InVfoModeACommandOnAVfoNamesItFirst) {
  RigCommandReader reader;
  std::vector<std::string> read;
  for (const std::string line : {"f", "\\set_vfo_opt 1", "f VFOA", "F VFOB 14070000", "m", "VFOB", "V VFOA",
                                 "\\get_vfo_info VFOB", "t VFOA s currVFO", "\\set_vfo_opt 0", "f"}) {
    for (const RigCommand& command : reader.Take(line)) {
      std::string text(command.name);
      if (!command.vfo.empty()) text += " [" + command.vfo + "]";
      for (const std::string& arg : command.args) text += " " + arg;
      read.push_back(text);
    }
  }
  EXPECT_EQ(read, (std::vector<std::string>{"get_freq", "set_vfo_opt 1", "get_freq [VFOA]", "set_freq [VFOB] 14070000",
                                            "get_mode [VFOB]", "set_vfo VFOA", "get_vfo_info VFOB", "get_ptt [VFOA]",
                                            "get_split_vfo [currVFO]", "set_vfo_opt 0", "get_freq"}));
}

TEST(RigProtocolTest, InVfoModeTheVfoIsReadAndShown) {
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  // The answer is a refusal, yet the mode is on afterwards: the next line's "VFOB" is taken as the
  // VFO of "f" and brings 7050000. Clients see this from rigctld too, so the refusal must not undo
  // the switch.
  EXPECT_EQ(Answer(rig, 1, "\\set_vfo_opt 1", client, reader), "RPRT -11\n");
  EXPECT_EQ(Answer(rig, 1, "f VFOB", client, reader), "7050000\n");
  EXPECT_EQ(Answer(rig, 1, "F VFOB 7074000", client, reader), "RPRT 0\n");
  EXPECT_EQ(rig.settings, (std::vector<std::string>{"freq 1 7074000"}));
  EXPECT_EQ(Answer(rig, 1, "+f VFOB", client, reader), "get_freq: VFOB\nFrequency: 7074000\nRPRT 0\n");
  EXPECT_EQ(Answer(rig, 1, ";f VFOA", client, reader), "get_freq: VFOA;Frequency: 14195000;RPRT 0\n");
  EXPECT_EQ(Answer(rig, 1, "M VFOA ?", client, reader), "AM CW USB LSB RTTY FM \nRPRT 0\n");
  EXPECT_EQ(Answer(rig, 1, "\\set_vfo_opt 0", client, reader), "RPRT -11\n");
  EXPECT_EQ(Answer(rig, 1, "f", client, reader), "14195000\n");
}

TEST(RigCommandReaderTest, TheExtendedPrefixBelongsToTheNextCommandOnly) {
  RigCommandReader reader;
  const std::vector<RigCommand> commands = reader.Take("+f;mv");
  // The plus sign covers "f" and the semicolon covers "m", each with its own separator. "v" has no
  // prefix, and its separator 0 stands for the plain form.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].separator, '\n');
  EXPECT_EQ(commands[1].separator, ';');
  EXPECT_EQ(commands[2].separator, 0);
}

TEST(RigCommandReaderTest, CountsUnknownCommandsUntilAKnownOne) {
  RigCommandReader reader;
  reader.Take("\xe9\xea\xeb");
  // Each of the three bytes counts as one unknown command, although they came in one line. The
  // count runs over lines until a known command sets it back to 0.
  EXPECT_EQ(reader.Unknown(), 3);
  reader.Take("f");
  EXPECT_EQ(reader.Unknown(), 0);
}

TEST(RigProtocolTest, AnswersInThePlainAndTheExtendedForms) {
  struct Case {
    std::string line;
    std::string answer;
  };
  // As rigctld 4.5.4 answered them for the TS-940S (tests/fixtures/rigctld).
  const Case cases[] = {
      {"f", "14195000\n"},
      {"+f", "get_freq:\nFrequency: 14195000\nRPRT 0\n"},
      {";f", "get_freq:;Frequency: 14195000;RPRT 0\n"},
      {"|f", "get_freq:|Frequency: 14195000|RPRT 0\n"},
      {",f", "get_freq:,Frequency: 14195000,RPRT 0\n"},
      {"+F 7074000", "set_freq: 7074000\nRPRT 0\n"},
      {"m", "USB\n2400\n"},
      {"+\\get_mode", "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"},
      // Split off: no VFO transmits apart, "None" as Hamlib 4.7's rigctld says.
      {";\\get_split_vfo", "get_split_vfo:;Split: 0;TX VFO: None;RPRT 0\n"},
      {"+\\chk_vfo", "ChkVFO: 0\n"},
      {"\\chk_vfo", "0\n"},
      {"\\get_powerstat", "1\n"},
      {"\\get_lock_mode", "0\nRPRT 0\n"},
      {"+\\get_lock_mode", "get_lock_mode:\nLocked: 0\nRPRT 0\n"},
      {"+\\get_vfo_info VFOB", "get_vfo_info: VFOB\nFreq: 7050000\nMode: USB\nWidth: 2400\nSplit: 0\nSatMode: 0\nRPRT 0\n"},
      {"o", "RPRT -11\n"},
      {"+o", "get_rptr_offs:\nRPRT -11\n"},
      {"+O 100", "set_rptr_offs: 100\nRPRT -11\n"},
      {"\\set_powerstat 1", "RPRT -11\n"},
      {"w FA;", "RPRT -11\n"},
      {"F abc", "RPRT -1\n"},
      {"+F abc", "set_freq: abc\nRPRT -1\n"},
      {"V VFOC", "RPRT -1\n"},
      {"T 5", "RPRT -1\n"},
      {"foo", "14195000\nRPRT -11\nRPRT -11\n"},
      {"q", "RPRT 0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(1, c.line), c.answer) << c.line;
}

TEST(RigProtocolTest, RefusesWhatEachModelLacksAsRigctldDoes) {
  struct Case {
    int model;
    std::string line;
    std::string answer;
  };
  // A command the model lacks is mostly refused with -11 and a value it cannot take with -1, but
  // "T 1" on model 5 gives -1 where "t" gives -11. Reading split is not refused where there is
  // none: "s" answers 0 with the VFO name None.
  const Case cases[] = {
      // The R5000: no transmitter, split, RIT or XIT.
      {5, "t", "RPRT -11\n"},
      {5, "T 1", "RPRT -1\n"},
      {5, "j", "RPRT -11\n"},
      {5, "J 500", "RPRT -11\n"},
      {5, "z", "RPRT -11\n"},
      {5, "Z 100", "RPRT -11\n"},
      {5, "s", "0\nNone\n"},
      {5, "S 1 VFOB", "RPRT -11\n"},
      // The TS-811 and TS-140S: no split, no XIT in Hamlib's drivers.
      {2, "S 1 VFOB", "RPRT -11\n"},
      {2, "s", "0\nNone\n"},
      {2, "z", "RPRT -11\n"},
      {6, "Z 300", "RPRT -11\n"},
      // The TS-790A splits but has no XIT.
      {7, "S 1 VFOB", "RPRT 0\n"},
      {7, "z", "RPRT -11\n"},
      // Modes a radio does not have.
      {2, "M AM 0", "RPRT -1\n"},
      {1, "M PKTUSB 0", "RPRT -1\n"},
      {9, "M CWR 0", "RPRT 0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(c.model, c.line), c.answer) << c.model << ": " << c.line;
}

TEST(RigProtocolTest, ReportsWhatTheRadioDid) {
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  // A failed read gives its error number in place of the value. In the extended form the line that
  // names the command still comes first, so a client can tell which request failed.
  rig.readError = kRigTimedOut;
  EXPECT_EQ(Answer(rig, 1, "f", client, reader), "RPRT -5\n");
  EXPECT_EQ(Answer(rig, 1, "+f", client, reader), "get_freq:\nRPRT -5\n");
  rig.readError = kRigOk;
  rig.setError = kRigRejected;
  EXPECT_EQ(Answer(rig, 1, "F 7074000", client, reader), "RPRT -9\n");
  // Reading after the rejected setting proves that the core reports the radio's frequency and did
  // not keep 7074000 for itself.
  EXPECT_EQ(Answer(rig, 1, "f", client, reader), "14195000\n");
  rig.setError = kRigBusBusy;
  EXPECT_EQ(Answer(rig, 1, "T 1", client, reader), "RPRT -14\n");
}

TEST(RigProtocolTest, SplitTransmitsOnTheVfoTheClientNames) {
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  // Transmit on the VFO in use: receive on the other one.
  EXPECT_EQ(Answer(rig, 1, "S 1 VFOA", client, reader), "RPRT 0\n");
  // VFO A is in use and the client wants to transmit on it, so the core first moves reception to
  // VFO B (1) and then switches split on. From here the transmit VFO is the one not in use, which
  // is why "I" sets frequency A below.
  EXPECT_EQ(rig.settings, (std::vector<std::string>{"vfo 1", "split on"}));
  EXPECT_EQ(Answer(rig, 1, "s", client, reader), "1\nVFOA\n");
  EXPECT_EQ(Answer(rig, 1, "I 7080000", client, reader), "RPRT 0\n");
  EXPECT_EQ(rig.view.frequencyA, 7080000);
  EXPECT_EQ(Answer(rig, 1, "i", client, reader), "7080000\n");
}

TEST(RigProtocolTest, DumpStateIsRigctldsTextForEveryModel) {
  for (int model = 1; model <= 9; ++model) {
    EXPECT_EQ(Answer(model, "\\dump_state"), Fixture("dump_state_" + std::to_string(model) + ".txt")) << model;
  }
  // The extended form puts the same text between the line with the command's name and a closing
  // RPRT 0; the text itself does not get other separators or labels.
  EXPECT_EQ(Answer(9, "+\\dump_state"), "dump_state:\n" + Fixture("dump_state_9.txt") + "RPRT 0\n");
}

// The answers rigctld gave per model to the lists, the capabilities and the
// fixed texts (tests/fixtures/rigctld/answers_N.txt), without the stray NUL
// and 0x01 bytes rigctld writes into some.
TEST(RigProtocolTest, ListsAndFixedTextsAreRigctldsForEveryModel) {
  std::vector<std::string> requests;
  {
    std::istringstream lines(Fixture("recorded_requests.txt"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) requests.push_back(line);
    }
  }
  // A missing or shortened list of requests would leave the loops below with little or nothing to
  // compare, and the test would pass without having checked anything.
  ASSERT_GT(requests.size(), 40u);
  for (int model = 1; model <= 9; ++model) {
    const std::string recorded = Fixture("answers_" + std::to_string(model) + ".txt");
    // The search moves forward with each request, so a request that was recorded twice is compared
    // with its own answer and not with the first one.
    std::size_t at = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const std::string marker = "> " + requests[i] + "\n";
      const std::size_t start = recorded.find(marker, at);
      ASSERT_NE(start, std::string::npos) << model << ": " << requests[i];
      // An answer reaches from behind its own marker to the next request's marker, or to the end
      // of the text for the last one. If the next marker is missing, end is npos and the ASSERT_NE
      // of the next round stops the test.
      const std::size_t end = i + 1 < requests.size()
                                  ? recorded.find("> " + requests[i + 1] + "\n", start + marker.size())
                                  : recorded.size();
      std::string expected = recorded.substr(start + marker.size(), end - start - marker.size());
      std::erase(expected, '\0');
      std::erase(expected, '\x01');
      EXPECT_EQ(Answer(model, requests[i]), expected) << model << ": " << requests[i];
      at = end;
    }
  }
  // The one-letter forms and their lists; the line after a list is a command of its own.
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  EXPECT_EQ(Answer(rig, 9, "M ?", client, reader), "AM CW USB LSB RTTY FM CWR RTTYR \nRPRT 0\n");
  EXPECT_EQ(Answer(rig, 9, "f", client, reader), "14195000\n");
  EXPECT_EQ(Answer(rig, 1, "V ?", client, reader), "VFOA VFOB MEM \nRPRT 0\n");
  EXPECT_EQ(Answer(rig, 1, "_", client, reader), "None\n");
  // A "?" that asks for no list leaves the command without its arguments.
  for (const std::string line : {"X ?f", "M ?x", "K ?", "S ?", "\\send_raw ?", "U ?LOCK", "E ?"}) {
    EXPECT_EQ(Answer(rig, 9, line, client, reader), "RPRT -1\n") << line;
  }
  // Neither the lists nor the refused lines led to a setting, so the missing arguments were
  // noticed before the radio was touched.
  EXPECT_TRUE(rig.settings.empty());
}

TEST(RigProtocolTest, TheFilterIsThePassbandOnTheTs850sAndTs950s) {
  for (int model : {8, 9}) {
    FakeRig rig;
    RigClientState client;
    RigCommandReader reader;
    // The start filter "FL007007;" is 2700 Hz wide, so these models answer 2700 where the TS-940S
    // answers its normal 2400.
    EXPECT_EQ(Answer(rig, model, "m", client, reader), "USB\n2700\n") << model;
    EXPECT_EQ(Answer(rig, model, "x", client, reader), "USB\n2700\n") << model;
    EXPECT_EQ(Answer(rig, model, "\\get_vfo_info VFOA", client, reader), "14195000\nUSB\n2700\n0\n0\n") << model;
    // "0": the filter for the normal passband (the first of Hamlib's list:
    // 12 kHz on the TS-850S, 2.4 kHz, the 2.7 kHz filter, on the TS-950S).
    EXPECT_EQ(Answer(rig, model, "M USB 0", client, reader), "RPRT 0\n");
    EXPECT_EQ(Answer(rig, model, "m", client, reader), model == 9 ? "USB\n12000\n" : "USB\n2700\n") << model;
    EXPECT_EQ(Answer(rig, model, "M CW 500", client, reader), "RPRT 0\n");
    // Both filter codes are set to the same number, 009, which FilterPassband reads as 500 Hz.
    EXPECT_EQ(rig.filter, "FL009009;");
    EXPECT_EQ(Answer(rig, model, "m", client, reader), "CW\n500\n") << model;
    // "-1": the filter stays.
    EXPECT_EQ(Answer(rig, model, "M USB -1", client, reader), "RPRT 0\n");
    EXPECT_EQ(Answer(rig, model, "m", client, reader), "USB\n500\n") << model;
  }
  // The TS-940S has no filter command: what the client asked is kept.
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  EXPECT_EQ(Answer(rig, 1, "M USB 1800", client, reader), "RPRT 0\n");
  EXPECT_EQ(Answer(rig, 1, "m", client, reader), "USB\n1800\n");
  // The 1800 can only come from the client state: the radio's filter was not read once.
  EXPECT_EQ(std::count(rig.settings.begin(), rig.settings.end(), "read filter"), 0);
  // The reply carries two three-digit codes. "FL009009;" is 500 Hz above, so the 250 of
  // "FL010009;" comes from code 010. A first code that is not all digits still leaves 2700 from
  // 007, and "FL001001;" gives 0, no width.
  EXPECT_EQ(FilterPassband("FL010009;"), 250);
  EXPECT_EQ(FilterPassband("FL002002;"), 12000);
  EXPECT_EQ(FilterPassband("FL005003;"), 6000);
  EXPECT_EQ(FilterPassband("FL0x7007;"), 2700);
  EXPECT_EQ(FilterPassband("FL001001;"), 0);
}

TEST(RigProtocolTest, TheSMeterInHamlibsUnits) {
  struct Case {
    int model, raw;
    std::string strength;
  };
  // Hamlib's table for the TS-850S and TS-950S; raw x 4 - 54 for the TS-790A.
  const Case cases[] = {{9, 0, "-54"}, {9, 7, "-28"}, {9, 15, "0"},  {9, 18, "12"}, {9, 22, "30"},
                        {9, 30, "66"}, {8, 15, "0"},  {8, 26, "48"}, {7, 0, "-54"}, {7, 15, "6"}};
  // The table and the formula are not interchangeable: raw 15 is 0 dB on models 8 and 9, but 15 x
  // 4 - 54 = 6 on model 7. RAWSTR gives the raw number unconverted on all of them. In the extended
  // form the level stands on its line without a label.
  for (const Case& c : cases) {
    FakeRig rig;
    RigClientState client;
    RigCommandReader reader;
    rig.sMeter = c.raw;
    EXPECT_EQ(Answer(rig, c.model, "l STRENGTH", client, reader), c.strength + "\n") << c.model << " " << c.raw;
    EXPECT_EQ(Answer(rig, c.model, "l RAWSTR", client, reader), std::to_string(c.raw) + "\n") << c.model;
    EXPECT_EQ(Answer(rig, c.model, "+l STRENGTH", client, reader), "get_level: STRENGTH\n" + c.strength + "\nRPRT 0\n");
  }
  // Where there is no S-meter the level is not the radio's, as rigctld says.
  EXPECT_EQ(Answer(1, "l STRENGTH"), "RPRT -1\n");
  // STRENGTH exists as a level but TS-940S has no meter to read, which gives -1; the level CWPITCH
  // is refused with -11 even on a model that has the meter.
  EXPECT_EQ(Answer(9, "l CWPITCH"), "RPRT -11\n");
  FakeRig failing;
  failing.readError = kRigTimedOut;
  RigClientState client;
  RigCommandReader reader;
  EXPECT_EQ(Answer(failing, 9, "l STRENGTH", client, reader), "RPRT -5\n");
}

TEST(RigProtocolTest, SplitFrequencyAndModeMemoryLockAndRawCommands) {
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  EXPECT_EQ(Answer(rig, 9, "k", client, reader), "14195000\nUSB\n2700\n");
  EXPECT_EQ(Answer(rig, 9, "+k", client, reader),
            "get_split_freq_mode:\nTX Frequency: 14195000\nTX Mode: USB\nTX Passband: 2700\nRPRT 0\n");
  // Split is switched on in the radio itself, not by an "S" from this client, and the core still
  // finds the transmit VFO: "K" sets frequency B, the one not in use. Before this, without split,
  // "k" answered with VFO A's values.
  rig.view.split = true;
  EXPECT_EQ(Answer(rig, 9, "K 14100000 CW 500", client, reader), "RPRT 0\n");
  EXPECT_EQ(rig.view.frequencyB, 14100000);
  EXPECT_EQ(Answer(rig, 9, "k", client, reader), "14100000\nCW\n500\n");
  EXPECT_EQ(Answer(rig, 9, "e", client, reader), "0\n");
  EXPECT_EQ(Answer(rig, 9, "E 5", client, reader), "RPRT 0\n");
  EXPECT_EQ(Answer(rig, 9, "+e", client, reader), "get_mem:\nMemory#: 5\nRPRT 0\n");
  // The channel is checked against the model's range before the radio is asked, so 5 is taken and
  // 100 is refused as an invalid parameter.
  EXPECT_EQ(Answer(rig, 9, "E 100", client, reader), "RPRT -1\n");
  // The lock: the TS-850S reads and sets it; Hamlib's TS-940S only sets it.
  EXPECT_EQ(Answer(rig, 9, "u LOCK", client, reader), "0\n");
  EXPECT_EQ(Answer(rig, 9, "U LOCK 1", client, reader), "RPRT 0\n");
  EXPECT_EQ(Answer(rig, 9, "+u LOCK", client, reader), "get_func: LOCK\nFunc Status: 1\nRPRT 0\n");
  EXPECT_EQ(Answer(rig, 1, "u LOCK", client, reader), "RPRT -1\n");
  EXPECT_EQ(Answer(rig, 1, "U LOCK 0", client, reader), "RPRT 0\n");
  // The lock was switched on above through model 9 on this same rig, so false here shows that the
  // TS-940S command really reached it.
  EXPECT_FALSE(rig.locked);
  EXPECT_EQ(Answer(rig, 8, "U LOCK 1", client, reader), "RPRT -11\n");
  EXPECT_EQ(Answer(rig, 9, "u AIP", client, reader), "RPRT -11\n");
  EXPECT_EQ(Answer(rig, 9, "u NOSUCH", client, reader), "RPRT -1\n");
  // Raw commands: one printable command, its reply back.
  rig.rawReply = "FA00014195000;";
  EXPECT_EQ(Answer(rig, 9, "\\send_raw ; FA;", client, reader), "FA00014195000;\n");
  EXPECT_EQ(Answer(rig, 9, "+\\send_raw ; FA;", client, reader),
            "send_raw: ; FA;\nSend raw answer: FA00014195000;\nRPRT 0\n");
  // The two raw commands above were noted as settings. Clearing the list lets the check at the end
  // prove that none of the three refused ones was sent: one lacks its closing semicolon, one holds
  // two commands, one has a control byte.
  rig.settings.clear();
  EXPECT_EQ(Answer(rig, 9, "\\send_raw ; F", client, reader), "RPRT -1\n");
  EXPECT_EQ(Answer(rig, 9, "\\send_raw ; FA;FB;", client, reader), "RPRT -1\n");
  EXPECT_EQ(Answer(rig, 9, std::string("\\send_raw ; F\x01;"), client, reader), "RPRT -1\n");
  EXPECT_TRUE(rig.settings.empty());
}

TEST(RigProtocolTest, RigInfoIsHamlibsTextWithItsChecksum) {
  // As rigctld 4.5.4 answered it for the TS-850S in velmaro-sim's start state.
  FakeRig rig;
  const std::string text =
      "VFO=VFOA Freq=14195000 Mode=USB Width=2700 RX=1 TX=1\n"
      "VFO=VFOB Freq=7050000 Mode=None Width=0 RX=0 TX=0\n"
      "Split=0 SatMode=0\nRig=TS-850\nApp=Hamlib\nVersion=20210506 1.0.0\nCRC=0x7b677804\n";
  // The plain form has no RPRT line and ends with an empty line instead; the extended form has
  // both.
  EXPECT_EQ(Answer(9, "\\get_rig_info"), text + "\n");
  EXPECT_EQ(Answer(9, "+\\get_rig_info"), "get_rig_info:\n" + text + "\nRPRT 0\n");
  // In split (rigctld's, after "K 14100000 USB 2400" on the TS-850S).
  RigClientState client;
  RigCommandReader reader;
  // In split, VFO B is the transmitter, so its line now has a mode, a width and TX=1, where it
  // said None and 0 before. The checksum differs because it follows from the text, so a change to
  // any field of the text needs a new CRC here.
  rig.view.split = true;
  rig.view.frequencyB = 14100000;
  EXPECT_EQ(Answer(rig, 9, "\\get_rig_info", client, reader),
            "VFO=VFOA Freq=14195000 Mode=USB Width=2700 RX=1 TX=0\n"
            "VFO=VFOB Freq=14100000 Mode=USB Width=2700 RX=0 TX=1\n"
            "Split=1 SatMode=0\nRig=TS-850\nApp=Hamlib\nVersion=20210506 1.0.0\nCRC=0x1a6cb2ff\n\n");
}

// A status cut short leaves the fields it did not bring unknown: their reads
// fail as rigctld's do (a protocol error), never with a made-up value.
TEST(RigProtocolTest, AFieldTheRadioDidNotSendIsUnknown) {
  struct Case {
    int length;
    std::string line, answer;
  };
  const Case cases[] = {
      {2, "f", "RPRT -8\n"},
      {2, "\\get_vfo_info VFOA", "RPRT -8\n"},
      {2, "+\\get_vfo_info VFOA", "get_vfo_info: VFOA\nRPRT -8\n"},
      {2, "F 7074000", "RPRT -8\n"},
      {13, "f", "14195000\n"},
      {13, "m", "RPRT -8\n"},
      {13, "t", "RPRT -8\n"},
      {30, "m", "USB\n2400\n"},
      {30, "v", "RPRT -8\n"},
      {31, "v", "VFOA\n"},
      {31, "s", "RPRT -8\n"},
      {31, "\\get_rig_info", "RPRT -8\n"},
      {33, "s", "0\nNone\n"},
  };
  for (const Case& c : cases) {
    FakeRig rig;
    RigClientState client;
    RigCommandReader reader;
    rig.view.statusLength = c.length;
    EXPECT_EQ(Answer(rig, 1, c.line, client, reader), c.answer) << c.length << ": " << c.line;
  }
}

TEST(RigProtocolTest, NormalPassbandsComeFromTheFilterList) {
  struct Case {
    int model, digit, passband;
  };
  // The digits are the radio's modes: 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM. The same mode differs by
  // model: USB is 2400 on model 1 but 12000 on model 9, the width "M USB 0" selects in the filter
  // test.
  const Case cases[] = {{1, 2, 2400}, {1, 3, 500}, {1, 4, 12000}, {1, 5, 6000},
                        {9, 2, 12000}, {5, 1, 2400}, {5, 5, 6000}};
  for (const Case& c : cases) EXPECT_EQ(NormalPassband(RigCapsFor(c.model), c.digit), c.passband) << c.model;
}

// The session of the differential test as rigctld answered it for the
// TS-940S, line for line, up to its RIT and XIT settings. There rigctld's
// driver is wrong for the radio: it reads "RT;" and "XT;", which the radio
// does not have, and reports the setting rejected (had they been answered,
// it would have switched RIT on and sent no offset); the core sets the
// offset and reads back what the radio holds.
TEST(RigProtocolTest, ReplaysRigctldsTs940sSession) {
  const std::string recorded = Fixture("ts940s_session.txt");
  struct Exchange {
    std::string line, answer;
  };
  std::vector<Exchange> exchanges;
  std::istringstream lines(recorded);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("> ")) {
      exchanges.push_back({line.substr(2), ""});
    } else if (!exchanges.empty()) {
      exchanges.back().answer += line + "\n";
    }
  }
  ASSERT_GT(exchanges.size(), 60u);

  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  const std::map<std::string, std::pair<std::string, std::string>> offsets = {
      // line: what rigctld answered, what the core answers
      {"J 500", {"RPRT -9\n", "RPRT 0\n"}}, {"j", {"0\n", "500\n"}},
      {"J 0", {"RPRT -9\n", "RPRT 0\n"}},   {"Z 300", {"RPRT -9\n", "RPRT 0\n"}},
      {"z", {"0\n", "300\n"}},              {"Z 0", {"RPRT -9\n", "RPRT 0\n"}},
      // Split off: rigctld 4.5.4 names the VFO in use, the core "None" as
      // Hamlib 4.7's rigctld does.
      {"s", {"0\nVFOA\n", "0\nNone\n"}},
      {";\\get_split_vfo", {"get_split_vfo:;Split: 0;TX VFO: VFOA;RPRT 0\n", "get_split_vfo:;Split: 0;TX VFO: None;RPRT 0\n"}},
  };
  int differences = 0;
  for (const Exchange& exchange : exchanges) {
    std::string expected = exchange.answer;
    if (expected.ends_with("<EOF>\n")) expected.erase(expected.size() - 6);
    const std::string got = Answer(rig, 1, exchange.line, client, reader);
    if (auto found = offsets.find(exchange.line); found != offsets.end() && expected == found->second.first) {
      EXPECT_EQ(expected, found->second.first) << exchange.line;
      EXPECT_EQ(got, found->second.second) << exchange.line;
      ++differences;
    } else {
      EXPECT_EQ(got, expected) << exchange.line;
    }
  }
  EXPECT_EQ(differences, 8);
}

}  // namespace
}  // namespace velmaro
