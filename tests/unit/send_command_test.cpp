/*
 * Checks how SendCommand carries out one exchange with the radio and how it recovers when the line
 * fails, using simulated lines, keys and clock. A test makes a line silent, broken or scripted,
 * sends commands, then reads the reply, the failure count, the screen, the tones and the devices
 * opened. The failure count steers the path: the sixth failure brings the notice, ten stop the
 * sending, and a count of 1001 turns the next query into a forced time-out. A key under the notice
 * drops the link, and the next command then switches ports or asks in a dialog. ConnectRadio
 * drives the same path from start-up.
 */
#include "radio/send_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "platform/process/process.h"
#include "radio/connect.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::SimLine;
using test::TestRig;

// Twelve characters. Taking the notice down writes 13 blanks, so the tests that check its removal
// read one cell more than the text.
const std::string kNotice = "I/O Waiting!";
const std::string kFailureText = "Timeout error... no response from IF232C Interface!";
const std::string kRetryQuestion = "Do you want to try again (Y/N)?";

// The form in which SendCommand hands back a reply: filled with blanks to kReplySize. The argument
// must not be longer than that, because the subtraction is unsigned and would wrap to a huge
// count.
std::string Padded(const std::string& bytes) { return bytes + std::string(kReplySize - bytes.size(), ' '); }

// The radio's answers by command (without ";"); other commands go to the
// simulated radio.
void Answer(SimLine& line, std::map<std::string, std::string> answers) {
  // The map is captured by value because the override runs long after Answer has returned. An
  // entry with an empty text means that nothing comes back, while std::nullopt passes the command
  // on to the simulated radio.
  line.answerOverride = [answers](const std::string& command) -> std::optional<std::string> {
    auto answer = answers.find(command);
    if (answer == answers.end()) return std::nullopt;
    return answer->second;
  };
}

// Starts with no port on the command line, so recovery may move to the other port. The derived
// fixture below names COM1, which makes recovery ask in the dialog instead.
class SendCommandTest : public ::testing::Test {
 protected:
  explicit SendCommandTest(SessionOptions options = TestRig::DefaultOptions()) : rig(std::move(options)) {
    session.rig.port = "1";
  }

  // COM1's radio, open and identified as the given model.
  SimLine& Connect(int model = 1) {
    // This opens the line directly and not through ConnectRadio, so no "AI0;" or "ID;" has gone
    // out yet. It does count as the first open, which is why overrides that wait for a
    // reconnection test for opens < 2.
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    session.rig.modelIndex = static_cast<std::int16_t>(model);
    return *rig.links.Line("sim:1");
  }

  std::string Send(std::string_view command, int replyLength) {
    // The reply starts with old text, so a path that returned without writing it would show up as
    // a mismatch against Padded(...).
    std::string reply = "left over";
    SendCommand(session, command, reply, replyLength);
    return reply;
  }

  // Puts the link into the state that repeated failures lead to, without spending the simulated
  // time. Both the flag and the screen cells have to be set: the flag makes SendCommand act on the
  // notice, the cells let a test see it go. Column 19 fits titles of up to seven-character model
  // names.
  void ShowNotice(int failures) {
    session.link.failureCount = static_cast<std::int16_t>(failures);
    session.link.waitNoticeShown = true;
    session.screen.PutTextAttr(kNotice, 0, 2, 19, session.rig.colors.alert);
  }

  // The program ends by throwing ProgramExit, so the status is read from the exception. A run that
  // returns normally records a failure and yields -1, a status the tests do not expect here.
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
  // Must stay declared after rig: members are initialised in order of declaration, and this
  // reference is taken from the rig's session.
  Session& session = *rig.session;
};

class SendCommandWithPortGiven : public SendCommandTest {
 protected:
  SendCommandWithPortGiven() : SendCommandTest(WithCommandLine("COM1")) {}
  // Static because it is called to build the argument of the base constructor, when no object
  // exists yet.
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
  // A second command shows what separates the two on the wire: the first one's semicolon and no
  // carriage return or blank. Length 0 means that no reply is awaited.
  Send("IF", 0);
  EXPECT_EQ(line.wire, "FA00014195000;IF;");
}

