#include "core/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "platform/links/line_server.h"
#include "platform/process/process.h"
#include "platform/terminal/key_codes.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::FakeLinkOpener;
using test::FakeTerminal;
using test::SimLine;
using test::TestRig;

// Keeps every page the terminal was shown, with the number of links opened by then.
class RecordingTerminal : public FakeTerminal {
 public:
  explicit RecordingTerminal(const FakeLinkOpener& links) : links_(links) {}
  void Present(const CellPage& page, const CursorState& cursor) override {
    FakeTerminal::Present(page, cursor);
    frames.push_back({page, links_.opened.size(), commandsSent ? commandsSent() : std::vector<std::string>{}});
  }
  struct Frame {
    CellPage page;
    std::size_t linksOpened;
    std::vector<std::string> commandsSent;
  };
  std::vector<Frame> frames;
  // The commands that had reached the radio by each frame, when set.
  std::function<std::vector<std::string>()> commandsSent;

 private:
  const FakeLinkOpener& links_;
};

std::string TextOf(const CellPage& page, int row, int col, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += static_cast<char>(page[static_cast<std::size_t>((row - 1) * 80 + col - 1 + i)].character);
  return text;
}

bool IsAboutScreen(const CellPage& page) { return TextOf(page, 25, 29, 28) == " HIT ANY KEY to run VELMARO "; }
bool IsMainScreen(const CellPage& page) {
  return TextOf(page, 1, 22, 37) == " VELMARO Kenwood Radio Control V1.02 ";
}

// A whole program run on the fakes.
class Launch {
 public:
  // Runs the program with the command-line text until the scripted Esc and y
  // end it; its exit status.
  int Run(const std::string& commandLine, bool aboutExpected) {
    SessionOptions options = TestRig::DefaultOptions();
    options.commandLine = commandLine;
    session.emplace(platform, options);
    double at = rig.clock.now + 3;
    if (aboutExpected) rig.keyboard.PressAt(at, "x");
    rig.keyboard.PressAt(at + 5, std::string(1, keys::kEsc));
    rig.keyboard.PressAt(at + 6, "y");
    try {
      RunProgram(*session);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }

  // The about page comes once the port's device is open: a device that
  // cannot be opened is reported before it.
  bool AboutShownOnceTheLinkOpened() const {
    for (const auto& frame : terminal.frames) {
      if (IsAboutScreen(frame.page)) return frame.linksOpened == 1;
    }
    return false;
  }
  bool AboutShown() const {
    for (const auto& frame : terminal.frames) {
      if (IsAboutScreen(frame.page)) return true;
    }
    return false;
  }
  bool MainScreenShown() const {
    for (const auto& frame : terminal.frames) {
      if (IsMainScreen(frame.page)) return true;
    }
    return false;
  }

  TestRig rig;
  RecordingTerminal terminal{rig.links};
  Platform platform{terminal,      rig.keyboard, rig.clock, rig.waiter,
                    rig.tone,      rig.files,    rig.links, rig.ticker};
  std::optional<Session> session;
};

struct StartCase {
  const char* name;
  std::optional<std::string> configuration;
  std::string commandLine;
  bool about;
  std::string firstDevice;
  std::string saved;
};

const StartCase kStartCases[] = {
    {"first run", std::nullopt, "", true, "sim:1", ".030,30.0,1,0.5,1\r\n"},
    {"first run with COM2", std::nullopt, "COM2", true, "sim:9", ".030,30.0,1,0.5,2\r\n"},
    {"saved port 2, command line 1", "1.8,2.0,5,1.0,2\r\n", "1", false, "sim:1", "1.8,2.0,5,1.0,1\r\n"},
    {"saved port 2, empty command line", "1.8,2.0,5,1.0,2\r\n", "", false, "sim:9", "1.8,2.0,5,1.0,2\r\n"},
    {"both digits select COM2", ".030,30.0,1,0.5,1\r\n", "COM1 2", false, "sim:9", ".030,30.0,1,0.5,2\r\n"},
    {"no digit keeps the saved port", ".030,30.0,1,0.5,2\r\n", "COM", false, "sim:9", ".030,30.0,1,0.5,2\r\n"},
    {"a file without a port field", "7.0,7.3\r\n", "", false, "sim:1", "7.0,7.3,1,0.5,1\r\n"},
};

TEST(Startup, FromLaunchToTheConfirmedExit) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.name);
    Launch test;
    if (c.configuration) test.rig.directory.Write(kConfigFileName, *c.configuration);
    EXPECT_EQ(test.Run(c.commandLine, c.about), 0);
    EXPECT_EQ(test.AboutShownOnceTheLinkOpened(), c.about);
    EXPECT_TRUE(test.MainScreenShown());
    ASSERT_FALSE(test.rig.links.opened.empty());
    EXPECT_EQ(test.rig.links.opened.front(), c.firstDevice);
    EXPECT_EQ(test.rig.directory.Read(kConfigFileName), c.saved);
    EXPECT_TRUE(test.rig.keyboard.Empty());
  }
}

