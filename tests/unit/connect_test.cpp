#include "radio/connect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/startup.h"
#include "platform/process/process.h"
#include "radio/send_command.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::SimLine;
using test::TestRig;

// Answers "ID" with the replies in turn (the last one again and again).
void AnswerIdWith(SimLine& line, std::vector<std::string> replies) {
  auto left = std::make_shared<std::deque<std::string>>(replies.begin(), replies.end());
  line.answerOverride = [left](const std::string& command) -> std::optional<std::string> {
    if (command != "ID") return std::nullopt;
    std::string reply = left->front();
    if (left->size() > 1) left->pop_front();
    return reply;
  };
}

long CountOf(const std::vector<std::string>& commands, const std::string& command) {
  return std::count(commands.begin(), commands.end(), command);
}

TEST(ConnectRadio, IdentificationReplies) {
  struct Case {
    std::vector<std::string> replies;
    int modelIndex;
    std::string modelName;
    long idsSent;
  };
  const Case cases[] = {
      {{"ID005;"}, 5, "R5000", 1},
      {{"ID013;"}, 13, "Knwd <13>", 1},
      {{"ID001;"}, 1, "TS-940S", 1},
      {{"ID003;"}, 3, "TS-711", 1},
      // The ";" at position 2: nothing is cut, "?" is no number; again.
      {{"?;", "ID009;"}, 9, "TS-850S", 2},
      // The ";" at position 4: nothing is cut, "I" is no number; again.
      {{"ID9;", "ID002;"}, 2, "TS-811", 2},
      // Junk names no model, however it ends.
      {{"XX005;", "ID004;"}, 4, "TS-440S", 2},
      {{"IDx05;", "ID006;"}, 6, "TS-140S", 2},
      {{std::string("\0\0\0\0\0;", 6), "ID008;"}, 8, "TS-950S", 2},
      {{std::string("\xc9\xc4") + "013;", "ID013;"}, 13, "Knwd <13>", 2},
      // No reply at all gives 0 as well.
      {{"", "", "ID007;"}, 7, "TS-790A", 3},
  };
  for (const Case& c : cases) {
    TestRig rig;
    Session& session = *rig.session;
    session.rig.port = "1";
    SimLine& line = rig.links.Attach("sim:1", 1);
    AnswerIdWith(line, c.replies);
    ConnectRadio(session);
    EXPECT_EQ(session.rig.modelIndex, c.modelIndex) << c.replies.front();
    EXPECT_EQ(session.rig.modelName, c.modelName) << c.replies.front();
    const std::vector<std::string> commands = line.CommandTexts();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "AI0;");
    EXPECT_EQ(CountOf(commands, "ID;"), c.idsSent) << c.replies.front();
  }
}

TEST(ModelName, TheTableByTheNumberTheRadioReports) {
  const std::vector<std::string> names = {"TS-940S", "TS-811",  "TS-711",  "TS-440S", "R5000",
                                          "TS-140S", "TS-790A", "TS-950S", "TS-850S"};
  for (int index = 1; index <= 9; ++index)
    EXPECT_EQ(ModelName(index, "0x"), names[static_cast<std::size_t>(index - 1)]);
  EXPECT_EQ(ModelName(13, "13"), "Knwd <13>");
  EXPECT_EQ(ModelName(10, "10"), "Knwd <10>");
  EXPECT_EQ(ModelName(0, "  "), "");
}

TEST(ConnectRadio, EachCallClosesAndReopensAndIdentifiesAgain) {
  TestRig rig;
  Session& session = *rig.session;
  session.rig.port = "1";
  AnswerIdWith(rig.links.Attach("sim:1", 1), {"ID001;"});
  SimLine& com2 = rig.links.Attach("sim:9", 9);
  AnswerIdWith(com2, {"ID009;"});
  ConnectRadio(session);
  ASSERT_EQ(session.rig.modelIndex, 1);

  // Key i: the other port, with a radio already identified.
  session.rig.port = "2";
  ConnectRadio(session);
  EXPECT_EQ(com2.CommandTexts(), (std::vector<std::string>{"AI0;", "ID;"}));
  EXPECT_EQ(session.rig.modelIndex, 9);
  EXPECT_EQ(session.rig.modelName, "TS-850S");
  EXPECT_EQ(rig.links.opened, (std::vector<std::string>{"sim:1", "sim:9"}));
}

// On the main screen the title names the radio the moment it is identified
// (a switch to the other port inside a poll included), not at the next
// redraw of the status; off it (the memory page) the title is left alone.
TEST(ConnectRadio, TheTitleNamesTheRadioIdentified) {
  for (const bool mainScreen : {true, false}) {
    SCOPED_TRACE(mainScreen ? "main screen" : "another page");
    TestRig rig;
    Session& session = *rig.session;
    session.rig.port = "2";
    session.rig.mainScreenActive = mainScreen;
    AnswerIdWith(rig.links.Attach("sim:9", 9), {"ID009;"});
    ConnectRadio(session);
    EXPECT_EQ(rig.Text(2, 3, 16), mainScreen ? "TS-850S @ COM2: " : std::string(16, ' '));
  }
}