// A reply ends at its ";"; one that does not answer the command (its two
// letters first, ";" last, "ID" with three digits) fails as a time-out does
// and costs the whole wait, so that junk fails no faster than silence.
TEST_F(SendCommandTest, ReplyOutcomes) {
  struct Case {
    const char* name;
    std::string command;
    std::string answer;
    int replyLength;
    bool failed;
    std::string reply;
    // True for the failing replies: the call returns when kReplyDeadline has passed, even if the
    // bad bytes were complete long before.
    bool waitsForTheDeadline;
  };
  // The whole status has 38 characters, matching the length asked for. The short one keeps 33 of
  // them and adds ";", so 34 arrive and the semicolon, not the count, has to end the reply.
  const std::string status = "IF00014195000     +00000000020000000 ;";
  const std::string shortStatus = status.substr(0, 33) + ";";
  // Texts with NUL bytes are given an explicit length, as a plain literal would end at the first
  // NUL. Where digits follow a hex escape the text is joined from two pieces, because the escape
  // would otherwise take the digits in as well.
  const Case cases[] = {
      {"a whole reply", "LK", "LK0;", 4, false, "LK0;", false},
      {"an identification", "ID", "ID005;", 6, false, "ID005;", false},
      {"a whole status", "IF", status, 38, false, status, false},
      {"bytes beyond the length stay unread", "LK", "LK0;LK0;", 4, false, "LK0;", false},
      {"a short status ends at its semicolon", "IF", shortStatus, 38, false, shortStatus, false},
      {"a short frequency ends at its semicolon", "FA", "FA0014195000;", 14, false, "FA0014195000;", false},
      {"the error answer", "LK", "?;", 4, true, "?;", true},
      {"an E anywhere", "LK", "LKE;", 4, true, "LKE;", true},
      {"a ? anywhere", "LK", "L?0;", 4, true, "L?0;", true},
      // The reply's last character before ";", and the first byte past the reply.
      {"a ? just before the semicolon", "LK", "LK?;", 4, true, "LK?;", true},
      {"a ? at the end of a whole status", "IF", status.substr(0, 36) + "?;", 38, true, status.substr(0, 36) + "?;",
       true},
      {"a ? just past the reply stays unread", "LK", "LK0;?;", 4, false, "LK0;", false},
      {"another command's letters", "LK", "FA0;", 4, true, "FA0;", true},
      {"a reply without its semicolon", "LK", "LK01", 4, true, "LK01", true},
      {"a reply that never ends", "IF", std::string(60, 'x'), 38, true, std::string(38, 'x'), true},
      {"NUL bytes", "LK", std::string("\0\0\0;", 4), 4, true, std::string("\0\0\0;", 4), true},
      {"high-bit bytes", "LK", "\xb0\xb1\xb2;", 4, true, "\xb0\xb1\xb2;", true},
      {"an identification with two digits", "ID", "ID05;", 6, true, "ID05;", true},
      {"an identification with letters", "ID", "IDabc;", 6, true, "IDabc;", true},
      {"an identification of junk", "ID", std::string("\xff\xfe") + "005;", 6, true, std::string("\xff\xfe") + "005;",
       true},
      {"no reply", "LK", "", 4, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own rig, so the failure count starts at 0 and ends at 0 or 1, and no
    // bytes of an earlier case can still be on the line.
    TestRig fresh;
    Session& s = *fresh.session;
    std::string error;
    s.link.channel = fresh.links.Open("sim:1", error);
    s.rig.modelIndex = 1;
    Answer(*fresh.links.Line("sim:1"), {{c.command, c.answer}});
    const double start = fresh.clock.now;
    std::string reply;
    SendCommand(s, c.command, reply, c.replyLength);
    const double elapsed = fresh.clock.now - start;
    EXPECT_EQ(reply, Padded(c.reply));
    EXPECT_EQ(s.link.failureCount, c.failed ? 1 : 0);
    if (c.waitsForTheDeadline) {
      EXPECT_GE(elapsed, kReplyDeadline);
      EXPECT_LT(elapsed, kReplyDeadline + 0.01);
    } else {
      // The longest good exchange is "IF;" and its 38-byte status: 41 bytes of 11 bits at 4800
      // baud take about 0.094 s, just under this bound.
      EXPECT_LT(elapsed, 0.1) << "taken as soon as it is complete";
    }
    EXPECT_LE(fresh.waiter.waits, 50) << "one wait per byte at most";
  }
}

// With length 0 the "?;" that the radio sends back is not looked at: no time passes, the reply is
// all blanks and no failure is counted.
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
  // Seven failures are enough for the notice but below the ten at which sending stops, so the next
  // query still reaches the radio and its answer can clear the state.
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
  // The title starts in column 3 and is the name plus nine characters. "TS-940S" fills columns 3
  // to 18, so the notice stands at 19; the nine-character name fills 3 to 20 and pushes it to 21.
  // The shorter "R5000" does not pull it left of 19.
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
    // Six failures are still below ten, so this query goes out and its good answer removes the
    // notice. It also returns the count to 0 for the next name in the loop.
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
  // With the count at 10 the command is held back, yet the call waits out the deadline and counts
  // a failure. That keeps the pace of the failures steady, so the time until the forced time-out
  // does not shrink once sending has stopped.
  Send("LK", 4);
  EXPECT_EQ(line.commands.size(), 10u);
  EXPECT_EQ(session.link.failureCount, 11);
  EXPECT_GE(rig.clock.now - start, kReplyDeadline);
}