// Without VELMARO.CNF a device that cannot be opened ends the start at
// once, before the about page would wait for its key.
TEST(Startup, AWrongDeviceIsReportedBeforeTheAboutPage) {
  for (const char* commandLine : {"", "COM2"}) {
    SCOPED_TRACE(commandLine);
    Launch test;
    const std::string device = commandLine[0] == '\0' ? "sim:1" : "sim:9";
    test.rig.links.Attach(device, 1);
    test.rig.links.refused.push_back(device);
    SessionOptions options = TestRig::DefaultOptions();
    options.commandLine = commandLine;
    test.session.emplace(test.platform, options);
    test.rig.keyboard.PressAt(test.rig.clock.now + 3, "x");
    try {
      RunProgram(*test.session);
      FAIL() << "the program went on";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.status, 1);
      EXPECT_NE(failure.message.find("cannot open serial port COM"), std::string::npos) << failure.message;
      EXPECT_NE(failure.message.find(device), std::string::npos) << failure.message;
    }
    EXPECT_FALSE(test.AboutShown());
    EXPECT_FALSE(test.rig.keyboard.Empty()) << "no key was waited for";
    EXPECT_FALSE(test.rig.directory.Exists(kConfigFileName));
  }
}

// Real files that count what start-up and the exit ask of the directory.
class CountingFiles : public PosixFiles {
 public:
  explicit CountingFiles(std::function<std::size_t()> commandsSent) : commandsSent_(std::move(commandsSent)) {}
  bool ListDirectory(const std::string& directory, const std::function<bool(const std::string& name)>& wanted,
                     std::vector<DirectoryEntry>& entries, int& errorCode) override {
    ++listings;
    return PosixFiles::ListDirectory(directory, wanted, entries, errorCode);
  }
  void RemoveStaleTemporaries(const std::string& path) override {
    sweeps.push_back(commandsSent_());
    PosixFiles::RemoveStaleTemporaries(path);
  }
  int listings = 0;
  // For each sweep for stale temporaries: the commands sent by then.
  std::vector<std::size_t> sweeps;

 private:
  std::function<std::size_t()> commandsSent_;
};

