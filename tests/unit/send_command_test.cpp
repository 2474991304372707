#include "radio/send_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/process.h"
#include "radio/connect.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::SimLine;
using test::TestRig;

const std::string kNotice = "I/O Waiting!";
const std::string kFailureText = "Timeout error... no response from IF232C Interface!";
const std::string kRetryQuestion = "Do you want to try again (Y/N)?";

std::string Padded(const std::string& bytes) { return bytes + std::string(kReplySize - bytes.size(), ' '); }

// The radio's answers by command (without ";"); other commands go to the
// simulated radio.
void Answer(SimLine& line, std::map<std::string, std::string> answers) {
  line.answerOverride = [answers](const std::string& command) -> std::optional<std::string> {
    auto answer = answers.find(command);
    if (answer == answers.end()) return std::nullopt;
    return answer->second;
  };
}

class SendCommandTest : public ::testing::Test {
 protected:
  explicit SendCommandTest(SessionOptions options = TestRig::DefaultOptions()) : rig(std::move(options)) {
    session.rig.port = "1";
  }

  // COM1's radio, open and identified as the given model.
  SimLine& Connect(int model = 1) {
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    session.rig.modelIndex = static_cast<std::int16_t>(model);
    return *rig.links.Line("sim:1");
  }

  std::string Send(std::string_view command, int replyLength) {
    std::string reply = "left over";
    SendCommand(session, command, reply, replyLength);
    return reply;
  }

  void ShowNotice(int failures) {
    session.link.failureCount = static_cast<std::int16_t>(failures);
    session.link.waitNoticeShown = true;
    session.screen.PutTextAttr(kNotice, 0, 2, 19, session.rig.colors.alert);
  }

  int ExitStatusOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  TestRig rig;
  Session& session = *rig.session;
};

class SendCommandWithPortGiven : public SendCommandTest {
 protected:
  SendCommandWithPortGiven() : SendCommandTest(WithCommandLine("COM1")) {}
  static SessionOptions WithCommandLine(const std::string& words) {
    SessionOptions options = TestRig::DefaultOptions();
    options.commandLine = words;
    return options;
  }
};

TEST_F(SendCommandTest, SendsTheCommandWithASemicolonOnly) {
  SimLine& line = Connect();
  Answer(line, {{"FA00014195000", ""}});
  SendCommand(session, "FA00014195000");
  Send("IF", 0);
  EXPECT_EQ(line.wire, "FA00014195000;IF;");
}

TEST_F(SendCommandTest, ReplyOutcomes) {
  struct Case {
    std::string answer;
    int replyLength;
    bool failed;
    std::string reply;
    bool waitsForTheDeadline;
  };
  const Case cases[] = {
      {"LK0;", 4, false, "LK0;", false},
      {"ID005;", 6, false, "ID005;", false},
      {"LK0;LK0;", 4, false, "LK0;", false},  // bytes beyond the length stay unread
      {"?;", 4, true, "?;", true},             // only 2 of 4 bytes come
      {"LKE;", 4, true, "LKE;", false},        // an "E" anywhere
      {"L?0;", 4, true, "L?0;", false},        // a "?" anywhere
      {"LK0;", 6, true, "LK0;", true},         // a short reply
      {"", 4, true, "", true},                 // no reply
  };
  for (const Case& c : cases) {
    TestRig fresh;
    Session& s = *fresh.session;
    std::string error;
    s.link.channel = fresh.links.Open("sim:1", error);
    s.rig.modelIndex = 1;
    Answer(*fresh.links.Line("sim:1"), {{"LK", c.answer}, {"ID", c.answer}});
    const double start = fresh.clock.now;
    std::string reply;
    SendCommand(s, c.replyLength == 6 ? "ID" : "LK", reply, c.replyLength);
    const double elapsed = fresh.clock.now - start;
    EXPECT_EQ(reply, Padded(c.reply)) << c.answer;
    EXPECT_EQ(s.link.failureCount, c.failed ? 1 : 0) << c.answer;
    if (c.waitsForTheDeadline) {
      EXPECT_GE(elapsed, kReplyDeadline) << c.answer;
      EXPECT_LT(elapsed, kReplyDeadline + 0.01) << c.answer;
    } else {
      EXPECT_LT(elapsed, kReplyDeadline) << c.answer;
    }
    EXPECT_LE(fresh.waiter.waits, 12) << "one wait per byte at most: " << c.answer;
  }
}