TEST_F(SendCommandTest, ASettingCommandWhileSilentCountsAsGood) {
  SimLine& line = Connect();
  // Twelve failures mean that nothing is sent. A command without a reply cannot fail by silence,
  // so it resets the count to 0 all the same, and with that the next query would go out again.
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
    // The first answer has eight bytes but only four are asked for, so "9999" stays on the line.
    // The second query has to throw it away, or its reply would begin with those digits.
    return ++queries == 1 ? "LK1;9999" : "LK0;";
  };
  EXPECT_EQ(Send("LK", 4), Padded("LK1;"));
  // Gives the leftover bytes time to arrive before the next query, so that they are really waiting
  // to be discarded.
  rig.clock.now += 1;
  EXPECT_EQ(Send("LK", 4), Padded("LK0;"));
}

TEST_F(SendCommandTest, TheFailureAfterOneThousandForcesATimeOut) {
  SimLine& line = Connect();
  line.silent = true;
  // At a count of 1001 there has still been no tone. It takes one more call, which finds the count
  // above 1000, to force the time-out.
  for (int failure = 0; failure < 1001; ++failure) Send("IF", 38);
  ASSERT_EQ(session.link.failureCount, 1001);
  ASSERT_TRUE(rig.tone.played.empty());
  const std::size_t sent = line.commands.size();

  Send("IF", 38);
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_DOUBLE_EQ(rig.tone.played[0].seconds, kToneTick);
  // The forced time-out starts the count afresh and then counts itself, giving 1 and not 0. Being
  // below ten again, the next query is sent.
  EXPECT_EQ(session.link.failureCount, 1);
  EXPECT_EQ(line.commands.size(), sent);

  Send("IF", 38);
  EXPECT_EQ(line.commands.size(), sent + 1) << "sending resumes";
  EXPECT_EQ(session.link.failureCount, 2);
  // A radio was identified on this line (model 1), so the forced time-out does not move to the
  // other port.
  EXPECT_EQ(session.rig.port, "1");
}

TEST_F(SendCommandTest, AKeyWhileTheNoticeIsUpDropsTheLink) {
  Connect().silent = true;
  ShowNotice(6);
  // Set beforehand so that the test can see the drop clear it. With the model index back at 0 and
  // no channel, the next command goes into recovery.
  session.link.portSwitched = true;
  rig.keyboard.Press("x");
  Send("IF", 38);
  EXPECT_TRUE(rig.keyboard.Empty()) << "the key is used up";
  EXPECT_EQ(session.rig.modelIndex, 0);
  EXPECT_FALSE(session.link.portSwitched);
  EXPECT_EQ(session.link.channel, nullptr);
}

// The key is read only while the notice stands. A first failure shows none, so the key stays
// queued for whichever screen is waiting for it.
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
  // The rig's clock starts at 1000, so more than three seconds have passed here. The ticker fires
  // once a second when it is served, so a transaction that let it run would have counted ticks.
  EXPECT_GT(rig.clock.now - 1000.0, 3.0);
  EXPECT_EQ(ticks, 0);
}

