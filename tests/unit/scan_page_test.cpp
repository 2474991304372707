#include "scan/scan_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/status_poll.h"
#include "platform/process/process.h"
#include "platform/terminal/key_codes.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::SimLine;
using test::TestRig;

const std::string kEsc(1, keys::kEsc);
const std::string kEnter(1, keys::kEnter);

// The scan page on a TS-940S (two megahertz digits, no S-meter: the scan
// without the band chart's S-meter read between its steps) at 4800 baud,
// over the key-help part of the main screen. The chart: scan_chart_test.cpp.
class ScanPageTest : public ::testing::Test {
 protected:
  ScanPageTest() {
    std::string error;
    session().link.channel = rig.links.Open("sim:1", error);
    line = rig.links.Line("sim:1");
    RigState& state = session().rig;
    state.modelIndex = 1;
    state.status.vfo = Vfo::kA;
    state.edit.wide = true;  // as every main-screen paint leaves it
  }

  Session& session() { return *rig.session; }
  sim::RadioState& radio() { return line->radio->state(); }

  // Opens the page, starts a scan, stops it with a key after the given number
  // of steps and leaves the page.
  void Scan(int steps, double pause) {
    const double start = rig.clock.now;
    rig.keyboard.Press(" ");
    rig.keyboard.PressAt(start + pause * (steps - 1) + pause / 2, "x");
    rig.keyboard.Press(kEsc);
    ScanPage(session(), session().rig.scan);
  }

  TestRig rig;
  SimLine* line = nullptr;
};

// The query and the setting command of each step, for the VFO letter.
std::vector<std::string> StepCommands(char letter, const std::vector<std::string>& digits) {
  std::vector<std::string> commands;
  for (const std::string& d : digits) {
    commands.push_back(std::string("F") + letter + ";");
    commands.push_back(std::string("F") + letter + d + ";");
  }
  return commands;
}

struct ScanCase {
  const char* name;
  ScanSettings settings;
  const char* vfo;
  std::int64_t startHertz;
  std::vector<std::string> sent;  // the 11 digits set on each step
  const char* field;              // the VFO field at column 62 afterwards
};

const ScanCase kScanCases[] = {
    // The hertz digits are cleared first for a 1 kHz step; above upper, lower is sent.
    {"WrapsToLowerAboveUpper", {"14.0", "14.1", "1", "0.25"}, "VFO A", 14'099'500,
     {"00014100000", "00014000000", "00014001000"}, "14.001.00  "},
    // Below lower the first step sets upper, the next wraps to lower.
    {"BelowLowerStartsFromUpper", {"14.0", "14.1", "1", "0.25"}, "VFO A", 13'500'000,
     {"00014100000", "00014000000", "00014001000"}, "14.001.00  "},
    // 100-200 Hz steps clear the tens of hertz first.
    {"TensClearedForSteps100To200Hertz", {"14.0", "14.3", "0.15", "0.25"}, "VFO A", 14'195'370,
     {"00014195450", "00014195550", "00014195650"}, "14.195.65  "},
    // A 100 Hz step is not "more than 100 Hz": nothing is cleared.
    {"NothingClearedForOneHundredHertz", {"14.0", "14.3", "0.1", "0.25"}, "VFO A", 14'195'370,
     {"00014195470", "00014195570"}, "14.195.57  "},
    {"RunsOnVfoB", {"7.0", "7.1", "1", "0.25"}, "VFO B", 7'050'000,
     {"00007051000", "00007052000"}, " 7.052.00  "},
    // A negative increment from the file runs downward; below lower comes upper.
    {"NegativeIncrementRunsDownward", {"14.0", "14.1", "-1", "0.25"}, "VFO A", 14'001'000,
     {"00014000000", "00014100000", "00014099000"}, "14.099.00  "},
    // A limit without "." gets one, so "7" is 7 MHz and not 70.
    {"LimitWithoutPointIsWholeMegahertz", {"7", "7.1", "1", "0.25"}, "VFO A", 7'100'000,
     {"00007000000", "00007001000"}, " 7.001.00  "},
    // Values from the file are not held to the limits: a 10 Hz step.
    {"FileValuesAreNotLimited", {".030", "30.0", ".01", "0.25"}, "VFO A", 14'195'000,
     {"00014195010", "00014195020"}, "14.195.02  "},
};

