// The simulated radio on its line, on a virtual clock: pacing, faults and
// the trace.

#include "sim/sim_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_models.h"

namespace velmaro::sim {
namespace {

// 11 / 4800 is about 2.29 ms, so the 38 bytes of kStatus take about 87 ms. The expected times
// below are multiples of this.
constexpr double kByte = 11.0 / 4800;  // one byte at 4800 bit/s
const std::string kStatus = "IF00014195000     +00000000002000000 ;";

FaultSettings Faults(const std::string& list) {
  // A list that does not parse fails the test here with the parser's message, but the test goes on
  // with whatever faults holds.
  FaultSettings faults;
  std::string error;
  EXPECT_TRUE(ParseFaults(list, faults, error)) << error;
  return faults;
}

TEST(SimEngineTest, StatusReplyTakesItsLineTimeAtFourThousandEightHundred) {
  SimEngine engine(1, 4800, {});
  engine.Input(0, "IF;");
  // The command is complete when its third byte has arrived.
  EXPECT_DOUBLE_EQ(engine.NextDue(), kByte);
  // The three bytes of "IF;" take 6.9 ms to arrive, and the reply can start no earlier than that.
  double replyStart = 3 * kByte;
  double replyEnd = replyStart + 38 * kByte;
  EXPECT_NEAR(replyEnd - replyStart, 0.087, 0.001);

  EXPECT_EQ(engine.Advance(replyStart), "");
  // A byte counts as sent when its whole line time is over. After 10.5 byte times 10 bytes are
  // out, after 37.5 the next 27, and the closing ";" comes exactly at replyEnd. With nothing left
  // to send, NextDue gives kNoDeadline.
  EXPECT_EQ(engine.Advance(replyStart + 10.5 * kByte), kStatus.substr(0, 10));
  EXPECT_EQ(engine.Advance(replyEnd - kByte / 2), kStatus.substr(10, 27));
  EXPECT_NEAR(engine.NextDue(), replyEnd, 1e-9);
  EXPECT_EQ(engine.Advance(replyEnd), kStatus.substr(37));
  EXPECT_EQ(engine.NextDue(), kNoDeadline);
}

TEST(SimEngineTest, RepliesQueueBehindEachOtherOnTheLine) {
  SimEngine engine(1, 4800, {});
  engine.Input(0, "ID;ID;");
  // The second ID is complete at 6 bytes, but its reply waits for the first.
  std::string wire = engine.Advance(3 * kByte + 6 * kByte - 1e-9);
  // The first reply runs from byte time 3 to 9. A moment before 9 its ";" is still missing. The
  // second runs from 9 to 15, although its command was complete at 6.
  EXPECT_EQ(wire, "ID001");
  wire += engine.Advance(3 * kByte + 12 * kByte);
  EXPECT_EQ(wire, "ID001;ID001;");
}

TEST(SimEngineTest, UnpacedLineAnswersAtOnce) {
  SimEngine engine(9, 0, {});
  // A speed of 0 turns pacing off: both commands arrive and both replies leave at the same
  // instant, so one Advance returns them together.
  engine.Input(5, "ID;FA;");
  EXPECT_EQ(engine.Advance(5), "ID009;FA00014195000;");
}

TEST(SimEngineTest, TraceHasOneLinePerCommandAndReplyWithTheirTimes) {
  SimEngine engine(1, 4800, {});
  // A command is traced when its last byte has arrived: 14 bytes take 32 ms, hence 1.032. Setting
  // the VFO brings no reply and so no "<" line.
  engine.Input(1.0, "FA00007050000;");
  engine.Input(2.0, std::string("IF;\x07\\;", 6));
  engine.Advance(3.0);
  // A reply is traced when it starts on the line. The "?;" is due at 2.014 but waits for the 38
  // bytes before it: 2.007 plus 0.087 gives 2.094. Control bytes are written as \x07 and a
  // backslash is doubled, so a trace line stays printable.
  EXPECT_EQ(engine.TakeTrace(), (std::vector<std::string>{
                                    "1.032 > FA00007050000;",
                                    "2.007 > IF;",
                                    "2.007 < IF00007050000     +00000000002000000 ;",
                                    // Bytes arrive while the reply goes out.
                                    "2.014 > \\x07\\\\;",
                                    "2.094 < ?;",
                                }));
  // TakeTrace hands the lines over and empties the list, so a caller that writes them out gets
  // none twice.
  EXPECT_TRUE(engine.TakeTrace().empty());
}

struct FaultCase {
  std::string faults;
  std::string expected;  // what reaches the wire for "FA00007050000;FA;"
  double vfoA;           // VFO A afterwards
};

TEST(SimEngineTest, EachFaultChangesTheAnswer) {
  // A dropped reply or a silent radio still carries the command out, so VFO A moves to 7050000.
  // With error=1 both commands are refused, the set command too, and VFO A stays on 14195000.
  const std::vector<FaultCase> cases = {
      {"", "FA00007050000;", 7050000},
      {"drop=1,seed=1", "", 7050000},
      {"error=1,seed=1", "?;?;", 14195000},
      {"silent", "", 7050000},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.faults);
    SimEngine engine(1, 0, Faults(c.faults));
    engine.Input(0, "FA00007050000;FA;");
    EXPECT_EQ(engine.Advance(0), c.expected);
    EXPECT_EQ(engine.radio().state().vfoA, c.vfoA);
  }
}

TEST(SimEngineTest, GarbleAltersExactlyOneByte) {
  SimEngine engine(1, 0, Faults("garble=1,seed=4"));
  for (int i = 0; i < 20; ++i) {
    engine.Input(0, "IF;");
    std::string reply = engine.Advance(0);
    // The length is asserted first because the loop below indexes kStatus with positions of the
    // reply.
    ASSERT_EQ(reply.size(), kStatus.size());
    int differences = 0;
    for (std::size_t at = 0; at < reply.size(); ++at) differences += reply[at] != kStatus[at];
    // Exactly 1 in all 20 rounds also means that the byte put in never happens to equal the one it
    // replaces.
    EXPECT_EQ(differences, 1);
  }
}

TEST(SimEngineTest, DelayHoldsEveryReplyBack) {
  SimEngine engine(1, 0, Faults("delay=300"));
  engine.Input(1, "ID;");
  // The command arrives at 1.000 and 300 ms later is 1.300, so 1.299 must still bring nothing. The
  // trace gives the reply the time it goes out, not the time it was worked out.
  EXPECT_EQ(engine.Advance(1.299), "");
  EXPECT_DOUBLE_EQ(engine.NextDue(), 1.3);
  EXPECT_EQ(engine.Advance(1.3), "ID001;");
  EXPECT_EQ(engine.TakeTrace(), (std::vector<std::string>{"1.000 > ID;", "1.300 < ID001;"}));
}

std::string PlayFaults(const std::string& list) {
  SimEngine engine(1, 0, Faults(list));
  std::string wire;
  for (int i = 0; i < 200; ++i) {
    engine.Input(i, "ID;");
    // The bar closes each round, so a dropped reply stays visible as "||" and two runs can be
    // compared round by round.
    wire += engine.Advance(i) + "|";
  }
  return wire;
}

TEST(SimEngineTest, SeedMakesTheFaultsRepeatable) {
  std::string first = PlayFaults("drop=0.3,garble=0.3,error=0.3,seed=7");
  EXPECT_EQ(first, PlayFaults("drop=0.3,garble=0.3,error=0.3,seed=7"));
  EXPECT_NE(first, PlayFaults("drop=0.3,garble=0.3,error=0.3,seed=8"));
  // Roughly the chances asked for: some of each, not all.
  EXPECT_NE(first.find("ID001;|"), std::string::npos);
  EXPECT_NE(first.find("?;|"), std::string::npos);
  // Two bars side by side mean a round that brought no bytes. "ID001;|" is a round left as it was
  // and "?;|" a refused one.
  EXPECT_NE(first.find("||"), std::string::npos);
}

TEST(SimEngineTest, ParsesFaultListsAndRefusesBadOnes) {
  FaultSettings faults;
  std::string error;
  ASSERT_TRUE(ParseFaults("drop=0.1,garble=0.05,error=0.1,delay=300,silent,seed=7", faults, error));
  EXPECT_EQ(faults.drop, 0.1);
  EXPECT_EQ(faults.garble, 0.05);
  EXPECT_EQ(faults.error, 0.1);
  EXPECT_EQ(faults.delayMs, 300);
  EXPECT_TRUE(faults.silent);
  EXPECT_EQ(faults.seed, 7u);
  // An empty list gives back the defaults, even though faults still held the values above. Parsing
  // starts afresh and does not add to what was set before.
  EXPECT_TRUE(ParseFaults("", faults, error));
  EXPECT_EQ(faults, FaultSettings{});

  for (const char* bad : {"drop", "drop=", "drop=1.5", "drop=-0.1", "drop=x", "garble=0.5x", "delay=-1",
                          "delay=70000", "delay=1.5", "seed=-3", "silent=1", "loud", "drop=0.1;error=1"}) {
    SCOPED_TRACE(bad);
    FaultSettings untouched;
    // The value 0.25 is a marker: a refused list must leave the caller's settings alone. That
    // matters for "drop=0.1;error=1", which begins with a good number.
    untouched.drop = 0.25;
    EXPECT_FALSE(ParseFaults(bad, untouched, error));
    // The message has to quote the refused text, so that a user can find it in a longer list.
    EXPECT_NE(error.find(bad), std::string::npos);
    EXPECT_EQ(untouched.drop, 0.25);
  }
}

TEST(SimEngineTest, NamedCommandsGoUnansweredOrRefusedAndAreNotCarriedOut) {
  struct Case {
    std::string faults;
    std::string expected;  // what reaches the wire for "RT1;FA00007050000;FA;ID;"
    std::int64_t vfoA;     // VFO A afterwards
    bool rit;
  };
  // A muted command gives nothing and a refused one "?;", and neither is carried out. With
  // refuse=FA the set and the read of FA are both refused, hence two "?;" before ID023. Names are
  // joined by "+" and may be in lower case. RT1 shows in the rit column, since it brings no reply
  // of its own.
  const std::vector<Case> cases = {
      {"", "FA00007050000;ID023;", 7050000, true},
      {"mute=FA", "ID023;", 14195000, true},
      {"mute=rt+fa", "ID023;", 14195000, false},
      {"refuse=FA", "?;?;ID023;", 14195000, true},
      {"mute=FA,refuse=ID", "?;", 14195000, true},
      // A later setting of the same name wins.
      {"mute=FA,refuse=FA", "?;?;ID023;", 14195000, true},
      {"mute=RT+XT+LK", "FA00007050000;ID023;", 7050000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    SimEngine engine(kTs590sg, 0, Faults(c.faults));
    engine.Input(0, "RT1;FA00007050000;FA;ID;");
    EXPECT_EQ(engine.Advance(0), c.expected);
    EXPECT_EQ(engine.radio().state().vfoA, c.vfoA);
    EXPECT_EQ(engine.radio().state().rit, c.rit);
  }
}

TEST(SimEngineTest, ControlLinesMuteRefuseAndAnswerAgainMidRun) {
  // The steps run on one engine and build on each other. LK stays muted from the start until
  // ANSWER ALL. "mute fa, id" turns FA from refused to muted, and ANSWER FA then frees FA while ID
  // stays silent.
  SimEngine engine(kTs590sg, 0, Faults("mute=LK"));
  struct Step {
    std::string line;  // empty: none, only the commands
    ControlResult result;
    std::string expected;  // what "LK;FA;ID;" brings after it
  };
  const std::string fa = "FA00014195000;";
  const std::vector<Step> steps = {
      {"", ControlResult::kDone, fa + "ID023;"},
      {"REFUSE FA", ControlResult::kDone, "?;ID023;"},
      {"mute fa, id", ControlResult::kDone, ""},
      {"ANSWER FA", ControlResult::kDone, fa},
      {"MUTE F", ControlResult::kBad, fa},
      // Nothing of a line with a bad name is taken.
      {"REFUSE FA,ID1", ControlResult::kBad, fa},
      {"MUTE ", ControlResult::kBad, fa},
      {"ANSWER ALL", ControlResult::kDone, "LK0;" + fa + "ID023;"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    std::string error;
    // The first step has no control line and checks what the fault list alone does.
    if (!step.line.empty()) {
      EXPECT_EQ(ApplyControl(engine, 0, step.line, error), step.result);
      EXPECT_EQ(error.empty(), step.result != ControlResult::kBad) << error;
    }
    engine.Input(0, "LK;FA;ID;");
    EXPECT_EQ(engine.Advance(0), step.expected);
  }
}

TEST(SimEngineTest, CutLineLosesWhatWasOnTheWay) {
  SimEngine engine(1, 4800, {});
  // After five byte times "IF;" is complete, its reply is under way and "FA" waits for the rest of
  // its command. CutLine has to drop both the reply and the half command.
  engine.Input(0, "IF;FA");
  engine.Advance(5 * kByte);
  engine.CutLine();
  EXPECT_EQ(engine.NextDue(), kNoDeadline);
  EXPECT_EQ(engine.Advance(1), "");
  // The half command is gone; the radio keeps its settings.
  engine.Input(2, "00007050000;FA;");
  // Had the "FA" survived, the late digits would have completed it and moved VFO A to 7050000.
  // They are answered with "?;" instead, and VFO A still reads 14195000.
  EXPECT_EQ(engine.Advance(3), "?;FA00014195000;");
}

TEST(SimEngineTest, FrontPanelChangesAreReportedWithAutomaticInformation) {
  SimEngine engine(1, 0, {});
  // AI1 has to come first: it makes the radio report a change that no client asked for. The report
  // is a status in which the mode digit has gone from 2 to 3.
  engine.Input(0, "AI1;");
  engine.Advance(0);
  EXPECT_TRUE(engine.FrontPanel(1, "MD3;"));
  EXPECT_EQ(engine.Advance(1), "IF00014195000     +00000000003000000 ;");
  // A command the radio does not know is reported to the caller as false.
  EXPECT_FALSE(engine.FrontPanel(2, "ZZ;"));
}

// Junk on the line: replies as NUL bytes or with the high bit set; an
// endless line at line speed that swallows the replies; off again.
TEST(SimEngineTest, JunkTurnsRepliesIntoBadBytes) {
  SimEngine engine(1, 0, {});
  engine.SetJunk(0, JunkKind::kNul);
  engine.Input(0, "ID;AI0;");
  // AI0 brings no reply, so the 6 bytes are those of "ID001;". The expected string is built by
  // count because a plain literal would end at its first NUL.
  EXPECT_EQ(engine.Advance(0), std::string(6, '\0'));
  engine.SetJunk(0, JunkKind::kHigh);
  engine.Input(0, "ID;");
  // Each byte of "ID001;" has 0x80 added: "I" is 0x49 and becomes 0xC9, ";" is 0x3B and becomes
  // 0xBB.
  EXPECT_EQ(engine.Advance(0), "\xC9\xC4\xB0\xB0\xB1\xBB");
  engine.SetJunk(0, JunkKind::kOff);
  engine.Input(0, "ID;");
  EXPECT_EQ(engine.Advance(0), "ID001;");
}

TEST(SimEngineTest, AnEndlessLineNeverEnds) {
  SimEngine engine(1, 4800, {});
  engine.SetJunk(1, JunkKind::kEndless);
  engine.Input(1, "ID;");
  EXPECT_EQ(engine.Advance(1), "");
  EXPECT_NEAR(engine.NextDue(), 1 + kByte, 1e-9);
  // One second of line: 436 bytes, no ";" among them, no reply.
  const std::string second = engine.Advance(2);
  // 4800 / 11 is 436.4, so 436 whole bytes fit into the second. The line begins like a status
  // reply but never reaches a ";", so a client that waits for one keeps waiting.
  EXPECT_EQ(second.size(), 436u);
  EXPECT_EQ(second.find(';'), std::string::npos);
  EXPECT_EQ(second.substr(0, 13), "IF00014195000");
  EXPECT_LT(engine.NextDue(), 2 + kByte + 1e-9);
  // Unpaced, it comes in pieces, not all at once.
  SimEngine unpaced(1, 0, {});
  unpaced.SetJunk(0, JunkKind::kEndless);
  EXPECT_EQ(unpaced.Advance(0).size(), 1024u);
  EXPECT_EQ(unpaced.Advance(0.001), "");
  EXPECT_GT(unpaced.NextDue(), 0.001);
  // The next 1024 bytes come after a pause that is longer than 1 ms and over by 15 ms. NextDue
  // must lie ahead after a piece, or a caller sleeping until then would spin.
  EXPECT_EQ(unpaced.Advance(0.015).size(), 1024u);
  unpaced.SetJunk(0.02, JunkKind::kOff);
  unpaced.Input(0.02, "ID;");
  EXPECT_EQ(unpaced.Advance(0.02), "ID001;");
}

TEST(SimEngineTest, ControlCommandsSetTheStatusShapeAndTheJunk) {
  struct Step {
    std::string line;
    ControlResult result;
    StatusShape shape;
    JunkKind junk;
  };
  // The steps build on each other. PADDED alone keeps the length 34 set before it, a refused line
  // changes nothing, and NORMAL brings back the default shape. The control word must stand by
  // itself: "STATUSLENGTH 34" is no control line, and that is not an error, so the message stays
  // empty.
  const std::vector<Step> steps = {
      {"STATUS LENGTH 34", ControlResult::kDone, {34, false}, JunkKind::kOff},
      {"STATUS PADDED", ControlResult::kDone, {34, true}, JunkKind::kOff},
      {"status length 20 padded", ControlResult::kDone, {20, true}, JunkKind::kOff},
      {"STATUS LENGTH 99", ControlResult::kBad, {20, true}, JunkKind::kOff},
      {"STATUS LONG", ControlResult::kBad, {20, true}, JunkKind::kOff},
      {"STATUS NORMAL", ControlResult::kDone, {}, JunkKind::kOff},
      {"JUNK HIGH", ControlResult::kDone, {}, JunkKind::kHigh},
      {"JUNK SOME", ControlResult::kBad, {}, JunkKind::kHigh},
      {"junk off", ControlResult::kDone, {}, JunkKind::kOff},
      {"MD3;", ControlResult::kNotControl, {}, JunkKind::kOff},
      {"STATUSLENGTH 34", ControlResult::kNotControl, {}, JunkKind::kOff},
  };
  SimEngine engine(1, 0, {});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    std::string error;
    EXPECT_EQ(ApplyControl(engine, 0, step.line, error), step.result);
    EXPECT_EQ(error.empty(), step.result != ControlResult::kBad);
    EXPECT_EQ(engine.radio().statusShape(), step.shape);
    EXPECT_EQ(engine.junk(), step.junk);
  }
  std::string error;
  ApplyControl(engine, 0, "STATUS LENGTH 34", error);
  engine.Input(0, "IF;");
  // The length counts the closing ";": 33 bytes of the normal status, then the ";".
  EXPECT_EQ(engine.Advance(0), kStatus.substr(0, 33) + ";");
}

}  // namespace
}  // namespace velmaro::sim