TEST_F(SendCommandTest, NoRadioOnComOneSwitchesToComTwoAfterAboutTwoHundredSeconds) {
  // Attach makes the line known without opening it; ConnectRadio does the opening, and
  // links.opened records the order.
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
  // "AI0;" expects no reply and does not count as a failure. The ten "ID;" then bring the count to
  // 10, and the roughly 990 further attempts wait without sending.
  com1.insert(com1.end(), 10, "ID;");
  EXPECT_EQ(rig.links.Line("sim:1")->CommandTexts(), com1);
  const std::vector<std::string> com2 = rig.links.Line("sim:9")->CommandTexts();
  ASSERT_GE(com2.size(), 2u);
  EXPECT_EQ(com2[0], "AI0;");
  EXPECT_EQ(com2[1], "ID;");
  EXPECT_EQ(rig.links.opened, (std::vector<std::string>{"sim:1", "sim:9"}));
}

// A line that answers junk from start-up is a failing line: the notice comes
// and the other port is tried after the same 200 seconds as for silence, and
// no junk picks a model.
TEST(JunkLine, FailsAsASilentOneAtStartUp) {
  struct Case {
    const char* name;
    std::string answer;  // to every command on COM1
  };
  // The endless line is 200000 bytes of 11 bits: at 4800 baud about 458 s, longer than the 300 s
  // after which the test gives up. Bytes therefore keep coming throughout, and waiting for the
  // line to fall quiet would not end the exchange.
  const Case cases[] = {
      {"silence", ""},
      {"NUL bytes", std::string(8, '\0')},
      {"NUL bytes ended", std::string("\0\0\0\0\0;", 6)},
      {"high-bit bytes", "\x80\x9f\xb0\xdb\xfe\xff"},
      {"high-bit bytes ended like an identification", std::string("\xc9\xc4") + "005;"},
      // At 4800 bit/s the line stays busy for the whole test.
      {"an endless line", std::string(200000, 'x')},
      {"endless identifications of junk", "XX005;XX005;XX005;XX005;XX005;XX005;XX005;XX005;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    Session& session = *rig.session;
    session.rig.port = "1";
    SimLine& com1 = rig.links.Attach("sim:1", 1);
    com1.answerOverride = [&c](const std::string&) -> std::optional<std::string> { return c.answer; };
    Answer(rig.links.Attach("sim:9", 9), {{"ID", "ID009;"}});
    bool noticeShown = false;
    // The good reply on COM2 takes the notice down before ConnectRadio returns, so it has to be
    // looked for while the program is waiting. The hook keeps the flag set once it has been seen.
    rig.waiter.SetBeforeBlock([&] { noticeShown = noticeShown || rig.Text(2, 19, 12) == kNotice; });
    const double start = rig.clock.now;
    // Past this time the waiter throws ScriptEnded, which turns an identification that would go on
    // without end into a failed case.
    rig.waiter.giveUpAt = start + 300;
    try {
      ConnectRadio(session);
    } catch (const test::ScriptEnded&) {
      ADD_FAILURE() << "still identifying after 300 seconds";
    }
    const double elapsed = rig.clock.now - start;
    EXPECT_GT(elapsed, 200.0);
    EXPECT_LT(elapsed, 202.0);
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(session.rig.port, "2");
    EXPECT_EQ(session.rig.modelIndex, 9);
    std::vector<std::string> sent = {"AI0;"};
    sent.insert(sent.end(), 10, "ID;");
    EXPECT_EQ(com1.CommandTexts(), sent) << "no command once the count reached 10";
  }
}

TEST_F(SendCommandTest, AKeyDuringTheNoticeMakesTheSwitchHappenAtOnce) {
  rig.links.Attach("sim:1", 1).silent = true;
  Answer(rig.links.Attach("sim:9", 9), {{"ID", "ID009;"}});
  // Queued from the start but not read until the sixth failure puts the notice up. It then drops
  // the link, and the following command opens the other port instead of waiting out the 200 s.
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

// However many failures came before, a reconnection tells the radio "AI0"
// again before it asks for its identification.
TEST(Reconnection, TellsTheRadioAI0Again) {
  struct Case {
    const char* name;
    std::string commandLine;
    std::string device;  // where the reconnection goes
    int opensOfTheDevice;
  };
  // COM1 has been opened once by the test itself, so going back to it makes two opens; COM2 is
  // opened for the first time by the recovery.
  const Case cases[] = {
      {"Y in the dialog", "COM1", "sim:1", 2},
      {"the other port after a key", "", "sim:9", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options = TestRig::DefaultOptions();
    options.commandLine = c.commandLine;
    TestRig rig(options);
    Session& session = *rig.session;
    session.rig.port = "1";
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    SimLine& com1 = *rig.links.Line("sim:1");
    // COM1 stays silent until it is opened again.
    com1.answerOverride = [&com1](const std::string& command) -> std::optional<std::string> {
      if (com1.opens < 2) return "";
      return command == "ID" ? std::optional<std::string>("ID001;") : std::nullopt;
    };
    Answer(rig.links.Attach("sim:9", 9), {{"ID", "ID009;"}});
    // Keys after the tenth failure: the first drops the link, the second
    // answers the dialog.
    rig.keyboard.PressAt(rig.clock.now + 3.0, "x");
    // By three seconds more than ten queries have failed and sending has stopped. If that count
    // survived the reconnection, "AI0" would be held back, which is what the checks below look
    // for.
    rig.keyboard.PressAt(rig.clock.now + 3.1, "y");
    // With no radio identified the other port is tried; with a radio and the
    // port on the command line the dialog comes.
    session.rig.modelIndex = c.commandLine.empty() ? 0 : 1;
    std::string reply;
    // Twenty queries last about four seconds, past the key at three, so the link is dropped within
    // the loop. The bound keeps the loop finite if it is not.
    for (int query = 0; query < 20 && session.link.channel != nullptr; ++query) {
      SendCommand(session, "IF", reply, 38);
    }
    ASSERT_EQ(session.link.channel, nullptr) << "the key dropped the link";
    // The link is gone now, so this call does not query anything itself: it runs the recovery and
    // returns when the radio has been identified again.
    SendCommand(session, "IF", reply, 38);
    SimLine& reconnected = *rig.links.Line(c.device);
    EXPECT_EQ(reconnected.opens, c.opensOfTheDevice);
    std::vector<std::string> commands = reconnected.CommandTexts();
    // The search runs backwards and finds the last "AI0;". In a reverse iterator std::prev steps
    // towards the end of the list, so *std::prev(ai0) is the command sent right after it; the
    // second assertion makes sure there is one.
    const auto ai0 = std::find(commands.rbegin(), commands.rend(), "AI0;");
    ASSERT_NE(ai0, commands.rend()) << "no AI0 after the reconnection";
    ASSERT_NE(ai0, commands.rbegin());
    EXPECT_EQ(*std::prev(ai0), "ID;") << "AI0 comes before the identification";
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "AI0;"), 1);
  }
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
  // COM2 is being identified by then, from within the recovery that the first key set off. This
  // key has to drop that link too and lead to another switch, not to a nested attempt that gives
  // up.
  rig.keyboard.PressAt(rig.clock.now + 5.0, "x");
  ConnectRadio(session);
  EXPECT_EQ(rig.links.opened, (std::vector<std::string>{"sim:1", "sim:9", "sim:1"}));
  EXPECT_EQ(session.rig.port, "1");
  EXPECT_EQ(session.rig.modelIndex, 1);
  EXPECT_EQ(session.rig.modelName, "TS-940S");
  // Dropping a link clears this flag, which is what allows the second switch; the switch back to
  // COM1 then sets it again.
  EXPECT_TRUE(session.link.portSwitched);
  EXPECT_TRUE(rig.tone.played.empty());
}

TEST_F(SendCommandWithPortGiven, AKeyDuringTheNoticeLeadsToTheDialog) {
  Connect().silent = true;
  rig.keyboard.Press("x");
  for (int failure = 0; failure < 6; ++failure) Send("IF", 38);
  ASSERT_EQ(session.link.channel, nullptr);
  rig.keyboard.Press("n");
  // The sixth failure used the first key to drop the link. This seventh call finds no channel and
  // a port given on the command line, so it shows the dialog, and "n" ends the program with status
  // 1.
  EXPECT_EQ(ExitStatusOf([this] { Send("IF", 38); }), 1);
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_EQ(rig.Text(15, 15, static_cast<int>(kFailureText.size())), kFailureText);
  EXPECT_EQ(rig.Text(18, 15, static_cast<int>(kRetryQuestion.size())), kRetryQuestion);
  EXPECT_TRUE(session.screen.cursor.visible);
  EXPECT_EQ(session.screen.cursor.row, 18);
  // The question has 31 characters from column 15, so it ends in column 45; the cursor stands one
  // blank further on.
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
  // No key is needed to drop the link here. Errors on the link itself open the dialog by the sixth
  // attempt, so the queued "N" is already the answer to the question.
  EXPECT_EQ(ExitStatusOf([this] {
              for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
            }),
            1);
  EXPECT_EQ(line.wire, "") << "nothing goes out while clear-to-send is low";
  EXPECT_EQ(rig.Text(15, 15, static_cast<int>(kFailureText.size())), kFailureText);
  // Row gives all 80 cells, so index 14 is column 15 and 66 characters remain. Comparing them all
  // also proves that nothing else is left on the row: 54 characters of text and 12 blanks.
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
  // Model 0 stands for no radio identified, the state in which the notice is followed by the
  // device being tried.
  SimLine& line = Connect(0);
  line.silent = true;
  for (int failure = 0; failure < 6; ++failure) Send("ID", 6);
  EXPECT_EQ(rig.Text(2, 19, 12), kNotice);
  // The notice ends in column 30 and the text begins in 33. The field is 37 cells wide and so ends
  // in 69, leaving column 70 blank before the clock in 71.
  EXPECT_EQ(rig.Text(2, 33, 37), "trying COM1: sim:1" + std::string(19, ' '));
  line.silent = false;
  // A good reply to "ID" takes down both texts but leaves the model index at 0, because the test
  // calls SendCommand and not ConnectRadio. The next round can therefore show the device again.
  Send("ID", 6);
  EXPECT_EQ(rig.Text(2, 19, 51), std::string(51, ' '));

  // After a longer name (a radio identified before the link was dropped)
  // both move right, and the text still ends before the clock.
  session.rig.modelName = "Knwd <12>";
  line.silent = true;
  for (int failure = 0; failure < 6; ++failure) Send("ID", 6);
  EXPECT_EQ(rig.Text(2, 21, 12), kNotice);
  // Two columns further right than before, while the right end stays at 69: the field shrinks from
  // 37 to 35 cells instead of running into the clock.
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
  // Stands in for a painted screen in other colours, so the checks below can tell cleared cells
  // from cells left as they were.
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
  // Set again after the drop, which had cleared it, so that the check below shows the answer "y"
  // clearing it as well.
  session.link.portSwitched = true;
  Send("IF", 38);

  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_EQ(line.opens, 2);
  EXPECT_EQ(session.rig.port, "1");
  EXPECT_EQ(session.rig.modelIndex, 1);
  EXPECT_EQ(session.rig.modelName, "TS-940S");
  EXPECT_EQ(session.link.failureCount, 0);
  EXPECT_FALSE(session.link.portSwitched);
  // The dialog wiped the whole screen, so whichever page is open has to be painted again by its
  // owner.
  EXPECT_TRUE(session.rig.repaintPending);
  EXPECT_EQ(rig.Text(15, 15, static_cast<int>(kFailureText.size())),
            std::string(kFailureText.size(), ' '))
      << "the screen is cleared after the answer";
  const std::vector<std::string> commands = line.CommandTexts();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "AI0;");
  // The "IF" whose call ran into the recovery is not sent afterwards; the identification is the
  // last thing on the wire.
  EXPECT_EQ(commands.back(), "ID;");
}

