#include "core/status_poll.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "screen/big_text.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::SimLine;
using test::TestRig;

// A status reply as the radio sends it to "IF".
struct Status {
  std::string freq = "00014195000";
  std::string offset = "+0000";
  char rit = '0', xit = '0', tx = '0', mode = '2', vfo = '0', split = '0';
  std::string Reply() const {
    return "IF" + freq + "     " + offset + rit + xit + "000" + tx + mode + vfo + "0" + split + "000 ;";
  }
};

class StatusPollTest : public ::testing::Test {
 protected:
  StatusPollTest() {
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    state.modelIndex = 1;
    state.modelName = "TS-940S";
    state.port = "1";
    line().answerOverride = [this](const std::string& command) -> std::optional<std::string> {
      auto answer = answers.find(command);
      if (answer == answers.end()) return std::nullopt;
      return answer->second;
    };
  }

  SimLine& line() { return *rig.links.Line("sim:1"); }
  // The commands the radio received since the last call.
  std::vector<std::string> TakeCommands() {
    std::vector<std::string> texts = line().CommandTexts();
    line().commands.clear();
    return texts;
  }
  void Panel(const std::string& command) { line().radio->FrontPanel(command); }

  TestRig rig;
  Session& session = *rig.session;
  RigState& state = session.rig;
  // Answers that replace the simulated radio's, by command without ";".
  std::map<std::string, std::string> answers;
};

using Commands = std::vector<std::string>;

TEST_F(StatusPollTest, MarkerForcesRedrawAndAnUnchangedStatusRedrawsNothing) {
  ForceStatusRedraw(state);
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  EXPECT_EQ(rig.Text(2, 71, 8), "12:16:40");
  EXPECT_EQ(rig.Text(2, 3, 16), "TS-940S @ COM1: ");
  EXPECT_EQ(rig.Text(6, 3, 5), "VFO A");
  EXPECT_EQ(rig.Text(13, 67, 5), " USB ");
  EXPECT_EQ(rig.Attribute(13, 67), state.colors.inverse);
  EXPECT_EQ(rig.Text(6, 62, 10), "14.195.00 ");
  EXPECT_EQ(rig.Text(7, 62, 10), " 7.050.00 ");
  EXPECT_EQ(rig.Attribute(6, 13), state.colors.inverse);  // the block readout
  EXPECT_EQ(state.lastStatus, state.statusText);
  EXPECT_EQ(state.statusText.size(), 35u);

  // The same status again: the fields keep what is on the screen.
  session.screen.PutText("XXXXX", 0, 6, 3);
  session.screen.PutText("YYYY", 0, 13, 67);
  rig.clock.now += 1;
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  EXPECT_EQ(rig.Text(2, 71, 8), "12:16:41");
  EXPECT_EQ(rig.Text(6, 3, 5), "XXXXX");

  // A marker redraws everything although the radio did not change.
  state.lastStatus = "-";
  StatusPoll(session);
  EXPECT_EQ(rig.Text(6, 3, 5), "VFO A");
  EXPECT_EQ(rig.Text(13, 67, 5), " USB ");

  // A change on the radio's front panel shows at the next poll.
  Panel("MD3;");
  session.screen.PutText("XXXXX", 0, 6, 3);
  StatusPoll(session);
  EXPECT_EQ(rig.Text(13, 67, 4), " CW ");
  EXPECT_EQ(rig.Text(6, 3, 5), "VFO A");
}

// The mode field names the mode as the radio does (mode 7 is CW-R on the
// TS-850S, CWN on the TS-140S, FSK-R is mode 9 of the TS-850S); a shorter
// name after a longer one leaves no inverse cell behind.
TEST_F(StatusPollTest, TheModeFieldNamesTheModeAsTheRadioDoes) {
  struct Named {
    int model;
    char mode;
    std::string field;  // seven cells from column 67
    int inverseCells;
  };
  const std::vector<Named> cases = {
      {9, '9', " FSK-R ", 7}, {9, '7', " CW-R  ", 6}, {9, '2', " USB   ", 5}, {6, '7', " CWN   ", 5},
      {1, '7', " CWN   ", 5}, {9, '8', " CWN   ", 5},
  };
  for (const Named& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " mode " + c.mode);
    state.modelIndex = static_cast<std::int16_t>(c.model);
    Status status;
    status.mode = c.mode;
    answers["IF"] = status.Reply();
    ForceStatusRedraw(state);
    StatusPoll(session);
    EXPECT_EQ(rig.Text(13, 67, 7), c.field);
    for (int col = 67; col < 74; ++col) {
      EXPECT_EQ(rig.Attribute(13, col), col < 67 + c.inverseCells ? state.colors.inverse : state.colors.frame)
          << "column " << col;
    }
  }
}