// In a directory of many files, VELMARO.CNF is looked up by its name: the
// directory is listed for its other spellings only when it is not there so,
// and the sweep for temporaries of ended runs waits until the main screen
// stands.
TEST(Startup, TheDirectoryIsListedOnlyForAConfigurationNotFoundByItsName) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // the name VELMARO.CNF is written under
    bool about;
    int listings;  // start and exit together
  };
  const Case cases[] = {
      {"found by its name", kConfigFileName, false, 0},
      {"written in small letters", "velmaro.cnf", false, 1},
      {"none", std::nullopt, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    for (int i = 0; i < 3000; ++i) rig.directory.Write("F" + std::to_string(i) + ".MEM", "");
    if (c.file) rig.directory.Write(*c.file, "1.8,2.0,5,1.0,1\r\n");
    SimLine& radio = rig.links.Attach("sim:1", 1);
    CountingFiles files([&radio] { return radio.commands.size(); });
    Platform platform{rig.terminal, rig.keyboard, rig.clock, rig.waiter, rig.tone, files, rig.links, rig.ticker};
    Session session(platform, TestRig::DefaultOptions());
    double at = rig.clock.now + 3;
    if (c.about) rig.keyboard.PressAt(at, "x");
    rig.keyboard.PressAt(at + 5, std::string(1, keys::kEsc));
    rig.keyboard.PressAt(at + 6, "y");
    try {
      RunProgram(session);
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(files.listings, c.listings);
    ASSERT_EQ(files.sweeps.size(), 1U);
    // By then the main screen stood: identified, the status and the lock read.
    const std::vector<std::string> sent = radio.CommandTexts();
    const auto lock = std::find(sent.begin(), sent.end(), "LK;");
    ASSERT_NE(lock, sent.end());
    EXPECT_GT(files.sweeps.front(), static_cast<std::size_t>(lock - sent.begin()));
    EXPECT_EQ(rig.directory.Read(kConfigFileName), c.file ? "1.8,2.0,5,1.0,1\r\n" : ".030,30.0,1,0.5,1\r\n");
  }
}

// The title names the radio as soon as it has identified itself, before
// its status and its other VFO are read.
TEST(Startup, TheTitleNamesTheRadioOnceItIsIdentified) {
  Launch test;
  test.rig.directory.Write(kConfigFileName, ".030,30.0,1,0.5,1\r\n");
  test.rig.links.Attach("sim:1", 1);
  test.terminal.commandsSent = [&test] { return test.rig.links.Line("sim:1")->CommandTexts(); };
  EXPECT_EQ(test.Run("", false), 0);
  const auto named = std::find_if(test.terminal.frames.begin(), test.terminal.frames.end(),
                                  [](const auto& frame) { return TextOf(frame.page, 2, 3, 16) == "TS-940S @ COM1: "; });
  ASSERT_NE(named, test.terminal.frames.end());
  const std::vector<std::string>& sent = named->commandsSent;
  EXPECT_NE(std::find(sent.begin(), sent.end(), "ID;"), sent.end());
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "FB;"), sent.end()) << "shown before the other VFO was asked";
}

TEST(Startup, ColourDisplay) {
  Launch test;
  test.rig.directory.Write(kConfigFileName, ".030,30.0,1,0.5,1\r\n");
  EXPECT_EQ(test.Run("", false), 0);
  const RigState& state = test.session->rig;
  EXPECT_EQ(state.colors.background, 1);
  EXPECT_EQ(state.colors.normal, 15);
  EXPECT_EQ(state.colors.frame, 0x1F);
  EXPECT_EQ(state.colors.inverse, 0x70);
  EXPECT_EQ(state.colors.alert, 0x9F);
  EXPECT_EQ(test.session->screen.cursor.shapeStart, 0);
  EXPECT_EQ(test.session->screen.cursor.shapeEnd, 7);
  EXPECT_EQ(test.terminal.defaultForeground, 15);
  EXPECT_EQ(test.terminal.defaultBackground, 1);
}

TEST(Startup, MonochromeDisplay) {
  Launch test;
  test.terminal.colors = false;
  test.rig.directory.Write(kConfigFileName, ".030,30.0,1,0.5,1\r\n");
  EXPECT_EQ(test.Run("", false), 0);
  const RigState& state = test.session->rig;
  EXPECT_EQ(state.colors.background, 0);
  EXPECT_EQ(state.colors.normal, 7);
  EXPECT_EQ(state.colors.frame, 23);
  EXPECT_EQ(state.colors.inverse, 113);
  EXPECT_EQ(state.colors.alert, 151);
  EXPECT_EQ(test.session->screen.cursor.shapeStart, 0);
  EXPECT_EQ(test.session->screen.cursor.shapeEnd, 13);
  EXPECT_EQ(test.terminal.defaultForeground, 7);
  EXPECT_EQ(test.terminal.defaultBackground, 0);
}

TEST(Startup, StatusPollRunsOnceASecondOnTheMainScreen) {
  Launch test;
  test.rig.directory.Write(kConfigFileName, ".030,30.0,1,0.5,1\r\n");
  EXPECT_EQ(test.Run("", false), 0);
  // The Esc came 8 seconds after launch: about that many status queries, and
  // none while the exit question waited for its key.
  int statusQueries = 0;
  double lastQuery = 0;
  for (const auto& command : test.rig.links.Line("sim:1")->commands) {
    if (command.text == "IF;") {
      ++statusQueries;
      lastQuery = command.when;
    }
  }
  EXPECT_GE(statusQueries, 8);
  EXPECT_LE(statusQueries, 10);
  EXPECT_LT(lastQuery, test.rig.clock.now - 0.5);
}