TEST_F(SendCommandTest, SettingCommandsWaitForNothing) {
  SimLine& line = Connect();
  Answer(line, {{"SP1", "?;"}});
  const double start = rig.clock.now;
  EXPECT_EQ(Send("SP1", 0), Padded(""));
  EXPECT_EQ(rig.clock.now, start);
  EXPECT_EQ(session.link.failureCount, 0);
}

TEST_F(SendCommandTest, AGoodReplyTakesTheNoticeDown) {
  SimLine& line = Connect();
  Answer(line, {{"FA", "FA00014195000;"}});
  ShowNotice(7);
  EXPECT_EQ(Send("FA", 14), Padded("FA00014195000;"));
  EXPECT_EQ(session.link.failureCount, 0);
  EXPECT_FALSE(session.link.waitNoticeShown);
  EXPECT_EQ(rig.Text(2, 19, 13), std::string(13, ' '));
  // The blanks are written over the notice; its attribute stays.
  EXPECT_EQ(rig.Attribute(2, 19), session.rig.colors.alert);
}

TEST_F(SendCommandTest, TheNoticeGoesUpWithTheSixthFailureInARow) {
  Connect().silent = true;
  for (int failure = 1; failure <= 5; ++failure) {
    Send("IF", 38);
    EXPECT_EQ(session.link.failureCount, failure);
    EXPECT_FALSE(session.link.waitNoticeShown);
    EXPECT_NE(rig.Text(2, 19, 12), kNotice);
  }
  Send("IF", 38);
  EXPECT_TRUE(session.link.waitNoticeShown);
  EXPECT_EQ(rig.Text(2, 19, 12), kNotice);
  for (int col = 19; col < 31; ++col) EXPECT_EQ(rig.Attribute(2, col), session.rig.colors.alert);
  EXPECT_TRUE(rig.tone.played.empty()) << "bad replies are only counted";
}

// The notice stands after the title line of every model name, the longest
// (an unknown model's "Knwd <12>", nine characters) included.
TEST_F(SendCommandTest, TheNoticeLeavesTheTitleWhole) {
  const std::pair<std::string, int> cases[] = {{"TS-940S", 19}, {"R5000", 19}, {"Knwd <12>", 21}};
  for (const auto& [name, column] : cases) {
    SCOPED_TRACE(name);
    SimLine& line = Connect();
    session.rig.modelName = name;
    const std::string title = name + " @ COM1: ";
    session.screen.PutText(title, 0, 2, 3);
    line.silent = true;
    for (int failure = 1; failure <= 6; ++failure) Send("IF", 38);
    ASSERT_TRUE(session.link.waitNoticeShown);
    EXPECT_EQ(rig.Text(2, 3, static_cast<int>(title.size()) - 1), title.substr(0, title.size() - 1));
    EXPECT_EQ(rig.Text(2, column, 12), kNotice);
    line.silent = false;
    Send("IF", 38);
    EXPECT_FALSE(session.link.waitNoticeShown);
    EXPECT_EQ(rig.Text(2, 3, static_cast<int>(title.size())), title);
    EXPECT_EQ(rig.Text(2, column, 13), std::string(13, ' '));
  }
}

TEST_F(SendCommandTest, FromTenFailuresNothingIsSentButEachQueryStillWaits) {
  SimLine& line = Connect();
  line.silent = true;
  for (int failure = 0; failure < 9; ++failure) Send("LK", 4);
  ASSERT_EQ(line.commands.size(), 9u);
  Send("LK", 4);  // sent with the count at 9, fails: 10
  EXPECT_EQ(line.commands.size(), 10u);
  EXPECT_EQ(session.link.failureCount, 10);
  const double start = rig.clock.now;
  Send("LK", 4);
  EXPECT_EQ(line.commands.size(), 10u);
  EXPECT_EQ(session.link.failureCount, 11);
  EXPECT_GE(rig.clock.now - start, kReplyDeadline);
}