struct StatusCase {
  const char* name;
  Status status;
  std::map<std::string, std::string> frequencyAnswers;
  Commands commands;
  // Expected texts at (row, col).
  std::vector<std::tuple<int, int, std::string>> texts;
  std::function<void(const RigState&)> check;
};

TEST_F(StatusPollTest, StatusFieldsAreReadFromTheReply) {
  Status vfoB;
  vfoB.vfo = '1';
  vfoB.freq = "00007050000";
  Status vfo2;
  vfo2.vfo = '2';
  vfo2.freq = "00021300000";
  Status rit;
  rit.rit = '1';
  rit.offset = "+0500";
  Status xit;
  xit.xit = '1';
  xit.offset = "-1230";
  Status flags;
  flags.split = '1';
  flags.tx = '1';
  flags.mode = '7';
  Status noMode;
  noMode.mode = '0';

  const std::string arrows = "\x1b\x1a>";
  const StatusCase cases[] = {
      {"VFO B in use",
       vfoB,
       {{"FA", "FA00014195000;"}},
       {"IF;", "FA;", "LK;"},
       {{6, 3, "VFO B"}, {6, 62, "14.195.00 "}, {7, 62, " 7.050.00 "}},
       [](const RigState& s) {
         EXPECT_EQ(s.vfoAText, "14.195.00");
         EXPECT_EQ(s.vfoBText, "7.050.00");
         EXPECT_EQ(s.status.vfoA, 14195000);
       }},
      {"a memory channel: both VFOs are asked, neither shows the channel's frequency",
       vfo2,
       {{"FA", "FA00014195000;"}, {"FB", "FB00007050000;"}},
       {"IF;", "FA;", "FB;", "LK;"},
       {{6, 3, "MEM  "}, {6, 62, "14.195.00  "}, {7, 62, " 7.050.00  "}},
       [](const RigState& s) {
         EXPECT_EQ(s.status.vfo, Vfo::kMemory);
         EXPECT_EQ(s.vfoAText, "14.195.00");
         EXPECT_EQ(s.vfoBText, "7.050.00");
         EXPECT_EQ(s.status.vfoB, 7050000);
       }},
      {"RIT on with +500 Hz",
       rit,
       {},
       {"IF;", "FB;", "LK;"},
       {{9, 54, "RIT: +0.50 KHz.  <" + arrows}, {10, 54, "          "}},
       [](const RigState& s) {
         EXPECT_TRUE(s.ritOn);
         EXPECT_FALSE(s.xitOn);
         EXPECT_EQ(s.offsetText, "+0.50");
       }},
      {"XIT on with -1230 Hz",
       xit,
       {},
       {"IF;", "FB;", "LK;"},
       {{9, 54, "RIT: off              "}, {10, 54, "XIT: -1.23"}},
       [](const RigState& s) { EXPECT_TRUE(s.xitOn); }},
      {"split, transmit and CWN",
       flags,
       {},
       {"IF;", "FB;", "LK;"},
       {{7, 3, "SPLIT"}, {2, 35, "TRANSMITTING"}, {13, 67, " CWN "}},
       [](const RigState& s) {
         EXPECT_TRUE(s.splitOn);
         EXPECT_TRUE(s.transmitting);
         EXPECT_EQ(s.status.split, true);
         EXPECT_EQ(s.status.mode, ModeId::kCwReverse);
       }},
      {"mode digit 0 keeps the mode name",
       noMode,
       {},
       {"IF;", "FB;", "LK;"},
       {{13, 67, " FSK "}},
       [](const RigState& s) { EXPECT_EQ(s.modeName, "FSK"); }},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    session.screen.PutText("RIT: off", 0, 9, 54);
    state.modeName = "FSK";
    answers = c.frequencyAnswers;
    answers["IF"] = c.status.Reply();
    ForceStatusRedraw(state);
    StatusPoll(session);
    EXPECT_EQ(TakeCommands(), c.commands);
    for (const auto& [row, col, text] : c.texts) {
      EXPECT_EQ(rig.Text(row, col, static_cast<int>(text.size())), text) << "row " << row << " col " << col;
    }
    c.check(state);
  }
}