// Short names in test listings instead of the bytes of the case.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanSteps : public ScanPageTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanSteps, SendsTheFrequenciesOfTheTable) {
  const ScanCase& c = GetParam();
  session().rig.scan = c.settings;
  const char letter = c.vfo[4];
  session().rig.status.vfo = letter == 'B' ? Vfo::kB : Vfo::kA;
  (letter == 'A' ? radio().vfoA : radio().vfoB) = c.startHertz;

  Scan(static_cast<int>(c.sent.size()), 0.25);

  EXPECT_EQ(line->CommandTexts(), StepCommands(letter, c.sent));
  EXPECT_EQ(rig.Text(letter == 'A' ? 6 : 7, 62, 11), c.field);
  EXPECT_TRUE(session().rig.pollEnabled);
}

INSTANTIATE_TEST_SUITE_P(ScanPage, ScanSteps, ::testing::ValuesIn(kScanCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ScanPageTest, ExchangesLowerAndUpperForGood) {
  session().rig.scan = {"14.1", "14.0", "1", "0.25"};
  radio().vfoA = 14'099'500;
  Scan(2, 0.25);
  EXPECT_EQ(line->CommandTexts(), StepCommands('A', {"00014100000", "00014000000"}));
  EXPECT_EQ(session().rig.scan.lower, "14.0");
  EXPECT_EQ(session().rig.scan.upper, "14.1");
  // The page shows the texts as they now stand.
  EXPECT_EQ(rig.Text(15, 46, 14), "14.0     (MHz)");
  EXPECT_EQ(rig.Text(16, 46, 14), "14.1     (MHz)");
}

TEST_F(ScanPageTest, EachStepStartsOnePauseAfterTheLast) {
  session().rig.scan = {"14.0", "14.1", "1", "0.25"};
  Scan(4, 0.25);
  std::vector<double> queries;
  for (const auto& command : line->commands) {
    if (command.text == "FA;") queries.push_back(command.when);
  }
  ASSERT_EQ(queries.size(), 4u);
  // The transactions count toward the pause: steps are 0.25 s apart, not more.
  for (std::size_t i = 1; i < queries.size(); ++i) {
    EXPECT_NEAR(queries[i] - queries[i - 1], 0.25, 1e-9) << i;
  }
}

TEST_F(ScanPageTest, APauseShorterThanTheTransactionsRunsStepsBackToBack) {
  session().rig.scan = {"14.0", "14.1", "1", "0"};
  const double start = rig.clock.now;
  rig.keyboard.Press(" ");
  rig.keyboard.PressAt(start + 0.3, "x");
  rig.keyboard.Press(kEsc);
  ScanPage(session(), session().rig.scan);
  // Fourteen bytes back, fourteen out, three out: 31 bytes of 11 bits at 4800 baud.
  const double transactions = 31 * 11 / 4800.0;
  ASSERT_GE(line->commands.size(), 4u);
  EXPECT_NEAR(line->commands[2].when - line->commands[0].when, transactions, 0.005);
}

TEST_F(ScanPageTest, WaitsBlockedNotBusy) {
  session().rig.scan = {"14.0", "14.1", "1", "10"};
  Scan(2, 10.0);
  // Each ten-second pause blocks in a few waits, not in thousands of short ones.
  EXPECT_LT(rig.waiter.waits, 100);
}

TEST_F(ScanPageTest, TheSpaceBarStopsAScanAndStartsNoOther) {
  session().rig.scan = {"14.0", "14.1", "1", "0.25"};
  const double start = rig.clock.now;
  rig.keyboard.Press(" ");
  rig.keyboard.PressAt(start + 0.6, " ");
  rig.keyboard.PressAt(start + 2.0, kEsc);
  ScanPage(session(), session().rig.scan);
  EXPECT_EQ(line->commands.size(), 6u);
  EXPECT_LT(line->commands.back().when, start + 0.6);
}

// While the terminal hides the page, the scan sends no step; it goes on
// once the page is in sight again.
TEST_F(ScanPageTest, AHiddenPageHoldsTheScan) {
  session().rig.scan = {"14.0", "14.1", "1", "0.25"};
  const double start = rig.clock.now;
  const double hiddenFrom = start + 0.6;
  const double hiddenUntil = start + 2.0;
  rig.terminal.hides = [&] { return rig.clock.now >= hiddenFrom && rig.clock.now < hiddenUntil; };
  // The title's clock ticks each second, as in the program.
  rig.ticker.Arm([] {});
  rig.keyboard.Press(" ");
  rig.keyboard.PressAt(start + 2.6, "x");
  rig.keyboard.Press(kEsc);
  ScanPage(session(), session().rig.scan);
  int hiddenSteps = 0;
  int laterSteps = 0;
  for (const auto& command : line->commands) {
    if (command.when >= hiddenFrom && command.when < hiddenUntil) ++hiddenSteps;
    if (command.when >= hiddenUntil) ++laterSteps;
  }
  EXPECT_EQ(hiddenSteps, 0);
  EXPECT_GE(laterSteps, 4);
}

TEST_F(ScanPageTest, MarksTheBorderWhileScanningAndRepairsItAfter) {
  session().rig.scan = {"14.0", "14.1", "1", "0.25"};
  std::optional<std::string> markerSeen;
  int markerAttribute = 0;
  bool pollWasOff = false;
  line->answerOverride = [&](const std::string&) -> std::optional<std::string> {
    markerSeen = rig.Text(13, 9, 10);
    markerAttribute = rig.Attribute(13, 9);
    pollWasOff = !session().rig.pollEnabled;
    return std::nullopt;
  };
  Scan(1, 0.25);
  EXPECT_EQ(markerSeen, " SCANNING ");
  EXPECT_EQ(markerAttribute, 151);
  EXPECT_TRUE(pollWasOff);
  EXPECT_EQ(rig.Text(13, 9, 10), std::string(10, '\xB1'));
  for (int col = 9; col < 19; ++col) EXPECT_EQ(rig.Attribute(13, col), 23) << col;
}

TEST_F(ScanPageTest, AFailedQueryReadsAsZeroAndSetsUpper) {
  session().rig.scan = {"14.0", "14.1", "1", "0.25"};
  line->answerOverride = [](const std::string& command) -> std::optional<std::string> {
    if (command == "FA") return "?;";
    return std::nullopt;
  };
  Scan(2, 0.25);
  EXPECT_EQ(line->CommandTexts(), StepCommands('A', {"00014100000", "00014100000"}));
}

// A radio without an S-meter (the TS-940S) has the page as it always was.
TEST_F(ScanPageTest, DrawsThePage) {
  session().rig.scan = {"14.0", "14.1", "1", "0.5"};
  rig.keyboard.Press(kEsc);
  ScanPage(session(), session().rig.scan);
  const std::string shade = "\xB1";
  std::string top = shade + shade;
  for (int col = 5; col <= 78; ++col) top += shade;
  top.replace(41, 23, " PROGRAM SCAN CONTROL -");
  EXPECT_EQ(rig.Text(13, 3, 76), top);
  EXPECT_EQ(rig.Text(15, 3, 57), shade + std::string(20, ' ') + "<L>  Lower SCAN Freq: 14.0     (MHz)");
  EXPECT_EQ(rig.Text(16, 24, 36), "<U>  Upper SCAN Freq: 14.1     (MHz)");
  EXPECT_EQ(rig.Text(17, 24, 36), "<I>  SCAN Increment Freq: 1    (kHz)");
  EXPECT_EQ(rig.Text(18, 24, 36), "<P>  SCAN Pause Time: 0.5      (sec)");
  EXPECT_EQ(rig.Text(20, 24, 28), "<Space Bar>  Start/Stop SCAN");
  EXPECT_EQ(rig.Text(22, 24, 29), "<Esc>  EXIT SCAN CONTROL PAGE");
  EXPECT_EQ(rig.Text(24, 3, 76), std::string(76, '\xB1'));
  EXPECT_EQ(rig.Text(19, 78, 1), shade);
  // The border keeps 23 on every display; the interior and labels are frame.
  const ColorScheme colors = session().rig.colors;
  EXPECT_EQ(rig.Attribute(13, 3), 23);
  EXPECT_EQ(rig.Attribute(24, 78), 23);
  EXPECT_EQ(rig.Attribute(13, 44), colors.inverse);
  EXPECT_EQ(rig.Attribute(15, 24), colors.frame);
  EXPECT_EQ(rig.Attribute(23, 77), colors.frame);
  EXPECT_FALSE(session().screen.cursor.visible);
  EXPECT_TRUE(line->commands.empty());
}

// The status poll keeps the mode field on the page's top border up to date:
// its unused cells show the border, also after a longer name has stood there.
TEST_F(ScanPageTest, TheModeFieldKeepsTheBorderAroundIt) {
  const std::string shade = "\xB1";
  struct Case {
    const char* name;
    int modeAtOpening;
    int modeLater;  // the mode the radio reports from the second poll on
    const char* field;  // columns 67 to 78 of row 13
  };
  const Case cases[] = {
      {"CW", 3, 3, " CW "},
      {"FSK", 6, 6, " FSK "},
      {"FSK, then LSB", 6, 1, " LSB "},
      {"FSK, then CW", 6, 3, " CW "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radio().mode = c.modeAtOpening;
    int polls = 0;
    line->answerOverride = [&](const std::string& command) -> std::optional<std::string> {
      if (command == "IF" && ++polls == 2) radio().mode = c.modeLater;
      return std::nullopt;
    };
    rig.ticker.Arm([&] { StatusPoll(session()); });
    ForceStatusRedraw(session().rig);
    rig.keyboard.PressAt(rig.clock.now + 3.5, kEsc);
    ScanPage(session(), session().rig.scan);
    ASSERT_GE(polls, 3);
    std::string expected = c.field;
    while (expected.size() < 12) expected += shade;
    EXPECT_EQ(rig.Text(13, 67, 12), expected);
    for (int col = 67 + static_cast<int>(std::string(c.field).size()); col <= 78; ++col) {
      EXPECT_EQ(rig.Attribute(13, col), 23) << col;
    }
    EXPECT_EQ(rig.Attribute(13, 67), session().rig.colors.inverse);
  }
  // Back on the main screen the field's unused cells are blanks again.
  EXPECT_FALSE(session().rig.modeFieldPad.has_value());
}

struct LimitCase {
  const char* name;
  const char* key;
  std::vector<std::string> typed;  // keys typed into the field before Enter
  std::string ScanSettings::*field;
  const char* stored;
  int row;
  int col;
  const char* shown;  // the field row from the field to the end of the unit label
};

const std::string kDel = keys::Extended(keys::kDel);

const LimitCase kLimitCases[] = {
    {"IncrementAboveLimit", "i", {"2", "0", "0"}, &ScanSettings::increment, "150", 17, 50, " 150 (kHz)"},
    {"IncrementZero", "I", {"0"}, &ScanSettings::increment, ".01", 17, 50, " .01 (kHz)"},
    {"IncrementWithinLimits", "i", {"0", ".", "1", "5"}, &ScanSettings::increment, "0.15", 17, 50,
     " 0.15(kHz)"},
    {"PauseBelowLimit", "p", {"0", ".", "1"}, &ScanSettings::pause, "0.25", 18, 46, " 0.25    (sec)"},
    {"PauseAboveLimit", "P", {"1", "1", kDel}, &ScanSettings::pause, "10.0", 18, 46, " 10.0    (sec)"},
    {"UpperAboveLimit", "u", {"5", "0"}, &ScanSettings::upper, "30.0", 16, 46, "30.0     (MHz)"},
    {"UpperWithinLimits", "u", {"1", "4", kDel, kDel}, &ScanSettings::upper, "14", 16, 46,
     "14       (MHz)"},
    {"LowerBelowLimit", "l", {"0", ".", "0", "2"}, &ScanSettings::lower, "0.030", 15, 46,
     "0.030    (MHz)"},
    {"LowerExactlyAtLimit", "L", {"0", ".", "0", "3"}, &ScanSettings::lower, "0.03", 15, 46,
     "0.03     (MHz)"},
    // A shorter text after the limit leaves nothing of the typed one behind.
    {"IncrementCutShortClearsTheRest", "i", {"0", ".", "0", "0", "1"}, &ScanSettings::increment, ".01",
     17, 50, " .01 (kHz)"},
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ScanLimits : public ScanPageTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ScanLimits, HoldsAnEditedValueToItsLimits) {
  const LimitCase& c = GetParam();
  rig.keyboard.Press(c.key);
  for (const std::string& key : c.typed) rig.keyboard.Press(key);
  rig.keyboard.Press(kEnter);
  rig.keyboard.Press(kEsc);
  ScanPage(session(), session().rig.scan);
  EXPECT_EQ(session().rig.scan.*c.field, c.stored);
  EXPECT_EQ(rig.Text(c.row, c.col, 60 - c.col), c.shown);
  EXPECT_TRUE(line->commands.empty());
}

INSTANTIATE_TEST_SUITE_P(ScanPage, ScanLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ScanPageTest, ValuesFromTheFileStandUntilEdited) {
  session().rig.scan = {"0.02", "50", "-1", "0.1"};
  rig.keyboard.Press("x");
  rig.keyboard.Press(kEsc);
  ScanPage(session(), session().rig.scan);
  const ScanSettings& scan = session().rig.scan;
  EXPECT_EQ(scan.lower, "0.02");
  EXPECT_EQ(scan.upper, "50");
  EXPECT_EQ(scan.increment, "-1");
  EXPECT_EQ(scan.pause, "0.1");
}

TEST_F(ScanPageTest, PageKeysTuneAndLettersSharingTheirCodesDoNot) {
  radio().vfoA = 14'195'000;
  // "Q" and "I" have the codes of PgDn and PgUp; "I" edits the increment.
  rig.keyboard.Press("Q");
  rig.keyboard.Press("I");
  rig.keyboard.Press(kEnter);
  rig.keyboard.Press(keys::Extended(keys::kPgUp));
  // Later, so that the tuning does not throw it away with the key repeats.
  rig.keyboard.PressAt(rig.clock.now + 0.2, keys::Extended(keys::kPgDn));
  rig.keyboard.PressAt(rig.clock.now + 0.4, kEsc);
  ScanPage(session(), session().rig.scan);
  EXPECT_EQ(session().rig.scan.increment, "1");
  EXPECT_EQ(line->CommandTexts(),
            (std::vector<std::string>{"FA;", "FA00014195010;", "FA;", "FA00014195000;"}));
}

TEST_F(ScanPageTest, LeavesAtOnceWhenARepaintIsAsked) {
  // What the link-failure dialog leaves when the user chose to retry.
  rig.ticker.Arm([&] { session().rig.repaintPending = true; });
  ScanPage(session(), session().rig.scan);
  EXPECT_TRUE(session().rig.repaintPending);
  EXPECT_NEAR(rig.clock.now, 1001.0, 1e-9);
}

TEST_F(ScanPageTest, AScanEndsWhenARepaintIsAsked) {
  session().rig.scan = {"14.0", "14.1", "1", "0.25"};
  rig.keyboard.Press(" ");
  // A dialog during a step's transaction.
  line->answerOverride = [&](const std::string& command) -> std::optional<std::string> {
    if (command == "FA" && line->commands.size() > 4) session().rig.repaintPending = true;
    return std::nullopt;
  };
  ScanPage(session(), session().rig.scan);
  EXPECT_EQ(line->commands.size(), 6u);
  EXPECT_TRUE(session().rig.pollEnabled);
}

TEST_F(ScanPageTest, ThePollShowsOnlyTheClockWhileScanning) {
  session().rig.scan = {"14.0", "14.1", "1", "0.25"};
  rig.ticker.Arm([&] { StatusPoll(session()); });
  std::string clockAtLastStep;
  line->answerOverride = [&](const std::string& command) -> std::optional<std::string> {
    if (command == "FA") clockAtLastStep = rig.Text(2, 71, 8);
    return std::nullopt;
  };
  const double start = rig.clock.now;
  rig.keyboard.PressAt(start + 1.5, " ");
  rig.keyboard.PressAt(start + 4.6, "x");
  rig.keyboard.PressAt(start + 5.5, kEsc);
  ScanPage(session(), session().rig.scan);

  double scanFrom = 0, scanTo = 0;
  for (const auto& command : line->commands) {
    if (command.text != "FA;") continue;
    if (scanFrom == 0) scanFrom = command.when;
    scanTo = command.when;
  }
  int pollsBefore = 0, pollsDuring = 0, pollsAfter = 0;
  for (const auto& command : line->commands) {
    if (command.text != "IF;") continue;
    if (command.when < scanFrom) {
      ++pollsBefore;
    } else if (command.when <= scanTo + 0.25) {
      ++pollsDuring;
    } else {
      ++pollsAfter;
    }
  }
  EXPECT_EQ(pollsBefore, 1);
  EXPECT_EQ(pollsDuring, 0);
  EXPECT_EQ(pollsAfter, 1);
  // The clock went on: the last step, at 4.5 s, saw the tick of 4 s.
  EXPECT_EQ(clockAtLastStep, "12:16:44");
}

// What a scan field holds and shows: nothing the configuration line cannot
// hold, nothing over the page's border, nothing of a longer text left behind.
TEST_F(ScanPageTest, ScanFieldsFitTheFileAndThePage) {
  const std::string shade = "\xB1";
  // 34 characters: the field from column 46 takes 35.
  const std::string longValue = "14.0000000000000000000000000000001";
  std::vector<std::string> typeLong = {"L"};
  for (char c : longValue) typeLong.emplace_back(1, c);
  typeLong.push_back(kEnter);
  std::vector<std::string> longThenShort = typeLong;
  longThenShort.push_back("L");
  for (std::size_t i = 0; i < longValue.size(); ++i) longThenShort.push_back(kDel);
  longThenShort.insert(longThenShort.end(), {"7", kEnter});

  struct Case {
    const char* name;
    ScanSettings file;               // the values before the page opens
    std::vector<std::string> keys;   // keys on the page before Esc
    std::string ScanSettings::*field;
    std::string stored;
    int row;
    int col;
    std::string shown;  // the row from col to 77
  };
  const Case cases[] = {
      {"a comma is dropped", {}, {"L", "1", ",", "4", ",", kEnter}, &ScanSettings::lower, "14", 15, 46,
       "14       (MHz)" + std::string(18, ' ')},
      {"control characters are dropped", {}, {"P", "2", "\x01", "\x1a", kEnter}, &ScanSettings::pause, "2", 18, 46,
       " 2       (sec)" + std::string(18, ' ')},
      {"a long value typed is cut before the border", {}, typeLong, &ScanSettings::lower, longValue, 15, 46,
       longValue.substr(0, 32)},
      {"a short value after a long one", {}, longThenShort, &ScanSettings::lower, "7", 15, 46,
       "7        (MHz)" + std::string(18, ' ')},
      {"a long value of the file is cut before the border", {longValue, "30.0", "1", "0.5"}, {},
       &ScanSettings::lower, longValue, 15, 46, longValue.substr(0, 32)},
      {"a long increment of the file", {".030", "30.0", longValue, "0.5"}, {}, &ScanSettings::increment,
       longValue, 17, 50, longValue.substr(0, 28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key-help panel's border beyond the page, at column 80.
    for (int row = 13; row <= 24; ++row) {
      session().screen.PutTextAttr(" \xB3", 0, row, 79, session().rig.colors.frame);
    }
    session().rig.scan = c.file;
    for (const std::string& key : c.keys) rig.keyboard.Press(key);
    rig.keyboard.Press(kEsc);
    ScanPage(session(), session().rig.scan);
    EXPECT_EQ(session().rig.scan.*c.field, c.stored);
    EXPECT_EQ(rig.Text(c.row, c.col, 78 - c.col), c.shown);
    for (int row = 14; row <= 23; ++row) {
      EXPECT_EQ(rig.Text(row, 78, 3), shade + " \xB3") << "row " << row;
      EXPECT_EQ(rig.Attribute(row, 78), 23) << "row " << row;
      EXPECT_EQ(rig.Attribute(row, 79), session().rig.colors.frame) << "row " << row;
    }
  }
}

TEST_F(ScanPageTest, KeyPOpensThePageAndTheExitSavesWhatWasSet) {
  session().rig.port = "1";
  rig.keyboard.Press("p");
  for (const char* key : {"L", "1", "4", ".", "0", "\r", "U", "1", "4", ".", "1", "\r"}) {
    rig.keyboard.Press(key);
  }
  rig.keyboard.Press(kEsc);
  rig.keyboard.Press(kEsc);
  rig.keyboard.Press("y");
  int status = -1;
  try {
    RunMainLoop(session());
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rig.directory.Read("VELMARO.CNF"), "14.0,14.1,1,0.5,1\r\n");
}

}  // namespace
}  // namespace velmaro
