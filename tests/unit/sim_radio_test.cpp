// The simulated radio's state machine: what each model answers.

#include "sim/sim_radio.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/sim_models.h"

namespace velmaro::sim {
namespace {

// The status reply with the given frequency, offset, flags, mode and VFO
// fields, laid out as the radios send it.
std::string Status(const std::string& frequency, const std::string& fields = "+00000000002000000") {
  return "IF" + frequency + "     " + fields + " ;";
}

// The status reply of a TS-950S: bank blank, tone "08", a blank. The fields
// are offset, RIT, XIT, channel, transmit, mode, VFO, scan, split.
std::string Ts950Status(const std::string& frequency, const std::string& fields = "+0000000002000") {
  return "IF" + frequency + "     " + fields.substr(0, 7) + " " + fields.substr(7) + "008 ;";
}

struct Case {
  int model;
  std::string sent;
  std::string answer;
};

TEST(SimRadioTest, AnswersEachModelAsItDoes) {
  const std::vector<Case> cases = {
      // Identification with three digits, also for numbers no radio has.
      {1, "ID;", "ID001;"},
      {5, "ID;", "ID005;"},
      {9, "ID;", "ID009;"},
      {13, "ID;", "ID013;"},
      {0, "ID;", "ID000;"},
      // Start settings: HF radios on 14.195 USB / 7.050, VHF/UHF in FM.
      {1, "IF;", Status("00014195000")},
      {1, "FA;FB;", "FA00014195000;FB00007050000;"},
      {3, "IF;", Status("00144200000", "+00000000004000000")},
      {7, "FA;", "FA00144200000;"},
      {2, "FA;", "FA00430100000;"},
      {42, "IF;", Status("00014195000")},
      // Frequencies, modes and the VFO in use.
      {1, "FA00007050000;FA;", "FA00007050000;"},
      {1, "FN1;IF;", Status("00007050000", "+00000000002100000")},
      {42, "MD7;MD;", "MD7;"},
      {42, "FB00003500000;FN1;MD1;IF;", Status("00003500000", "+00000000001100000")},
      // Split on FN radios: SP, and FN keeps it.
      {1, "SP1;IF;", Status("00014195000", "+00000000002001000")},
      {1, "SP1;FN1;IF;SP;", Status("00007050000", "+00000000002101000") + "SP1;"},
      {1, "SP1;SP0;SP;", "SP0;"},
      // The TS-950S selects receive and transmit VFO apart and has no FN.
      {8, "FN1;", "?;"},
      {8, "FR1;IF;", Ts950Status("00007050000", "+0000000002100")},
      {8, "FR0;FT1;IF;FR;FT;", Ts950Status("00014195000", "+0000000002001") + "FR0;FT1;"},
      // Transmitting in split, the status shows the transmit VFO.
      {8, "FR0;FT1;TX;IF;", Ts950Status("00007050000", "+0000000012101")},
      // The TS-850S knows both ways.
      {9, "FR0;FT1;FN1;IF;", Status("00007050000", "+00000000002101000")},
      {9, "FN1;FR;", "FR1;"},
      {1, "FR1;", "?;"},
      {1, "FT1;", "?;"},
      // Filters on the TS-850S and TS-950S only.
      {9, "FL;", "FL007007;"},
      {8, "FL010009;FL;", "FL010009;"},
      {1, "FL;", "?;"},
      // Automatic information is switched, not read, on the nine radios.
      {42, "AI;", "AI0;"},
      {42, "AI1;AI;", "AI1;"},
      {1, "AI1;AI;", "?;"},
      {7, "AI;", "?;"},
      {8, "AI;", "?;"},
      {9, "AI0;AI;", "?;"},
      // The receiver refuses what it cannot do and answers PS.
      {5, "TX;", "?;"},
      {5, "RX;", "?;"},
      {5, "SP1;", "?;"},
      {5, "RT1;", "?;"},
      {5, "XT1;", "?;"},
      {5, "RU;", "?;"},
      {5, "RD;", "?;"},
      {5, "RC;", "?;"},
      {5, "PS;", "PS1;"},
      {5, "FA00007050000;FN1;IF;", Status("00007050000", "+00000000002100000")},
      {1, "PS;", "?;"},
      // RIT, XIT, memory channel, lock.
      {42, "RT;XT;RT1;XT1;RT;XT;", "RT0;XT0;RT1;XT1;"},
      {1, "RT;XT;RT1;XT1;RT;XT;", "?;?;?;?;"},
      {1, "RU;RU;RU;RT1;IF;", Status("00014195000", "+00301000002000000")},
      {42, "MC 07;MC;", "MC 07;"},
      {1, "LK;LK1;LK;LK0;LK;", "LK0;LK1;LK0;"},
      // Locked, a new frequency is refused and the old one stays.
      {1, "LK1;FA00007050000;FA;", "?;FA00014195000;"},
      {1, "LK1;LK0;FA00007050000;FA;", "FA00007050000;"},
      // Malformed: lengths, non-digits, unknown letters, lower case.
      {1, "FA0001419500;", "?;"},
      {1, "FA000141950000;", "?;"},
      {1, "FA0001419500X;", "?;"},
      {42, "MD0;MD8;MD;", "?;?;MD2;"},
      {42, "FN2;LK2;SP;", "?;?;SP0;"},
      {1, "RU1;RC0;TX0;IF1;ID1;", "?;?;?;?;?;"},
      {1, "fa;XX;F;;", "?;?;?;?;"},
      // Garbage, line ends and overlong input.
      {1, "\r\nID;\r\n", "ID001;"},
      {1, std::string("\x01\xff", 2) + ";ID;", "?;ID001;"},
      {1, std::string(1000, 'A') + ";ID;", "?;ID001;"},
      {1, "ID", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", sent " + c.sent);
    SimRadio radio(c.model);
    EXPECT_EQ(radio.Receive(c.sent), c.answer);
  }
}

TEST(SimRadioTest, StatusReplyFieldsSitWhereTheProgramReadsThem) {
  SimRadio radio(1);
  radio.Receive("FB00007050000;FN1;MD3;RT1;MC 12;SP1;");
  for (int i = 0; i < 50; ++i) radio.Receive("RU;");
  std::string reply = radio.Receive("IF;");
  ASSERT_EQ(reply.size(), 38u);
  // Positions count from 1, as the program reads them.
  auto at = [&](int position, int width) { return reply.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(width)); };
  EXPECT_EQ(at(1, 2), "IF");
  EXPECT_EQ(at(3, 11), "00007050000");
  EXPECT_EQ(at(14, 5), "     ");
  EXPECT_EQ(at(19, 5), "+0500");
  EXPECT_EQ(at(24, 1), "1");  // RIT
  EXPECT_EQ(at(25, 1), "0");  // XIT
  EXPECT_EQ(at(26, 3), "012");
  EXPECT_EQ(at(29, 1), "0");  // receiving
  EXPECT_EQ(at(30, 1), "3");  // CW
  EXPECT_EQ(at(31, 1), "1");  // VFO B
  EXPECT_EQ(at(32, 1), "0");
  EXPECT_EQ(at(33, 1), "1");  // split
  EXPECT_EQ(at(34, 5), "000 ;");
  EXPECT_EQ(radio.state().rxVfo, 1);
  EXPECT_EQ(radio.state().txVfo, 0);
  EXPECT_TRUE(radio.state().split);
}

TEST(SimRadioTest, OffsetMovesInTenHertzStepsWithinLimitsOnTheTs940) {
  struct Steps {
    std::string command;
    int count;
    int offset;
    std::string field;
  };
  const std::vector<Steps> steps = {
      {"RU;", 1, 10, "+0010"},      {"RU;", 998, 9990, "+9990"}, {"RU;", 5, 9990, "+9990"},
      {"RC;", 1, 0, "+0000"},       {"RD;", 1, -10, "-0010"},    {"RD;", 2000, -9990, "-9990"},
      {"RU;", 1, -9980, "-9980"},
  };
  SimRadio radio(1);
  for (const Steps& s : steps) {
    for (int i = 0; i < s.count; ++i) EXPECT_EQ(radio.Receive(s.command), "");
    SCOPED_TRACE(s.command + " x" + std::to_string(s.count));
    EXPECT_EQ(radio.state().offset, s.offset);
    EXPECT_EQ(radio.StatusReply().substr(18, 5), s.field);
  }
}

TEST(SimRadioTest, AutomaticInformationReportsChangesOfItsOwnAccord) {
  SimRadio radio(1);
  radio.FrontPanel("FA00007050000;");
  EXPECT_EQ(radio.TakeUnsolicited(), "");

  radio.Receive("AI1;");
  EXPECT_TRUE(radio.FrontPanel("FA00021200000;MD1;"));
  EXPECT_EQ(radio.TakeUnsolicited(),
            Status("00021200000", "+00000000002000000") + Status("00021200000", "+00000000001000000"));
  EXPECT_EQ(radio.TakeUnsolicited(), "");

  // A change the status does not show, and a query, report nothing.
  radio.FrontPanel("FB00003500000;");
  radio.Receive("IF;");
  EXPECT_EQ(radio.TakeUnsolicited(), "");

  // Changes over the wire are reported too; the answer itself is unchanged.
  EXPECT_EQ(radio.Receive("TX;"), "");
  EXPECT_EQ(radio.TakeUnsolicited(), Status("00021200000", "+00000000011000000"));

  radio.Receive("AI0;");
  radio.FrontPanel("RX;");
  EXPECT_EQ(radio.TakeUnsolicited(), "");
}

TEST(SimRadioTest, FrontPanelAppliesCommandsSilentlyAndSaysWhatItCouldNotDo) {
  SimRadio radio(5);
  EXPECT_TRUE(radio.FrontPanel("FA00009500000;MD5"));
  EXPECT_EQ(radio.state().vfoA, 9500000);
  EXPECT_EQ(radio.state().mode, 5);
  EXPECT_FALSE(radio.FrontPanel("TX;"));
  EXPECT_FALSE(radio.state().transmitting);
  EXPECT_FALSE(radio.FrontPanel("BOGUS"));
}

// What sets the nine radios apart on the wire, model by model.
TEST(SimRadioTest, EachModelTakesItsOwnCommandSet) {
  const std::vector<Case> cases = {
      // Status layouts: the TS-440S blanks the bank and everything after the
      // split digit; the TS-950S sends tone "08" and blanks; the TS-940S its bank.
      {4, "IF;", "IF00014195000     +000000 0002000    ;"},
      {4, "MC 07;SP1;IF;", "IF00014195000     +000000 0702001    ;"},
      {8, "IF;", "IF00014195000     +000000 0002000008 ;"},
      {1, "MC307;IF;MC;", "IF00014195000     +00000030702000000 ;MC307;"},
      {9, "IF;", Status("00014195000")},
      // Memory mode with FN2 where the radio has it: function 2 and the
      // channel's frequency; FN0 returns to VFO A.
      {1, "FN2;IF;", Status("00014295000", "+00000000002200000")},
      {4, "MC 05;FN2;IF;", "IF00014345000     +000000 0502200    ;"},
      {7, "FN2;FA;", "FA00144200000;"},
      {1, "FN2;FN0;IF;", Status("00014195000")},
      {5, "FN2;IF;", Status("00014295000", "+00000000002200000")},
      {8, "FN2;", "?;"},
      {9, "FN2;", "?;"},
      // Only the modes each radio takes.
      {1, "MD6;MD7;", "?;"},
      {2, "MD4;MD5;", "?;"},
      {6, "MD7;MD6;", "?;"},
      {7, "MD7;MD5;", "?;"},
      {9, "MD9;IF;", Status("00014195000", "+00000000009000000")},
      {9, "MD8;", "?;"},
      {8, "MD6;MD7;", "?;"},
      // The mode, RIT and XIT are set, not read; the status reports them.
      {1, "MD;", "?;"},
      {8, "MD;", "?;"},
      {4, "RT;", "?;"},
      {9, "XT;", "?;"},
      // Frequency ranges: in range taken, out of range refused.
      {1, "FA00000400000;FA;", "?;FA00014195000;"},
      {1, "FA00000500000;FA00030000000;FA;", "FA00030000000;"},
      {4, "FA00000100000;FB00030000001;FA;", "?;FA00000100000;"},
      {2, "FA00144200000;FA00449990000;FA;", "?;FA00449990000;"},
      {3, "FA00430100000;FA00147990000;FA;", "?;FA00147990000;"},
      {7, "FA01296100000;FA;IF;", "FA01296100000;" + Status("01296100000", "+00000000004000000")},
      {7, "FA01310000000;FA00200000000;", "?;?;"},
      {5, "FA00150000000;FA00050000000;FA;", "?;FA00150000000;"},
      {6, "FA00034999000;FA00035000000;FA;", "?;FA00034999000;"},
      {42, "FA00000000000;FA99999999999;FA;", "FA99999999999;"},
      // XIT only where the radio has it.
      {2, "XT1;", "?;"},
      {3, "XT1;", "?;"},
      {6, "XT1;", "?;"},
      {7, "XT1;", "?;"},
      {1, "XT1;IF;", Status("00014195000", "+00000100002000000")},
      {4, "XT1;", ""},
      {8, "XT1;", ""},
      {9, "XT1;", ""},
      {2, "RT1;IF;", Status("00430100000", "+00001000004000000")},
      // VFO selection: FN, FR/FT, or both.
      {1, "FR0;FT1;", "?;?;"},
      {8, "FN0;FR1;FR;", "?;FR1;"},
      {9, "FN1;FR0;FT1;FR;FT;", "FR0;FT1;"},
      // The channel read: not on the TS-140S.
      {6, "MC 07;MC;", "?;"},
      {4, "MC 07;MC;", "MC 07;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", sent " + c.sent);
    SimRadio radio(c.model);
    EXPECT_EQ(radio.Receive(c.sent), c.answer);
  }
}

// The RIT/XIT offset: the step of one RU/RD and the limits of each radio.
TEST(SimRadioTest, OffsetStepAndLimitsFollowTheModel) {
  struct Limits {
    int model;
    int step;
    int high;
    int low;
  };
  const std::vector<Limits> radios = {
      {1, 10, 9990, -9990}, {2, 10, 9900, -9900}, {4, 10, 1270, -1280}, {6, 10, 1200, -1200},
      {7, 10, 9900, -9900}, {8, 10, 9990, -9990}, {9, 20, 1270, -1270}, {42, 10, 9990, -9990},
  };
  for (const Limits& r : radios) {
    SCOPED_TRACE("model " + std::to_string(r.model));
    SimRadio radio(r.model);
    radio.Receive("RU;");
    EXPECT_EQ(radio.state().offset, r.step);
    for (int i = 0; i < 2000; ++i) radio.Receive("RU;");
    EXPECT_EQ(radio.state().offset, r.high);
    for (int i = 0; i < 4000; ++i) radio.Receive("RD;");
    EXPECT_EQ(radio.state().offset, r.low);
    EXPECT_EQ(radio.Receive("RC;"), "");
    EXPECT_EQ(radio.state().offset, 0);
  }
  EXPECT_EQ(SimRadio(5).Receive("RU;"), "?;");
}

// A status reply cut short (with or without blanks up to 38 bytes) or made
// longer, as a test asks for one; automatic information has the same shape.
TEST(SimRadioTest, StatusShapeCutsOrPadsTheReply) {
  const std::string full = Status("00014195000", "+00000000002001000");
  struct Shaped {
    int model;
    StatusShape shape;
    std::string reply;
  };
  const std::vector<Shaped> cases = {
      {1, {}, full},
      {1, {34, false}, full.substr(0, 33) + ";"},
      {1, {34, true}, full.substr(0, 33) + "    ;"},
      {1, {38, false}, full},
      {1, {38, true}, full},
      {1, {20, true}, full.substr(0, 19) + std::string(18, ' ') + ";"},
      {1, {40, false}, full.substr(0, 37) + "  ;"},
      {1, {3, false}, "IF;"},
      {4, {34, false}, "IF00014195000     +000000 0002001;"},
  };
  for (const Shaped& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", length " + std::to_string(c.shape.length));
    SimRadio radio(c.model);
    radio.SetStatusShape(c.shape);
    EXPECT_EQ(radio.Receive("SP1;IF;"), c.reply);
  }
  SimRadio radio(42);
  radio.SetStatusShape({34, false});
  radio.Receive("AI1;");
  radio.FrontPanel("MD3;");
  EXPECT_EQ(radio.TakeUnsolicited(), "IF00014195000     +00000000003000;");
}

TEST(SimRadioTest, StatusShapeIsReadFromTheOptionAndTheControlCommand) {
  struct Parse {
    std::string text;
    bool good;
    StatusShape shape;
  };
  const std::vector<Parse> cases = {
      {"34", true, {34, false}},       {"34,padded", true, {34, true}}, {"34 PADDED", true, {34, true}},
      {"38", true, {38, false}},       {"normal", true, {}},            {"NORMAL", true, {}},
      {"3", true, {3, false}},         {"64", true, {64, false}},       {"2", false, {}},
      {"65", false, {}},               {"", false, {}},                 {"34,pad", false, {}},
      {"x", false, {}},                {"-5", false, {}},               {"34 padded extra", false, {}},
      {"1000000000000", false, {}},
  };
  for (const Parse& c : cases) {
    SCOPED_TRACE(c.text);
    StatusShape shape{7, true};
    std::string error;
    EXPECT_EQ(ParseStatusShape(c.text, shape, error), c.good);
    if (c.good) {
      EXPECT_EQ(shape, c.shape);
    } else {
      EXPECT_EQ(shape, (StatusShape{7, true}));
      EXPECT_NE(error.find("status length"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velmaro::sim

namespace velmaro::sim {
namespace {

// The TS-590SG: the reads of today's set, FR/FT in place of FN and SP, RU/RD
// by a number of hertz, TX0-TX2, the data mode; "?;" for the commands of the
// older radios it does not have. The rows run in order on one radio.
TEST(SimRadioTest, Ts590sgAnswersTodaysCommandSet) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"ID;", "ID023;"},
      {"IF;", Status("00014195000")},
      {"FA;FB;", "FA00014195000;FB00007050000;"},
      {"FA00050313000;FA;", "FA00050313000;"},
      {"FA00060000001;FA00000029999;FA;", "?;?;FA00050313000;"},
      {"MD;MD7;MD;MD9;MD;MD8;MD0;", "MD2;MD7;MD9;?;?;"},
      {"MD2;DA;DA1;DA;DA0;DA2;", "DA0;DA1;?;"},
      {"FR;FT;FR1;FR;FT;IF;", "FR0;FT0;FR1;FT1;" + Status("00007050000", "+00000000002100000")},
      {"FR0;FT1;IF;", Status("00050313000", "+00000000002001000")},
      {"FT0;RT;XT;RT1;XT1;RT;XT;", "RT0;XT0;RT1;XT1;"},
      {"RU00120;RD00350;IF;", Status("00050313000", "-02301100002000000")},
      {"RC;RU;RU;IF;", Status("00050313000", "+00201100002000000")},
      {"RU00100000;RU12345;", "?;"},
      {"RD99999;IF;", Status("00050313000", "-99991100002000000")},
      {"TX0;IF;RX;", Status("00050313000", "-99991100012000000")},
      {"TX1;TX2;TX;RX;TX3;", "?;"},
      {"LK;LK1;LK;FA00007000000;LK0;LK2;", "LK0;LK1;?;?;"},
      {"PS;PS1;PS0;FV;AI;AI1;AI;AI0;", "PS1;?;FV1.05;AI0;AI1;"},
      // The older radios' commands it has not.
      {"FN1;SP1;SP;MC;MC 01;FL;", "?;?;?;?;?;?;"},
  };
  SimRadio radio(kTs590sg);
  EXPECT_EQ(radio.traits().name, "TS-590SG");
  EXPECT_EQ(radio.model(), 23);
  for (const auto& [sent, answer] : rows) {
    SCOPED_TRACE(sent);
    EXPECT_EQ(radio.Receive(sent), answer);
  }
}

// The nine radios, and a radio without a name that reports 023 too, do not
// learn the TS-590SG's forms.
TEST(SimRadioTest, OlderRadiosRefuseTheTs590sgForms) {
  for (int model : {1, 2, 3, 4, 5, 6, 7, 8, 9, 23}) {
    SCOPED_TRACE(model);
    SimRadio radio(model);
    EXPECT_EQ(radio.Receive("RU00120;TX1;DA;FV;RM;RM1;SM0;"), "?;?;?;?;?;?;?;");
    EXPECT_EQ(radio.state().offset, 0);
    EXPECT_FALSE(radio.state().transmitting);
  }
}

}  // namespace
}  // namespace velmaro::sim