// The readout, the VFO name and the VFO fields follow what the radio uses, at
// the next poll also when only the VFO not in use changed (the status text
// carries only the frequency in use).
TEST_F(StatusPollTest, TheDisplayFollowsTheVfoOrMemoryInUse) {
  struct Case {
    const char* name;
    char function;             // status position 31
    const char* statusFreq;    // status positions 3-13
    const char* panel;         // a front-panel change after the first poll
    const char* vfoName;       // row 6, column 3
    const char* readout;       // the block readout's text
    const char* fieldA;        // row 6, column 62
    const char* fieldB;        // row 7, column 62
    const char* menuFreq;      // the memory page's "Freq.: " line
  };
  const Case cases[] = {
      {"VFO B changed while A is in use", '0', "00014195000", "FB00021000000;", "VFO A", "14.195.00 ",
       "14.195.00  ", "21.000.00  ", "Freq.: 14.195.00    "},
      {"VFO A changed while B is in use", '1', "00007050000", "FA00003500000;", "VFO B", " 7.050.00 ",
       " 3.500.00  ", " 7.050.00  ", "Freq.: 7.050.00     "},
      {"a memory channel shows its own frequency", '2', "00028500000", "FB00021000000;", "MEM  ", "28.500.00 ",
       "14.195.00  ", "21.000.00  ", "Freq.: 28.500.00    "},
      {"a memory channel of 1296 MHz", '2', "01296100000", "FA00021000000;", "MEM  ", "1296.100.00",
       "21.000.00  ", " 7.050.00  ", "Freq.: 1296.100.00  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    line().radio->state().vfoA = 14195000;
    line().radio->state().vfoB = 7050000;
    Status status;
    status.vfo = c.function;
    status.freq = c.statusFreq;
    answers["IF"] = status.Reply();
    ForceStatusRedraw(state);
    StatusPoll(session);
    Panel(c.panel);
    session.screen.PutText("stale", 0, 6, 3);
    rig.clock.now += 1;
    StatusPoll(session);
    EXPECT_EQ(rig.Text(6, 3, 5), c.vfoName);
    EXPECT_EQ(rig.Text(6, 62, 11), c.fieldA);
    EXPECT_EQ(rig.Text(7, 62, 11), c.fieldB);
    TestRig other;
    ShowBigFrequency(other.session->screen, other.session->rig.colors, c.readout);
    for (int row = 6; row <= 10; ++row) {
      EXPECT_EQ(rig.Text(row, 11, 37), other.Text(row, 11, 37)) << "readout row " << row;
    }
    // A long frequency first, so that a shorter one must overwrite it.
    session.screen.PutText("Freq.: 1296.100.00 ", 0, 21, 61);
    session.screen.PutText("VFO..: VFO A", 0, 22, 61);
    MemoryPagePoll(session);
    EXPECT_EQ(rig.Text(21, 61, 19), std::string(c.menuFreq).substr(0, 19));
    EXPECT_EQ(rig.Text(22, 61, 12), "VFO..: " + std::string(c.vfoName));
  }
}

TEST_F(StatusPollTest, RitAndXitSwitchedOffOnTheRadioClearTheirFields) {
  session.screen.PutText("RIT: off", 0, 9, 54);
  Panel("RT1;");
  Panel("XT1;");
  ForceStatusRedraw(state);
  StatusPoll(session);
  EXPECT_EQ(rig.Text(9, 54, 10), "RIT: +0.00");
  EXPECT_EQ(rig.Text(10, 54, 10), "XIT: +0.00");
  Panel("RT0;");
  Panel("XT0;");
  StatusPoll(session);
  EXPECT_EQ(rig.Text(9, 54, 22), "RIT: off              ");
  EXPECT_EQ(rig.Text(10, 54, 10), "          ");
  EXPECT_FALSE(state.ritOn);
  EXPECT_FALSE(state.xitOn);
}

TEST_F(StatusPollTest, BadStatusReplyKeepsTheFieldsButStillAsksTheOtherVfo) {
  Status vfoB;
  vfoB.vfo = '1';
  answers["IF"] = vfoB.Reply();
  ForceStatusRedraw(state);
  StatusPoll(session);
  const std::string good = state.statusText;
  TakeCommands();

  answers["IF"] = "?;";
  session.screen.PutText("XXXXX", 0, 6, 3);
  StatusPoll(session);
  // The VFO digit of the last good reply chooses the query.
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FA;", "LK;"}));
  EXPECT_EQ(state.statusText, good);
  EXPECT_EQ(state.status.vfo, Vfo::kB);
  EXPECT_EQ(rig.Text(6, 3, 5), "XXXXX");

  // With a marker the old values are drawn again.
  ForceStatusRedraw(state);
  StatusPoll(session);
  EXPECT_EQ(rig.Text(6, 3, 5), "VFO B");
}

// A reply that is not "F", the letter and 11 digits changes neither field:
// among them a late status reply without its first byte ("F000141950..."),
// which would show 14.195 MHz as 141.950.00.
TEST_F(StatusPollTest, BadFrequencyReplyKeepsBothVfoTexts) {
  for (const char* bad : {"?;", "F00014200000     +0000;", "FA00014200000;", "FB0001420000;", "FB000142x0000;"}) {
    SCOPED_TRACE(bad);
    answers.clear();
    ForceStatusRedraw(state);
    StatusPoll(session);
    answers["IF"] = Status{.freq = "00014200000"}.Reply();
    answers["FB"] = bad;
    StatusPoll(session);
    EXPECT_EQ(state.vfoAText, "14.195.00");
    EXPECT_EQ(state.vfoBText, "7.050.00");
    EXPECT_EQ(state.status.vfoB, 7050000);
    EXPECT_EQ(state.status.frequency, 14200000);
    EXPECT_EQ(rig.Text(7, 62, 11), " 7.050.00  ");
  }
}

TEST_F(StatusPollTest, LockIsAskedEveryPollAndABadReplyErasesLock) {
  Panel("LK1;");
  StatusPoll(session);
  EXPECT_TRUE(state.lockOn);
  EXPECT_EQ(rig.Text(8, 3, 4), "LOCK");
  answers["LK"] = "?;";
  StatusPoll(session);
  EXPECT_FALSE(state.lockOn);
  EXPECT_EQ(rig.Text(8, 3, 4), "    ");
}

TEST_F(StatusPollTest, PollSwitchedOffShowsOnlyTheClock) {
  ForceStatusRedraw(state);
  StatusPoll(session);
  TakeCommands();
  const CellPage before = session.screen.Page(0);
  state.pollEnabled = false;
  ForceStatusRedraw(state);
  Panel("MD1;");
  rig.clock.now += 5;
  StatusPoll(session);
  EXPECT_TRUE(TakeCommands().empty());
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      if (row == 2 && col >= 71 && col <= 78) continue;
      ASSERT_EQ(session.screen.Cell(0, row, col), before[static_cast<std::size_t>((row - 1) * 80 + col - 1)])
          << row << "," << col;
    }
  }
  EXPECT_EQ(rig.Text(2, 71, 8), "12:16:45");
}