namespace velmaro::sim {
namespace {

// SIGNAL puts a signal on the band: the S-meter reads it where the receive
// VFO is tuned to it, the reading before it elsewhere, and again after CLEAR.
TEST(SimEngineTest, ASignalShowsOnTheSMeterWhereTheReceiveVfoIsTunedToIt) {
  SimEngine engine(9, 0, {});
  std::string error;
  // SMETER sets the reading without a signal, here 3, which must show wherever no signal is in
  // reach.
  ASSERT_EQ(ApplyControl(engine, 0, "SMETER 3", error), ControlResult::kDone) << error;
  ASSERT_EQ(ApplyControl(engine, 0, "signal 14050000 20", error), ControlResult::kDone) << error;
  // The optional third number is the width in Hz, with the frequency in the middle. A width of 500
  // reaches 250 Hz to each side, so 200 Hz off still reads 12 and 300 Hz off reads 3. Without it
  // the width is 3 kHz, 1.5 kHz to each side.
  ASSERT_EQ(ApplyControl(engine, 0, "SIGNAL 7074000 12 500", error), ControlResult::kDone) << error;
  struct Step {
    std::string commands;
    std::string answer;
  };
  const Step steps[] = {
      {"SM;", "SM0003;"},                    // VFO A on 14.195 MHz: nothing there
      {"FA00014051000;SM;", "SM0020;"},      // 1 kHz off: within the 3 kHz
      {"FA00014052000;SM;", "SM0003;"},      // 2 kHz off: outside
      {"FB00007074200;FR1;SM;", "SM0012;"},  // the receive VFO is B
      {"FB00007074300;SM;", "SM0003;"},      // 300 Hz off the narrow one
  };
  // The radio keeps its settings from step to step, so after FR1 the last step still receives on
  // VFO B.
  for (const Step& step : steps) {
    engine.Input(1, step.commands);
    EXPECT_EQ(engine.Advance(2), step.answer) << step.commands;
  }
  ASSERT_EQ(ApplyControl(engine, 0, "SIGNAL CLEAR", error), ControlResult::kDone);
  // VFO B is put exactly on the former signal, so a reading of 3 can only mean that CLEAR removed
  // it.
  engine.Input(3, "FB00007074000;SM;");
  EXPECT_EQ(engine.Advance(4), "SM0003;");
  for (const char* bad : {"SIGNAL 14050000", "SIGNAL 14050000 31", "SIGNAL x 5", "SIGNAL 1 2 3 4"}) {
    EXPECT_EQ(ApplyControl(engine, 0, bad, error), ControlResult::kBad) << bad;
  }
}

}  // namespace
}  // namespace velmaro::sim