TEST_F(SendCommandTest, ALinkErrorIsCountedWithATone) {
  Connect().broken = true;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    const double start = rig.clock.now;
    // Unlike a bad reply, which is counted silently after the full wait, an error of the device
    // returns at once, sounds a tone and leaves a blank reply.
    EXPECT_EQ(Send("IF", 38), Padded("")) << "no stale reply";
    EXPECT_EQ(rig.clock.now, start) << "a failed device does not wait";
    EXPECT_EQ(session.link.failureCount, attempt);
  }
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>(5, 750));
}

TEST_F(SendCommandTest, APulledDeviceEndsInTheDialogAndYesFindsTheOtherPort) {
  Connect().broken = true;
  Answer(rig.links.Attach("sim:9", 9), {{"ID", "ID009;"}});
  // This answers the dialog that the sixth error opens. A radio was identified, so the dialog
  // comes although no port was given on the command line.
  rig.keyboard.Press("Y");
  for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
  // The reopened COM1 fails at once; with no radio identified the other port
  // is tried, from inside the recovery.
  EXPECT_EQ(rig.links.opened, (std::vector<std::string>{"sim:1", "sim:1", "sim:9"}));
  // One tone for each of the six errors; neither the failed reopening of COM1 nor the switch to
  // COM2 adds another.
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>(6, 750));
  EXPECT_EQ(session.rig.port, "2");
  EXPECT_EQ(session.rig.modelIndex, 9);
  EXPECT_EQ(session.link.failureCount, 0);
  EXPECT_FALSE(session.link.portSwitched) << "cleared by the answer";
  EXPECT_TRUE(session.rig.repaintPending);
  // The recovery ran inside a command and started an identification of its own. The flag must be
  // down again afterwards, or a later failure would be taken for part of this recovery.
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
  // One open by Connect and one for each of the three yeses. The nine tones above are the six
  // errors plus these three failed reopenings.
  EXPECT_EQ(rig.links.Line("sim:1")->opens, 4);
  EXPECT_TRUE(rig.keyboard.Empty());
}

