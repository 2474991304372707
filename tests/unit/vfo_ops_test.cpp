#include "page/vfo_ops.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "radio/freq_text.h"
#include "screen/big_text.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::ScriptEnded;
using test::SimLine;
using test::TestRig;
using Commands = std::vector<std::string>;

class VfoOpsTest : public ::testing::Test {
 protected:
  VfoOpsTest() { Connect(1); }

  void Connect(int model) {
    device = "sim:" + std::to_string(model);
    std::string error;
    session.link.channel = rig.links.Open(device, error);
    state.modelIndex = static_cast<std::int16_t>(model);
    state.port = "1";
    state.status.vfo = Vfo::kA;
    state.selectedVfo = Vfo::kA;
    state.vfoAText = "14.195.00";
    state.vfoBText = "7.050.00";
    state.mainScreenActive = true;
    line().answerOverride = [this](const std::string& command) -> std::optional<std::string> {
      auto answer = answers.find(command);
      if (answer == answers.end()) return std::nullopt;
      return answer->second;
    };
  }

  SimLine& line() { return *rig.links.Line(device); }
  std::vector<std::string> TakeCommands() {
    std::vector<std::string> texts = line().CommandTexts();
    line().commands.clear();
    return texts;
  }
  void SetVfoA(std::int64_t hertz) { line().radio->state().vfoA = hertz; }

  TestRig rig;
  Session& session = *rig.session;
  RigState& state = session.rig;
  std::string device;
  std::map<std::string, std::string> answers;
};

TEST_F(VfoOpsTest, TuningSpeedsUpWhileHeldAndStartsAgainAfterAPause) {
  SetVfoA(14195090);
  const char* expected[] = {"14.195.10", "14.195.20", "14.195.30", "14.195.40", "14.195.50", "14.195.60",
                            "14.195.70", "14.195.80", "14.195.90", "14.196.00", "14.197.00", "14.198.00"};
  for (const char* shown : expected) {
    SCOPED_TRACE(shown);
    TuneStep(session, true);
    EXPECT_EQ(rig.Text(6, 62, 10), std::string(shown) + " ");
    rig.clock.now += 0.5;
  }
  EXPECT_EQ(line().radio->state().vfoA, 14198000);
  rig.clock.now += 1.0;
  TuneStep(session, true);
  EXPECT_EQ(rig.Text(6, 62, 10), "14.198.01 ");
  EXPECT_EQ(session.tune.tuneStepSize, 10);
  EXPECT_EQ(session.tune.tuneRepeatCount, 0);
}

// Held, the tuning goes to 1 kHz steps from a whole kilohertz once more than
// five steps have been 100 Hz decisions: from the kilohertz reached by the
// fourth 100 Hz step the next goes 100 Hz, from the one reached by the fifth
// it goes 1 kHz.
TEST_F(VfoOpsTest, TheKilohertzStepsComeAfterMoreThanFiveHundredHertzSteps) {
  struct Case {
    std::int64_t start;
    std::vector<const char*> shown;  // after each step, half a second apart
  };
  const Case cases[] = {
      // 10 Hz, then 100 Hz steps; 14.195.00 comes with the fourth of them.
      {14194590, {"14.194.60", "14.194.70", "14.194.80", "14.194.90", "14.195.00", "14.195.10", "14.195.20"}},
      // Here it comes with the fifth.
      {14194490,
       {"14.194.50", "14.194.60", "14.194.70", "14.194.80", "14.194.90", "14.195.00", "14.196.00", "14.197.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    session.tune = TuneState{};
    rig.clock.now += 5;
    SetVfoA(c.start);
    for (const char* shown : c.shown) {
      TuneStep(session, true);
      EXPECT_EQ(rig.Text(6, 62, 10), std::string(shown) + " ");
      rig.clock.now += 0.5;
    }
  }
}

// A pause of up to 0.75 s between two steps keeps the step going; a longer
// one starts again at 10 Hz. From 14.195.09 the first step is 10 Hz; the
// second is 100 Hz when the tuning goes on, 10 Hz when it starts again.
TEST_F(VfoOpsTest, TheTuningStartsAgainOnlyAfterAPauseOfMoreThanThreeQuarterSeconds) {
  struct Case {
    double pause;
    const char* second;
    int stepSize;
  };
  const Case cases[] = {
      {0.5, "14.195.20", 100},
      {0.75, "14.195.20", 100},
      {0.7501, "14.195.11", 10},
      {0.8, "14.195.11", 10},
  };
  // An unpaced line: no time passes in the transactions, so the pause
  // between the steps is exactly the one given.
  line().baud = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pause);
    session.tune = TuneState{};
    SetVfoA(14195090);
    rig.clock.now += 5;
    TuneStep(session, true);
    ASSERT_EQ(rig.Text(6, 62, 10), "14.195.10 ");
    rig.clock.now += c.pause;
    TuneStep(session, true);
    EXPECT_EQ(rig.Text(6, 62, 10), std::string(c.second) + " ");
    EXPECT_EQ(session.tune.tuneStepSize, c.stepSize);
  }
}