// A key that waits after the status reply ends the poll there: nothing but
// the clock is drawn, the VFO in use has the frequency just read, and the
// next poll draws what changed. A repaint's poll runs whole.
TEST_F(StatusPollTest, AKeyEndsThePollAfterTheExchangeOnTheWire) {
  ForceStatusRedraw(state);
  StatusPoll(session);
  TakeCommands();
  const CellPage before = session.screen.Page(0);
  Panel("FA00007100000;");
  Panel("MD3;");
  // The key comes while "IF" is on the wire.
  rig.keyboard.PressAt(rig.clock.now + 0.01, "l");
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;"}));
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      if (row == 2 && col >= 71 && col <= 78) continue;
      ASSERT_EQ(session.screen.Cell(0, row, col), before[static_cast<std::size_t>((row - 1) * 80 + col - 1)])
          << row << "," << col;
    }
  }
  EXPECT_EQ(state.vfoAText, "7.100.00");
  EXPECT_EQ(state.vfoBText, "7.050.00");

  EXPECT_EQ(rig.keyboard.ReadKey(), "l");
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  EXPECT_EQ(rig.Text(6, 62, 9), " 7.100.00");
  EXPECT_EQ(rig.Text(13, 68, 2), "CW");

  rig.keyboard.Press("l");
  StatusPoll(session, OnKey::kFinish);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  MemoryPagePoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;"}));
}

TEST_F(StatusPollTest, MemoryPagePollFillsTheStatusBoxOnly) {
  Panel("MD3;");
  Panel("FN1;");
  ForceStatusRedraw(state);
  const std::string clock = rig.Text(2, 71, 8);
  MemoryPagePoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FA;"}));
  EXPECT_EQ(rig.Text(21, 61, 16), "Freq.: 7.050.00 ");
  EXPECT_EQ(rig.Text(22, 61, 12), "VFO..: VFO B");
  EXPECT_EQ(rig.Text(23, 61, 10), "MODE.: CW ");
  EXPECT_EQ(rig.Text(2, 71, 8), clock);
  EXPECT_TRUE(state.redrawStatus);
}

TEST(StatusText, FieldsFlagsAndOffsetOfShortTexts) {
  EXPECT_EQ(StatusField("IF0001", 5, 4), "01  ");
  EXPECT_TRUE(StatusFlag(std::string(23, ' ') + "1", 24));
  EXPECT_FALSE(StatusFlag("", 24));
  EXPECT_EQ(OffsetText(std::string(18, ' ') + "+0500"), "+0.50");
  EXPECT_EQ(OffsetText(""), "  .  ");
}

}  // namespace
}  // namespace velmaro