// "Y" in the dialog while the device is still missing says so under the
// failure text and asks again; the program goes on once the device is back
// and ends only on another answer.
TEST(MissingDevice, YesSaysSoAndAsksAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // one a second
    bool comesBack;                 // before the second answer
    int exitStatus;                 // -1: the program goes on
  };
  const Case cases[] = {
      {"no after the note ends the program", {"Y", "n"}, false, 1},
      {"each yes while it stays missing asks again", {"Y", "y", "Y", "N"}, false, 1},
      {"yes once it is back connects", {"Y", "Y"}, true, -1},
  };
  const std::string note = "cannot open serial port COM1 (sim:1): cannot open sim:1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options = TestRig::DefaultOptions();
    options.commandLine = "COM1";
    TestRig rig(options);
    Session& session = *rig.session;
    session.rig.port = "1";
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    session.rig.modelIndex = 1;
    SimLine& line = *rig.links.Line("sim:1");
    // Pulled: the line fails and the device cannot be opened.
    line.broken = true;
    rig.links.refused.push_back("sim:1");
    const double start = rig.clock.now;
    for (std::size_t key = 0; key < c.keys.size(); ++key) {
      rig.keyboard.PressAt(start + 1.0 + static_cast<double>(key), c.keys[key]);
    }
    bool noteShown = false;
    // Runs before each wait. In the case where the device returns, the first "Y" at one second
    // still meets the refusal and the note is seen; the hook then restores the line before the
    // next wait, so the "Y" at two seconds succeeds.
    rig.waiter.SetBeforeBlock([&] {
      noteShown = noteShown || rig.Row(16).find(note) != std::string::npos;
      if (c.comesBack && rig.clock.now >= start + 1.0) {
        rig.links.refused.clear();
        line.broken = false;
      }
    });
    int status = -1;
    try {
      std::string reply;
      for (int attempt = 0; attempt < 6; ++attempt) SendCommand(session, "IF", reply, 38);
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, c.exitStatus);
    EXPECT_TRUE(rig.keyboard.Empty());
    EXPECT_TRUE(noteShown);
    const long yeses =
        std::count_if(c.keys.begin(), c.keys.end(), [](const std::string& key) { return key == "Y" || key == "y"; });
    // Refused attempts are listed in links.opened too, so the count is the test's own first open
    // plus one for each yes.
    EXPECT_EQ(std::count(rig.links.opened.begin(), rig.links.opened.end(), "sim:1"), 1 + yeses)
        << "each yes opens the device again";
    if (c.exitStatus == -1) {
      EXPECT_EQ(session.rig.modelIndex, 1);
      EXPECT_NE(session.link.channel, nullptr);
      EXPECT_TRUE(session.rig.repaintPending);
      EXPECT_EQ(session.link.failureCount, 0);
    } else {
      EXPECT_NE(rig.Row(16).find(note), std::string::npos) << "the last dialog says why";
      EXPECT_EQ(rig.Text(18, 15, static_cast<int>(kRetryQuestion.size())), kRetryQuestion);
    }
    EXPECT_FALSE(session.link.rebuild.active);
  }
}