TEST_F(SendCommandTest, ASettingCommandWhileSilentCountsAsGood) {
  SimLine& line = Connect();
  ShowNotice(12);
  SendCommand(session, "SP1");
  EXPECT_TRUE(line.commands.empty());
  EXPECT_EQ(session.link.failureCount, 0);
  EXPECT_FALSE(session.link.waitNoticeShown);
  EXPECT_EQ(rig.Text(2, 19, 13), std::string(13, ' '));
}

TEST_F(SendCommandTest, BytesLeftFromAnEarlierReplyAreDiscarded) {
  SimLine& line = Connect();
  int queries = 0;
  line.answerOverride = [&queries](const std::string&) -> std::optional<std::string> {
    return ++queries == 1 ? "LK1;9999" : "LK0;";
  };
  EXPECT_EQ(Send("LK", 4), Padded("LK1;"));
  rig.clock.now += 1;
  EXPECT_EQ(Send("LK", 4), Padded("LK0;"));
}

TEST_F(SendCommandTest, TheFailureAfterOneThousandForcesATimeOut) {
  SimLine& line = Connect();
  line.silent = true;
  for (int failure = 0; failure < 1001; ++failure) Send("IF", 38);
  ASSERT_EQ(session.link.failureCount, 1001);
  ASSERT_TRUE(rig.tone.played.empty());
  const std::size_t sent = line.commands.size();

  Send("IF", 38);
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_DOUBLE_EQ(rig.tone.played[0].seconds, kToneTick);
  EXPECT_EQ(session.link.failureCount, 1);
  EXPECT_EQ(line.commands.size(), sent);

  Send("IF", 38);
  EXPECT_EQ(line.commands.size(), sent + 1) << "sending resumes";
  EXPECT_EQ(session.link.failureCount, 2);
  EXPECT_EQ(session.rig.port, "1");
}

TEST_F(SendCommandTest, AKeyWhileTheNoticeIsUpDropsTheLink) {
  Connect().silent = true;
  ShowNotice(6);
  session.link.portSwitched = true;
  rig.keyboard.Press("x");
  Send("IF", 38);
  EXPECT_TRUE(rig.keyboard.Empty()) << "the key is used up";
  EXPECT_EQ(session.rig.modelIndex, 0);
  EXPECT_FALSE(session.link.portSwitched);
  EXPECT_EQ(session.link.channel, nullptr);
}

TEST_F(SendCommandTest, AKeyIsLeftAloneWhileNoNoticeIsUp) {
  Connect().silent = true;
  rig.keyboard.Press("x");
  Send("IF", 38);
  EXPECT_FALSE(rig.keyboard.Empty());
  EXPECT_NE(session.link.channel, nullptr);
}

TEST_F(SendCommandTest, TheStatusPollDoesNotRunInsideATransaction) {
  Connect().silent = true;
  int ticks = 0;
  rig.ticker.Arm([&ticks] { ++ticks; });
  for (int failure = 0; failure < 20; ++failure) Send("IF", 38);
  EXPECT_GT(rig.clock.now - 1000.0, 3.0);
  EXPECT_EQ(ticks, 0);
}