TEST(DeviceForPort, NamesTheDeviceBehindEachPort) {
  SessionOptions options;
  options.com1Device = "/dev/ttyUSB0";
  options.com2Device = "tcp:shack:4001";
  TestRig rig(options);
  const std::pair<std::string, std::string> cases[] = {
      {"1", "/dev/ttyUSB0"}, {"2", "tcp:shack:4001"}, {"3", "/dev/ttyS2"}, {"4", "/dev/ttyS3"},
      {"01", "/dev/ttyUSB0"},
  };
  for (const auto& [port, device] : cases) {
    std::string error;
    EXPECT_EQ(DeviceForPort(*rig.session, port, error), device) << port;
    EXPECT_EQ(error, "") << port;
  }
  for (const char* port : {"", "0", "-1", "x", "1x", " 1", "COM1", "../../etc/passwd", "99999999999"}) {
    std::string error;
    EXPECT_EQ(DeviceForPort(*rig.session, port, error), "") << port;
    EXPECT_NE(error.find("not a number"), std::string::npos) << port;
  }
}

TEST(ConnectRadio, APortThatCannotBeOpenedStopsTheProgram) {
  SessionOptions options = TestRig::DefaultOptions();
  options.com1Device = "/dev/nowhere";
  TestRig rig(options);
  rig.session->rig.port = "1";
  try {
    ConnectRadio(*rig.session);
    FAIL() << "the program went on";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.status, 1);
    EXPECT_NE(failure.message.find("COM1"), std::string::npos) << failure.message;
    EXPECT_NE(failure.message.find("/dev/nowhere"), std::string::npos) << failure.message;
  }
}

TEST(ConnectRadio, APortThatIsNoNumberStopsTheProgram) {
  TestRig rig;
  rig.session->rig.port = "A";
  try {
    ConnectRadio(*rig.session);
    FAIL() << "the program went on";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.status, 1);
    EXPECT_NE(failure.message.find("COMA"), std::string::npos) << failure.message;
  }
  EXPECT_TRUE(rig.links.opened.empty());
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// While the radio is looked for (at start-up, after key i, after "Y" in the
// link-failure dialog), the title bar stands and its clock runs; the status
// poll does not ask the radio that is not yet there.
TEST(LookingForTheRadio, TheClockInTheTitleRuns) {
  enum class Way { kStartUp, kKeyI, kYesInTheDialog };
  struct Case {
    const char* name;
    Way way;
    std::string device;  // the radio looked for, which answers late
  };
  const Case cases[] = {
      {"at start-up", Way::kStartUp, "sim:1"},
      {"after key i", Way::kKeyI, "sim:9"},
      {"after Y in the dialog", Way::kYesInTheDialog, "sim:1"},
  };
  const std::string title = " VELMARO Kenwood Radio Control V1.02 ";
  constexpr double kLate = 1.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options = TestRig::DefaultOptions();
    options.commandLine = c.way == Way::kYesInTheDialog ? "COM1" : "";
    TestRig rig(options);
    rig.directory.Write("VELMARO.CNF", ".030,30.0,1,0.5,1\r\n");
    Session& session = *rig.session;
    const double start = rig.clock.now;
    // The radio looked for answers from kLate seconds after it is first asked
    // (before the tenth failure, after which nothing more is asked).
    SimLine& line = rig.links.Attach(c.device, c.device == "sim:9" ? 9 : 1);
    double firstAsked = kNever;
    line.answerOverride = [&](const std::string&) -> std::optional<std::string> {
      if (c.way == Way::kYesInTheDialog && line.opens < 2) return std::nullopt;
      firstAsked = std::min(firstAsked, rig.clock.now);
      if (rig.clock.now < firstAsked + kLate) return "";
      return std::nullopt;
    };
    if (c.way == Way::kKeyI) rig.keyboard.PressAt(start + 2.5, "i");
    if (c.way == Way::kYesInTheDialog) {
      // The cable goes at 2.5 s; the dialog comes with the sixth failed poll.
      rig.keyboard.PressAt(start + 10, "y");
    }
    rig.keyboard.PressAt(start + 15, "\x1b");
    rig.keyboard.PressAt(start + 15.5, "y");

    std::set<std::string> clocks;
    bool titleShown = true;
    rig.waiter.SetBeforeBlock([&] {
      if (c.way == Way::kYesInTheDialog) {
        // The cable goes at 2.5 s and is back while the dialog asks.
        if (line.opens < 2 && rig.clock.now >= start + 2.5) line.broken = true;
        if (rig.Text(18, 15, 31) == "Do you want to try again (Y/N)?") line.broken = false;
      }
      if (firstAsked == kNever || rig.clock.now >= firstAsked + kLate) return;
      clocks.insert(rig.Text(2, 71, 8));
      titleShown = titleShown && rig.Text(1, 22, static_cast<int>(title.size())) == title;
    });
    rig.waiter.giveUpAt = start + 30;
    try {
      RunProgram(session);
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramExit&) {
    } catch (const test::ScriptEnded&) {
      ADD_FAILURE() << "the program still ran after 30 s";
    }
    EXPECT_GE(clocks.size(), 2u) << "the clock stood";
    EXPECT_TRUE(titleShown);
    EXPECT_EQ(session.rig.modelIndex, c.device == "sim:9" ? 9 : 1);
    for (const SimLine::Command& command : line.commands) {
      if (command.when < firstAsked || command.when >= firstAsked + kLate) continue;
      EXPECT_TRUE(command.text == "AI0;" || command.text == "ID;") << command.text << " at " << command.when;
    }
  }
}

}  // namespace
}  // namespace velmaro