// Every "Y" on a dead port runs the recovery once more; it runs as a loop, so
// a user who keeps answering "Y" never deepens the stack.
TEST_F(SendCommandWithPortGiven, ManyRetriesRunInALoop) {
  Connect().broken = true;
  // Enough rounds to exhaust the stack if each answer were handled by a call within the previous
  // one.
  constexpr int kRetries = 50000;
  for (int retry = 0; retry < kRetries; ++retry) rig.keyboard.Press("Y");
  rig.keyboard.Press("N");
  EXPECT_EQ(ExitStatusOf([this] {
              for (int attempt = 0; attempt < 6; ++attempt) Send("IF", 38);
            }),
            1);
  EXPECT_EQ(rig.links.Line("sim:1")->opens, kRetries + 1);
}

// A port whose device was named (by --com1, by VELMARO_COM1, or as a word)
// is chosen: a key that drops its silent link brings the dialog, and the
// other port's device, which nobody named, is never opened.
TEST(ChosenPort, AKeyDuringTheNoticeBringsTheDialogNotTheOtherPort) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> variables;
    std::string answer;  // in the dialog
    int exitStatus;      // -1: the program goes on
  };
  const Case cases[] = {
      {"--com1, no", {"--com1", "sim:1"}, {}, "n", 1},
      {"--com1, yes", {"--com1", "sim:1"}, {}, "y", -1},
      {"VELMARO_COM1, no", {}, {{"VELMARO_COM1", "sim:1"}}, "n", 1},
      {"the device as a word, no", {"sim:1"}, {}, "n", 1},
      {"--com2 only, no", {"--com2", "sim:9"}, {{"VELMARO_COM1", ""}}, "n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup takes the place of the environment and returns nullptr for a variable that is not
    // set. The pointers refer to strings in the case table, which outlives the call.
    const CommandLine line = ParseCommandLine(c.args, [&c](const char* name) -> const char* {
      auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    });
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.message;
    SessionOptions options = line.session;
    // COM1 behind a silent line ("sim:1" for the case of --com2 alone).
    if (options.com1Device == "/dev/ttyS0") options.com1Device = "sim:1";
    TestRig rig(options);
    Session& session = *rig.session;
    session.rig.port = "1";
    SimLine& com1 = rig.links.Attach("sim:1", 1);
    // Silent until it is opened again.
    com1.answerOverride = [&com1](const std::string&) -> std::optional<std::string> {
      if (com1.opens < 2) return "";
      return std::nullopt;
    };
    rig.links.Attach("sim:9", 9);
    // The key drops the link while the notice stands; the answer follows.
    rig.keyboard.PressAt(rig.clock.now + 1.5, "x");
    // The sixth failure comes after a little over a second, so the key at 1.5 s meets the notice.
    // By three seconds the dialog is waiting for this answer.
    rig.keyboard.PressAt(rig.clock.now + 3.0, c.answer);
    int status = -1;
    try {
      ConnectRadio(session);
    } catch (const ProgramExit& exit) {
      status = exit.status;
    } catch (const FatalError& error) {
      ADD_FAILURE() << "the program ended: " << error.message;
    }
    EXPECT_EQ(status, c.exitStatus);
    EXPECT_EQ(session.rig.port, "1");
    // A yes opens the chosen device a second time; a no ends the program with the single open from
    // start-up.
    const std::size_t opens = c.exitStatus == -1 ? 2 : 1;
    EXPECT_EQ(rig.links.opened, std::vector<std::string>(opens, "sim:1")) << "only the chosen port is opened";
    if (c.exitStatus == -1) {
      EXPECT_EQ(session.rig.modelIndex, 1);
    } else {
      EXPECT_EQ(rig.Text(18, 15, static_cast<int>(kRetryQuestion.size())), kRetryQuestion);
      EXPECT_FALSE(rig.directory.Exists("VELMARO.CNF"));
    }
    EXPECT_TRUE(rig.keyboard.Empty());
  }
}

TEST_F(SendCommandTest, AClosedPortWithARadioIdentifiedIsALinkError) {
  // The identified model makes the difference. With no channel and model 0 a command would start
  // the recovery; here it is counted as an error of the link, with a tone, and no port is opened.
  session.rig.modelIndex = 1;
  Send("IF", 38);
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_EQ(session.link.failureCount, 1);
  EXPECT_TRUE(rig.links.opened.empty());
}

}  // namespace
}  // namespace velmaro
