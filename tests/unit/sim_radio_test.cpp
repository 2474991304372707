// The simulated radio's state machine: what each model answers.

#include "sim/sim_radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmaro::sim {
namespace {

// The status reply with the given frequency, offset, flags, mode and VFO
// fields, laid out as the radios send it.
std::string Status(const std::string& frequency, const std::string& fields = "+00000000002000000") {
  return "IF" + frequency + "     " + fields + " ;";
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
      {1, "MD7;MD;", "MD7;"},
      {42, "FB00003500000;FN1;MD1;IF;", Status("00003500000", "+00000000001100000")},
      // Split on FN radios: SP, and FN keeps it.
      {1, "SP1;IF;", Status("00014195000", "+00000000002001000")},
      {1, "SP1;FN1;IF;SP;", Status("00007050000", "+00000000002101000") + "SP1;"},
      {1, "SP1;SP0;SP;", "SP0;"},
      // The TS-950S selects receive and transmit VFO apart and has no FN.
      {8, "FN1;", "?;"},
      {8, "FR1;IF;", Status("00007050000", "+00000000002100000")},
      {8, "FR0;FT1;IF;FR;FT;", Status("00014195000", "+00000000002001000") + "FR0;FT1;"},
      // Transmitting in split, the status shows the transmit VFO.
      {8, "FR0;FT1;TX;IF;", Status("00007050000", "+00000000012101000")},
      // The TS-850S knows both ways.
      {9, "FR0;FT1;FN1;IF;", Status("00007050000", "+00000000002101000")},
      {9, "FN1;FR;", "FR1;"},
      {1, "FR1;", "?;"},
      {1, "FT1;", "?;"},
      // Filters on the TS-850S and TS-950S only.
      {9, "FL;", "FL007007;"},
      {8, "FL010009;FL;", "FL010009;"},
      {1, "FL;", "?;"},
      // Automatic information: no query on the TS-790A, TS-850S, TS-950S.
      {1, "AI;", "AI0;"},
      {1, "AI1;AI;", "AI1;"},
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
      {1, "RT;XT;RT1;XT1;RT;XT;", "RT0;XT0;RT1;XT1;"},
      {1, "RU;RU;RU;RT1;IF;", Status("00014195000", "+00301000002000000")},
      {1, "MC 07;MC;", "MC 07;"},
      {1, "LK;LK1;LK;LK0;LK;", "LK0;LK1;LK0;"},
      // Locked, a new frequency is refused and the old one stays.
      {1, "LK1;FA00007050000;FA;", "?;FA00014195000;"},
      {1, "LK1;LK0;FA00007050000;FA;", "FA00007050000;"},
      // Malformed: lengths, non-digits, unknown letters, lower case.
      {1, "FA0001419500;", "?;"},
      {1, "FA000141950000;", "?;"},
      {1, "FA0001419500X;", "?;"},
      {1, "MD0;MD8;MD;", "?;?;MD2;"},
      {1, "FN2;LK2;SP;", "?;?;SP0;"},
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

TEST(SimRadioTest, OffsetMovesInTenHertzStepsWithinLimits) {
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
  SimRadio radio(9);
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

TEST(SimRadioTest, ModelTableNamesTheNineRadios) {
  const std::vector<std::string> names = {"TS-940S", "TS-811", "TS-711", "TS-440S", "R5000",
                                          "TS-140S", "TS-790A", "TS-950S", "TS-850S"};
  for (int model = 1; model <= 9; ++model) EXPECT_EQ(TraitsOf(model).name, names[static_cast<std::size_t>(model - 1)]);
  EXPECT_EQ(std::string(TraitsOf(0).name), "");
  EXPECT_EQ(std::string(TraitsOf(13).name), "");
  EXPECT_TRUE(TraitsOf(5).receiver);
}

}  // namespace
}  // namespace velmaro::sim