TEST_F(SendCommandTest, NoRadioOnComOneSwitchesToComTwoAfterAboutTwoHundredSeconds) {
  rig.links.Attach("sim:1", 1).silent = true;
  Answer(rig.links.Attach("sim:9", 9), {{"ID", "ID009;"}});
  const double start = rig.clock.now;
  ConnectRadio(session);
  const double elapsed = rig.clock.now - start;
  EXPECT_GT(elapsed, 200.0);
  EXPECT_LT(elapsed, 201.0);
  EXPECT_EQ(session.rig.port, "2");
  EXPECT_TRUE(session.link.portSwitched);
  EXPECT_EQ(session.rig.modelIndex, 9);
  EXPECT_EQ(session.rig.modelName, "TS-850S");
  EXPECT_TRUE(rig.tone.played.empty()) << "the switch is silent";

  // "ID" went out on COM1 until the count reached 10.
  std::vector<std::string> com1 = {"AI0;"};
  com1.insert(com1.end(), 10, "ID;");
  EXPECT_EQ(rig.links.Line("sim:1")->CommandTexts(), com1);
  const std::vector<std::string> com2 = rig.links.Line("sim:9")->CommandTexts();
  ASSERT_GE(com2.size(), 2u);
  EXPECT_EQ(com2[0], "AI0;");
  EXPECT_EQ(com2[1], "ID;");
  EXPECT_EQ(rig.links.opened, (std::vector<std::string>{"sim:1", "sim:9"}));
}

TEST_F(SendCommandTest, AKeyDuringTheNoticeMakesTheSwitchHappenAtOnce) {
  rig.links.Attach("sim:1", 1).silent = true;
  Answer(rig.links.Attach("sim:9", 9), {{"ID", "ID009;"}});
  rig.keyboard.Press("x");
  const double start = rig.clock.now;
  ConnectRadio(session);
  EXPECT_LT(rig.clock.now - start, 2.0);
  EXPECT_TRUE(rig.keyboard.Empty());
  EXPECT_EQ(session.rig.port, "2");
  EXPECT_EQ(session.rig.modelIndex, 9);
  // The notice came with the sixth failure and went with the good reply.
  EXPECT_FALSE(session.link.waitNoticeShown);
  EXPECT_EQ(rig.Text(2, 19, 13), std::string(13, ' '));
}

TEST_F(SendCommandTest, AKeyDuringTheNoticeOfTheSwitchedPortSwitchesBack) {
  // Neither port answers at first; the keys drop the link on COM1, then on
  // COM2, whose identification runs inside the recovery. COM1 answers later.
  SimLine& com1 = rig.links.Attach("sim:1", 1);
  com1.answerOverride = [&com1](const std::string& command) -> std::optional<std::string> {
    if (com1.opens < 2) return "";
    return command == "ID" ? std::optional<std::string>("ID001;") : std::nullopt;
  };
  rig.links.Attach("sim:9", 9).silent = true;
  rig.keyboard.Press("x");
  rig.keyboard.PressAt(rig.clock.now + 5.0, "x");
  ConnectRadio(session);
  EXPECT_EQ(rig.links.opened, (std::vector<std::string>{"sim:1", "sim:9", "sim:1"}));
  EXPECT_EQ(session.rig.port, "1");
  EXPECT_EQ(session.rig.modelIndex, 1);
  EXPECT_EQ(session.rig.modelName, "TS-940S");
  EXPECT_TRUE(session.link.portSwitched);
  EXPECT_TRUE(rig.tone.played.empty());
}

TEST_F(SendCommandWithPortGiven, AKeyDuringTheNoticeLeadsToTheDialog) {
  Connect().silent = true;
  rig.keyboard.Press("x");
  for (int failure = 0; failure < 6; ++failure) Send("IF", 38);
  ASSERT_EQ(session.link.channel, nullptr);
  rig.keyboard.Press("n");
  EXPECT_EQ(ExitStatusOf([this] { Send("IF", 38); }), 1);
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_EQ(rig.Text(15, 15, static_cast<int>(kFailureText.size())), kFailureText);
  EXPECT_EQ(rig.Text(18, 15, static_cast<int>(kRetryQuestion.size())), kRetryQuestion);
  EXPECT_TRUE(session.screen.cursor.visible);
  EXPECT_EQ(session.screen.cursor.row, 18);
  EXPECT_EQ(session.screen.cursor.column, 47);
  EXPECT_EQ(rig.terminal.shown, session.screen.Page(0)) << "the dialog is on the terminal";
  EXPECT_FALSE(rig.directory.Exists("VELMARO.CNF"));
  EXPECT_EQ(session.rig.port, "1") << "no switch with a port on the command line";
}