// Network clients whose lines arrive at given virtual times; each answer
// kept with the time it was sent.
class TimedLines : public LineServer {
 public:
  explicit TimedLines(const test::FakeClock& clock) : clock_(clock) {}
  void LineAt(double when, const std::string& text) { waiting.push_back({when, text}); }

  bool NextLine(int& client, std::string& line) override {
    if (waiting.empty() || waiting.front().first > clock_.now) return false;
    client = 1;
    line = waiting.front().second;
    waiting.pop_front();
    return true;
  }
  bool HasLine() const override { return !waiting.empty() && waiting.front().first <= clock_.now; }
  void Send(int, std::string_view text) override { answers.push_back({clock_.now, std::string(text)}); }
  void Close(int) override {}
  std::vector<int> TakeGone() override { return {}; }
  int Clients() const override { return 1; }

  std::deque<std::pair<double, std::string>> waiting;
  std::vector<std::pair<double, std::string>> answers;

 private:
  const test::FakeClock& clock_;
};

// A first start: the radio is identified before the about page, and a
// client that connects while the page waits for its key is answered at once
// (a setting carried out), the page left as it was.
TEST(Startup, ClientsAreAnsweredWhileTheFirstStartsAboutPageWaits) {
  Launch test;
  TimedLines lines(test.rig.clock);
  test.platform.lines = &lines;
  const double arrival = test.rig.clock.now + 1;
  for (const char* line : {"\\chk_vfo", "\\dump_state", "f", "F 7074000", "f"}) lines.LineAt(arrival, line);
  test.rig.waiter.wakeups.push_back(arrival);
  EXPECT_EQ(test.Run("", true), 0);

  ASSERT_EQ(lines.answers.size(), 5u);
  const double key = arrival + 2;  // Run presses the about page's key 3 s after launch
  for (const auto& [when, text] : lines.answers) EXPECT_LT(when, arrival + 0.5) << text;
  EXPECT_EQ(lines.answers[0].second, "0\n");
  EXPECT_TRUE(lines.answers[1].second.starts_with("1\n")) << lines.answers[1].second;
  EXPECT_EQ(lines.answers[2].second, "14195000\n");
  EXPECT_EQ(lines.answers[3].second, "RPRT 0\n");
  EXPECT_EQ(lines.answers[4].second, "7074000\n");
  bool sent = false;
  for (const auto& command : test.rig.links.Line("sim:1")->commands) {
    if (command.text == "FA00007074000;") sent = command.when < key;
  }
  EXPECT_TRUE(sent) << "the setting did not reach the radio before the key";
  // The about page stood as it was drawn until the key.
  const CellPage* about = nullptr;
  for (const auto& frame : test.terminal.frames) {
    if (!IsAboutScreen(frame.page)) continue;
    if (about == nullptr) about = &frame.page;
    {
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(TextOf(frame.page, row, 1, 80), TextOf(*about, row, 1, 80));
    }
  }
  EXPECT_NE(about, nullptr);
}

// No radio answers on the port: a client's requests get rigctld's error for
// a radio that does not answer (a time-out), at once, not after the radio.
TEST(Startup, WithoutARadioRequestsFailAtOnce) {
  Launch test;
  test.rig.links.Attach("sim:1", 1).silent = true;
  TimedLines lines(test.rig.clock);
  test.platform.lines = &lines;
  const double arrival = test.rig.clock.now + 2;
  for (const char* line : {"\\chk_vfo", "\\dump_state", "f", "F 7074000", "+\\get_freq"}) lines.LineAt(arrival, line);
  test.rig.waiter.wakeups.push_back(arrival);
  test.rig.waiter.giveUpAt = arrival + 5;
  SessionOptions options = TestRig::DefaultOptions();
  test.session.emplace(test.platform, options);
  EXPECT_THROW(RunProgram(*test.session), test::ScriptEnded);

  ASSERT_EQ(lines.answers.size(), 5u);
  for (const auto& [when, text] : lines.answers) EXPECT_LT(when, arrival + 0.5) << text;
  EXPECT_EQ(lines.answers[0].second, "0\n");
  EXPECT_EQ(lines.answers[1].second, "RPRT -5\n");
  EXPECT_EQ(lines.answers[2].second, "RPRT -5\n");
  EXPECT_EQ(lines.answers[3].second, "RPRT -5\n");
  EXPECT_EQ(lines.answers[4].second, "get_freq:\nRPRT -5\n");
}

}  // namespace
}  // namespace velmaro