TEST_F(VfoOpsTest, TuneStepQueriesThenSetsTheVfoInUse) {
  SetVfoA(14195090);
  TuneStep(session, true);
  EXPECT_EQ(TakeCommands(), (Commands{"FA;", "FA00014195100;"}));

  state.status.vfo = Vfo::kB;
  rig.clock.now += 5;
  TuneStep(session, false);
  EXPECT_EQ(TakeCommands(), (Commands{"FB;", "FB00007049990;"}));
  EXPECT_EQ(rig.Text(7, 62, 10), " 7.049.99 ");
  EXPECT_EQ(rig.Text(6, 62, 10), "14.195.10 ");
  // The frequencies kept for "=" are the tuned ones, before any status read.
  EXPECT_EQ(state.vfoAText, "14.195.10");
  EXPECT_EQ(state.vfoBText, "7.049.99");
}

TEST_F(VfoOpsTest, TuningDownGoesInTensToTheWholeHundredThenInHundreds) {
  SetVfoA(14195090);
  std::vector<std::string> shown;
  for (int i = 0; i < 12; ++i) {
    TuneStep(session, false);
    shown.push_back(rig.Text(6, 62, 9));
    rig.clock.now += 0.5;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"14.195.08", "14.195.07", "14.195.06", "14.195.05", "14.195.04",
                                             "14.195.03", "14.195.02", "14.195.01", "14.195.00", "14.194.90",
                                             "14.194.80", "14.194.70"}));
}

TEST_F(VfoOpsTest, TuningAcrossAMegahertzAndTheMemoryPageForm) {
  SetVfoA(29999990);
  TuneStep(session, true);
  EXPECT_EQ(rig.Text(6, 62, 10), "30.000.00 ");
  EXPECT_EQ(line().radio->state().vfoA, 30000000);

  // With the memory page shown: after its "Freq.: " label, no block digits.
  const CellPage before = session.screen.Page(0);
  state.mainScreenActive = false;
  rig.clock.now += 5;
  SetVfoA(7050000);
  TuneStep(session, true);
  EXPECT_EQ(rig.Text(21, 68, 11), "7.050.01   ");
  CellPage after = session.screen.Page(0);
  for (int col = 68; col <= 78; ++col)
    after[static_cast<std::size_t>(20 * 80 + col - 1)] = before[static_cast<std::size_t>(20 * 80 + col - 1)];
  EXPECT_EQ(after, before);
}