// A cable without handshake lines: the dialog says what the link saw.
TEST_F(SendCommandWithPortGiven, TheDialogNamesAClearToSendLineThatStaysLow) {
  SimLine& line = Connect();
  line.clearToSendLow = true;
  rig.keyboard.Press("N");
  EXPECT_EQ(ExitStatusOf([this] {
              for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
            }),
            1);
  EXPECT_EQ(line.wire, "") << "nothing goes out while clear-to-send is low";
  EXPECT_EQ(rig.Text(15, 15, static_cast<int>(kFailureText.size())), kFailureText);
  EXPECT_EQ(rig.Row(16).substr(14), "Clear-to-send (CTS) stays low: check the RTS/CTS lines" + std::string(12, ' '));
  EXPECT_EQ(rig.Row(17).substr(14), "of the cable, or start VELMARO with --flow=none." + std::string(18, ' '));
}

TEST_F(SendCommandWithPortGiven, ADeadDeviceDialogSaysNothingOfClearToSend) {
  Connect().broken = true;
  rig.keyboard.Press("N");
  ExitStatusOf([this] {
    for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
  });
  EXPECT_EQ(rig.Row(16), std::string(80, ' '));
  EXPECT_EQ(rig.Row(17), std::string(80, ' '));
}

// While no radio is identified the notice says which device is tried, and
// the text goes with the notice.
TEST_F(SendCommandWithPortGiven, TheNoticeNamesTheDeviceTriedWhileNoRadioAnswers) {
  SimLine& line = Connect(0);
  line.silent = true;
  for (int failure = 0; failure < 6; ++failure) Send("ID", 6);
  EXPECT_EQ(rig.Text(2, 19, 12), kNotice);
  EXPECT_EQ(rig.Text(2, 33, 37), "trying COM1: sim:1" + std::string(19, ' '));
  line.silent = false;
  Send("ID", 6);
  EXPECT_EQ(rig.Text(2, 19, 51), std::string(51, ' '));

  // After a longer name (a radio identified before the link was dropped)
  // both move right, and the text still ends before the clock.
  session.rig.modelName = "Knwd <12>";
  line.silent = true;
  for (int failure = 0; failure < 6; ++failure) Send("ID", 6);
  EXPECT_EQ(rig.Text(2, 21, 12), kNotice);
  EXPECT_EQ(rig.Text(2, 35, 35), "trying COM1: sim:1" + std::string(17, ' '));
  EXPECT_EQ(rig.Text(2, 70, 1), " ");
  line.silent = false;
  Send("ID", 6);
  EXPECT_EQ(rig.Text(2, 21, 49), std::string(49, ' '));

  // Once a radio is known, the title bar keeps its own fields.
  session.rig.modelName = "TS-940S";
  session.rig.modelIndex = 1;
  line.silent = true;
  for (int failure = 0; failure < 6; ++failure) Send("IF", 38);
  EXPECT_EQ(rig.Text(2, 19, 12), kNotice);
  EXPECT_EQ(rig.Text(2, 33, 37), std::string(37, ' '));
}

TEST_F(SendCommandWithPortGiven, TheDialogClearsTheScreenInTheDefaultColours) {
  session.screen.PutTextAttr("VELMARO", 0, 1, 22, 0x70);
  Connect().broken = true;
  rig.keyboard.Press("N");
  EXPECT_EQ(ExitStatusOf([this] {
              for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
            }),
            1);
  const int cleared = session.rig.colors.background << 4 | session.rig.colors.normal;
  EXPECT_EQ(rig.Text(1, 22, 7), "       ");
  EXPECT_EQ(rig.Attribute(1, 22), cleared);
  EXPECT_EQ(rig.Attribute(15, 15), cleared) << "the texts take the attribute under them";
}

