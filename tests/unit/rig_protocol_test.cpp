// The rigctld protocol core in-process: how lines become commands, the
// answers in both forms, the refusals per model, and a whole session that
// Hamlib's rigctld answered (tests/fixtures/rigctld) replayed against a
// radio in the simulator's start state.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/rig_protocol.h"

namespace velmaro {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(VELMARO_FIXTURES) + "/rigctld/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A radio that takes every setting, as velmaro-sim does, in its start state.
class FakeRig : public RigAccess {
 public:
  RigView view{14195000, 7050000, 0, 2, false, false, false, false, 0};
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
  int SetTransmit(bool on) override {
    settings.push_back(on ? "tx" : "rx");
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
  int ReadSMeter(int& raw) override {
    raw = sMeter;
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
};

// The answers to the commands of one line, joined, for a model.
std::string Answer(FakeRig& rig, int model, const std::string& line, RigClientState& client,
                   RigCommandReader& reader) {
  std::string text;
  for (const RigCommand& command : reader.Take(line)) {
    text += AnswerCommand(command, RigCapsFor(model), rig, client).text;
  }
  return text;
}

std::string Answer(int model, const std::string& line) {
  FakeRig rig;
  RigClientState client;
  RigCommandReader reader;
  return Answer(rig, model, line, client, reader);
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

TEST(RigCommandReaderTest, TheExtendedPrefixBelongsToTheNextCommandOnly) {
  RigCommandReader reader;
  const std::vector<RigCommand> commands = reader.Take("+f;mv");
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].separator, '\n');
  EXPECT_EQ(commands[1].separator, ';');
  EXPECT_EQ(commands[2].separator, 0);
}

TEST(RigCommandReaderTest, CountsUnknownCommandsUntilAKnownOne) {
  RigCommandReader reader;
  reader.Take("\xe9\xea\xeb");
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
      {";\\get_split_vfo", "get_split_vfo:;Split: 0;TX VFO: VFOA;RPRT 0\n"},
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
  rig.readError = kRigTimedOut;
  EXPECT_EQ(Answer(rig, 1, "f", client, reader), "RPRT -5\n");
  EXPECT_EQ(Answer(rig, 1, "+f", client, reader), "get_freq:\nRPRT -5\n");
  rig.readError = kRigOk;
  rig.setError = kRigRejected;
  EXPECT_EQ(Answer(rig, 1, "F 7074000", client, reader), "RPRT -9\n");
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
  EXPECT_EQ(Answer(9, "+\\dump_state"), "dump_state:\n" + Fixture("dump_state_9.txt") + "RPRT 0\n");
}

TEST(RigProtocolTest, NormalPassbandsComeFromTheFilterList) {
  struct Case {
    int model, digit, passband;
  };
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
  };
  int differences = 0;
  for (const Exchange& exchange : exchanges) {
    std::string expected = exchange.answer;
    if (expected.ends_with("<EOF>\n")) expected.erase(expected.size() - 6);
    const std::string got = Answer(rig, 1, exchange.line, client, reader);
    if (auto found = offsets.find(exchange.line); found != offsets.end()) {
      EXPECT_EQ(expected, found->second.first) << exchange.line;
      EXPECT_EQ(got, found->second.second) << exchange.line;
      ++differences;
    } else {
      EXPECT_EQ(got, expected) << exchange.line;
    }
  }
  EXPECT_EQ(differences, 6);
}

}  // namespace
}  // namespace velmaro