TEST_F(VfoOpsTest, StepsBelowZeroOrWithoutAFrequencySendNothingAndRefuse) {
  struct Case {
    const char* name;
    const char* reply;  // the radio's answer to "FA"
    void (*step)(Session&);
  };
  const Case cases[] = {
      {"tune down from 0 Hz", "FA00000000000;", [](Session& s) { TuneStep(s, false); }},
      {"megahertz down from 0.500.00", "FA00000500000;", [](Session& s) { StepMegahertz(s, false); }},
      {"tune up without a reply", "?;", [](Session& s) { TuneStep(s, true); }},
      {"megahertz up without a reply", "", [](Session& s) { StepMegahertz(s, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers["FA"] = c.reply;
    rig.tone.played.clear();
    c.step(session);
    EXPECT_EQ(TakeCommands(), (Commands{"FA;"}));
    EXPECT_EQ(rig.tone.Pitches(), (std::vector<int>{750}));
  }
}

TEST_F(VfoOpsTest, TuneStepFromTenHertzDownReachesZero) {
  answers["FA"] = "FA00000000010;";
  TuneStep(session, false);
  EXPECT_EQ(TakeCommands(), (Commands{"FA;", "FA00000000000;"}));
  EXPECT_EQ(rig.Text(6, 62, 10), "  .000.00 ");
  EXPECT_TRUE(rig.tone.played.empty());
}

TEST_F(VfoOpsTest, StepMegahertzKeepsKilohertzAndDrawsTheBlockReadout) {
  struct Case {
    bool up;
    std::int64_t from;
    const char* command;
  };
  const Case cases[] = {
      {true, 14195090, "FA00015195090;"},
      {false, 14195090, "FA00013195090;"},
      {false, 1500000, "FA00000500000;"},
      {true, 500000, "FA00001500000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    SetVfoA(c.from);
    session.screen.PutText("unchanged", 0, 6, 62);
    StepMegahertz(session, c.up);
    EXPECT_EQ(TakeCommands(), (Commands{"FA;", c.command}));
    // The VFO field waits for the next poll.
    EXPECT_EQ(rig.Text(6, 62, 9), "unchanged");
    EXPECT_EQ(rig.Attribute(6, 13), state.colors.inverse);
  }
  EXPECT_TRUE(rig.tone.played.empty());
}

// The VHF/UHF radios: the 10 Hz digit survives a 1 MHz step, and the TS-790A's
// 1.2 GHz band is tuned, sent and shown with all four megahertz digits.
TEST_F(VfoOpsTest, VhfUhfFrequenciesKeepEveryDigit) {
  struct Case {
    const char* name;
    int model;
    const char* reply;  // the radio's answer to "FA"
    void (*step)(Session&);
    const char* command;
    const char* field;  // the VFO field from column 61, 12 characters
  };
  const Case cases[] = {
      {"TS-790A tunes up at 1296 MHz", 7, "FA01296100000;", [](Session& s) { TuneStep(s, true); }, "FA01296100010;",
       "1296.100.01 "},
      {"TS-790A tunes down at 1240 MHz", 7, "FA01240000000;", [](Session& s) { TuneStep(s, false); },
       "FA01239999990;", "1239.999.99 "},
      {"TS-790A steps 1 MHz down at 1296 MHz", 7, "FA01296100050;", [](Session& s) { StepMegahertz(s, false); },
       "FA01295100050;", nullptr},
      {"TS-811 steps 1 MHz down", 2, "FA00430100050;", [](Session& s) { StepMegahertz(s, false); },
       "FA00429100050;", nullptr},
      {"TS-711 steps 1 MHz up", 3, "FA00144990050;", [](Session& s) { StepMegahertz(s, true); }, "FA00145990050;",
       nullptr},
      {"TS-790A tunes up at 430 MHz", 7, "FA00430100050;", [](Session& s) { TuneStep(s, true); }, "FA00430100060;",
       " 430.100.06 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.model);
    answers["FA"] = c.reply;
    rig.clock.now += 5;
    TakeCommands();
    c.step(session);
    EXPECT_EQ(TakeCommands(), (Commands{"FA;", c.command}));
    if (c.field != nullptr) {
      EXPECT_EQ(rig.Text(6, 61, 12), c.field);
    }
    EXPECT_TRUE(rig.tone.played.empty());
  }
}

// The status poll's ticks that fall due during a step are dropped, and no
// poll comes between the query and the setting command.
TEST_F(VfoOpsTest, StepsSuspendTheTimerEventAndDropItsTicks) {
  int ticks = 0;
  rig.ticker.Arm([&] { ++ticks; });
  rig.clock.now += 0.99;
  TuneStep(session, true);
  EXPECT_GT(rig.clock.now, 1000.0 + 1.0);
  EXPECT_FALSE(rig.ticker.Suspended());
  rig.ticker.Service();
  EXPECT_EQ(ticks, 0);
  EXPECT_GT(rig.ticker.NextDue(), rig.clock.now);

  rig.clock.now = rig.ticker.NextDue() - 0.01;
  StepMegahertz(session, true);
  rig.ticker.Service();
  EXPECT_EQ(ticks, 0);
}

TEST_F(VfoOpsTest, KeysThatPiledUpDuringATuningStepAreLost) {
  for (int i = 0; i < 5; ++i) rig.keyboard.Press(keys::Extended(keys::kPgUp));
  rig.keyboard.PressAt(rig.clock.now + 10, "x");
  TuneStep(session, true);
  EXPECT_EQ(rig.keyboard.ReadKey(), "");
  rig.clock.now += 10;
  EXPECT_EQ(rig.keyboard.ReadKey(), "x");
}

TEST_F(VfoOpsTest, SwitchVfoUsesFrOnTheTs950AndFnElsewhere) {
  SwitchVfo(session);
  EXPECT_EQ(state.selectedVfo, Vfo::kB);
  SwitchVfo(session);
  EXPECT_EQ(TakeCommands(), (Commands{"FN1;", "FN0;"}));

  Connect(8);
  SwitchVfo(session);
  EXPECT_EQ(TakeCommands(), (Commands{"FR1;"}));
}

TEST_F(VfoOpsTest, EnteredFrequencyGoesToTheVfoWithOnlyTheClockPolled) {
  struct Case {
    const char* name;
    char letter;
    std::vector<std::string> keys;
    const char* command;
  };
  const std::string del = keys::Extended(keys::kDel);
  const Case cases[] = {
      {"7.05 over VFO B", 'B', {"7", ".", "0", "5", "\r"}, "FB00007055000;"},
      {"7.05 over VFO A", 'A', {"7", ".", "0", "5", "\r"}, "FA00007059500;"},
      {"everything deleted", 'A', {del, del, del, del, del, del, del, del, del, "\r"}, "FA00000000000;"},
      {"Esc sends what the field holds", 'A', {"\x1b"}, "FA00014195000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& key : c.keys) rig.keyboard.Press(key);
    EnterVfoFrequency(session, c.letter, c.letter == 'A' ? 6 : 7);
    EXPECT_EQ(TakeCommands(), (Commands{c.command}));
    EXPECT_TRUE(state.pollEnabled);
    EXPECT_TRUE(state.edit.inverse);
  }
}

// The block readout of the left panel (rows 4 to 11, columns 1 to 48).
std::vector<std::string> LeftPanel(TestRig& rig) {
  std::vector<std::string> rows;
  for (int row = 4; row <= 11; ++row) rows.push_back(rig.Text(row, 1, 48));
  return rows;
}

// The readout shows the frequency sent at once, not after the next poll:
// the block digits for the VFO in use, the VFO's field in either case.
TEST_F(VfoOpsTest, AnEnteredFrequencyShowsAtOnce) {
  struct Case {
    char letter;
    const char* typed;
    const char* command;
    const char* field;
    bool blockDigits;
  };
  const Case cases[] = {
      {'A', "7.05\r", "FA00007059500;", " 7.059.50 ", true},
      {'B', "21.3\r", "FB00021350000;", "21.350.00 ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ShowBigFrequency(session.screen, state.colors, ReadoutForm(state.vfoAText));
    const std::vector<std::string> before = LeftPanel(rig);
    rig.keyboard.Type(c.typed);
    EnterVfoFrequency(session, c.letter, c.letter == 'A' ? 6 : 7);
    EXPECT_EQ(TakeCommands(), (Commands{c.command}));
    EXPECT_EQ(rig.Text(c.letter == 'A' ? 6 : 7, 62, 10), c.field);

    TestRig reference;
    ShowBigFrequency(reference.session->screen, reference.session->rig.colors, ReadoutForm(std::string(c.field).substr(0, 9)));
    EXPECT_EQ(LeftPanel(rig), c.blockDigits ? LeftPanel(reference) : before);
  }
}

// Typing over a frequency of 1000 MHz and more: the field shows the typed text
// alone, nothing of the field form before it.
TEST_F(VfoOpsTest, EntryOverALongFrequencyLeavesNothingBeforeIt) {
  Connect(7);
  state.vfoAText = "1296.100.00";
  session.screen.PutText(VfoFieldForm(state.vfoAText), 0, 6, 61);
  rig.keyboard.Press("x");  // an overtype that the field then waits after
  EXPECT_THROW(EnterVfoFrequency(session, 'A', 6), ScriptEnded);
  EXPECT_EQ(rig.Text(6, 61, 12), " x296.100.00");
}

TEST_F(VfoOpsTest, WhileAFrequencyIsTypedThePollShowsOnlyTheClock) {
  rig.ticker.Arm([this] {
    EXPECT_FALSE(state.pollEnabled);
    session.screen.PutText(rig.clock.TimeOfDay(), 0, 2, 71);
  });
  rig.keyboard.PressAt(rig.clock.now + 2.5, "\r");
  EnterVfoFrequency(session, 'A', 6);
  EXPECT_EQ(rig.Text(2, 71, 8), "12:16:42");
  EXPECT_EQ(TakeCommands(), (Commands{"FA00014195000;"}));
}

}  // namespace
}  // namespace velmaro