TEST_F(SendCommandWithPortGiven, YesInTheDialogReopensTheSamePort) {
  SimLine& line = Connect();
  line.answerOverride = [&line](const std::string& command) -> std::optional<std::string> {
    if (line.opens < 2) return "";
    return command == "ID" ? std::optional<std::string>("ID001;") : std::nullopt;
  };
  rig.keyboard.Press("x");
  rig.keyboard.Press("y");
  for (int failure = 0; failure < 6; ++failure) Send("IF", 38);
  session.link.portSwitched = true;
  Send("IF", 38);

  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_EQ(line.opens, 2);
  EXPECT_EQ(session.rig.port, "1");
  EXPECT_EQ(session.rig.modelIndex, 1);
  EXPECT_EQ(session.rig.modelName, "TS-940S");
  EXPECT_EQ(session.link.failureCount, 0);
  EXPECT_FALSE(session.link.portSwitched);
  EXPECT_TRUE(session.rig.repaintPending);
  EXPECT_EQ(rig.Text(15, 15, static_cast<int>(kFailureText.size())),
            std::string(kFailureText.size(), ' '))
      << "the screen is cleared after the answer";
  const std::vector<std::string> commands = line.CommandTexts();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "AI0;");
  EXPECT_EQ(commands.back(), "ID;");
}

TEST_F(SendCommandTest, ALinkErrorIsCountedWithATone) {
  Connect().broken = true;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    const double start = rig.clock.now;
    EXPECT_EQ(Send("IF", 38), Padded("")) << "no stale reply";
    EXPECT_EQ(rig.clock.now, start) << "a failed device does not wait";
    EXPECT_EQ(session.link.failureCount, attempt);
  }
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>(5, 750));
}

TEST_F(SendCommandTest, APulledDeviceEndsInTheDialogAndYesFindsTheOtherPort) {
  Connect().broken = true;
  Answer(rig.links.Attach("sim:9", 9), {{"ID", "ID009;"}});
  rig.keyboard.Press("Y");
  for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
  // The reopened COM1 fails at once; with no radio identified the other port
  // is tried, from inside the recovery.
  EXPECT_EQ(rig.links.opened, (std::vector<std::string>{"sim:1", "sim:1", "sim:9"}));
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>(6, 750));
  EXPECT_EQ(session.rig.port, "2");
  EXPECT_EQ(session.rig.modelIndex, 9);
  EXPECT_EQ(session.link.failureCount, 0);
  EXPECT_FALSE(session.link.portSwitched) << "cleared by the answer";
  EXPECT_TRUE(session.rig.repaintPending);
  EXPECT_FALSE(session.link.rebuild.active);
}

TEST_F(SendCommandWithPortGiven, EachYesOnADeadPortAsksAgainUntilNo) {
  Connect().broken = true;
  for (const char* key : {"Y", "y", "Y", "N"}) rig.keyboard.Press(key);
  EXPECT_EQ(ExitStatusOf([this] {
              for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
            }),
            1);
  // One tone for each failed reopening, each followed by the dialog again.
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>(9, 750));
  EXPECT_EQ(rig.links.Line("sim:1")->opens, 4);
  EXPECT_TRUE(rig.keyboard.Empty());
}

// Every "Y" on a dead port runs the recovery once more; it runs as a loop, so
// a user who keeps answering "Y" never deepens the stack.
TEST_F(SendCommandWithPortGiven, ManyRetriesRunInALoop) {
  Connect().broken = true;
  constexpr int kRetries = 50000;
  for (int retry = 0; retry < kRetries; ++retry) rig.keyboard.Press("Y");
  rig.keyboard.Press("N");
  EXPECT_EQ(ExitStatusOf([this] {
              for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
            }),
            1);
  EXPECT_EQ(rig.links.Line("sim:1")->opens, kRetries + 1);
}

TEST_F(SendCommandTest, AClosedPortWithARadioIdentifiedIsALinkError) {
  session.rig.modelIndex = 1;
  Send("IF", 38);
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_EQ(session.link.failureCount, 1);
  EXPECT_TRUE(rig.links.opened.empty());
}

}  // namespace
}  // namespace velmaro
