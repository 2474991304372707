// The meter row of the main screen: its text from the meters read, and on
// the simulated radio with the timer event running: the S-meter follows the
// radio within its period, a key still reaches the wire within one exchange,
// a radio without meters keeps today's screen.

#include "core/meter_row.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/main_screen.h"
#include "core/status_poll.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::ScriptEnded;
using test::TestRig;

const std::string kFull(1, static_cast<char>(219));
const std::string kEmpty(1, static_cast<char>(176));

std::string Repeat(const std::string& cell, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += cell;
  return text;
}

// The S-meter's figure and bar: a cell an S-unit (6 dB) to S9, a cell 10 dB
// above, to S9+60.
TEST(MeterRowText, TheSMeterAsFigureAndBar) {
  struct Case {
    int decibels;
    std::string figure;
    int cells;
  };
  const std::vector<Case> cases = {
      {-60, "S0", 0},   {-54, "S0", 0},     {-49, "S0", 0},     {-48, "S1", 1},     {-25, "S4", 4},
      {-6, "S8", 8},    {-1, "S8", 8},      {0, "S9", 9},       {9, "S9+9", 9},     {10, "S9+10", 10},
      {35, "S9+35", 12}, {60, "S9+60", 15}, {66, "S9+60", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decibels);
    EXPECT_EQ(SMeterFigure(c.decibels), c.figure);
    EXPECT_EQ(SMeterCells(c.decibels), c.cells);
    RadioStatus status;
    status.sMeter = c.decibels;
    std::string figure = c.figure;
    figure.resize(6, ' ');
    EXPECT_EQ(MeterRowText(status, false),
              figure + Repeat(kFull, c.cells) + Repeat(kEmpty, kSMeterBarCells - c.cells) + "     ");
  }
  EXPECT_EQ(MeterRowText(RadioStatus{}, false), std::string(kMeterRowWidth, ' '));
}

// While transmitting: the power (watts where known, else the share of full
// power), SWR and ALC in their places; what the radio did not report blank,
// and the S-meter not shown.
TEST(MeterRowText, TheTransmitMetersInTheirPlaces) {
  struct Case {
    std::optional<double> power, watts, swr, alc;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.5, 50, 1.5, 0.5, "Po  50W  SWR 1.5  ALC  50%"},
      {1.0, {}, 1.0, 0.0, "Po 100%  SWR 1.0  ALC   0%"},
      {{}, 5.04, {}, {}, "Po 5.0W                   "},
      {{}, 100, 150, 1.2, "Po 100W  SWR >10  ALC 100%"},
      {{}, {}, 0.5, {}, "         SWR 1.0           "},
      {{}, {}, {}, 0.3, "                  ALC  30%"},
      {{}, {}, {}, {}, std::string(kMeterRowWidth, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RadioStatus status;
    status.sMeter = 20;
    status.power = c.power;
    status.powerWatts = c.watts;
    status.swr = c.swr;
    status.alc = c.alc;
    std::string expected = c.text;
    expected.resize(kMeterRowWidth, ' ');
    EXPECT_EQ(MeterRowText(status, true), expected);
  }
}

// The main screen on the simulated radio with the timer event running.
class MeterScreenTest : public ::testing::Test {
 protected:
  void Start(int model) {
    SessionOptions options = TestRig::DefaultOptions();
    options.com1Device = "sim:" + std::to_string(model);
    rig = std::make_unique<TestRig>(options);
    session = rig->session.get();
    device = options.com1Device;
    std::string error;
    session->link.channel = rig->links.Open(device, error);
    session->rig.modelIndex = static_cast<std::int16_t>(model);
    session->rig.modelName = "RADIO";
    session->rig.port = "1";
    session->rig.otherPort = "2";
    // The S-meter the radio reports: the reading of the time asked.
    line().answerOverride = [this](const std::string& command) -> std::optional<std::string> {
      if (command != "SM") return std::nullopt;
      if (muteSMeter) return std::string();
      return rig->clock.now >= changeAt ? "SM0030;" : "SM0000;";
    };
    PaintMainScreen(*session);
    rig->ticker.Arm([this] { StatusPoll(*session); });
    line().commands.clear();
  }
  test::SimLine& line() { return *rig->links.Line(device); }
  std::string MeterText() const { return rig->Text(kMeterRow.row, kMeterRow.col, kMeterRowWidth); }
  void RunUntil(double until) {
    rig->waiter.giveUpAt = until;
    try {
      RunMainLoop(*session);
    } catch (const ScriptEnded&) {
    }
  }

  std::unique_ptr<TestRig> rig;
  Session* session = nullptr;
  std::string device;
  double changeAt = kNever;
  bool muteSMeter = false;
};

// A change of the reading is on the screen within the meter's period (half a
// second at 4800 bit/s) plus the exchange that reads it, wherever in the
// second of the status poll it falls; the status poll alone would take up
// to a second.
TEST_F(MeterScreenTest, TheSMeterFollowsTheRadioWithinItsPeriod) {
  for (int tenth = 0; tenth < 10; ++tenth) {
    SCOPED_TRACE(tenth);
    changeAt = kNever;
    Start(9);
    const double start = rig->clock.now;
    RunUntil(start + 2);
    EXPECT_EQ(MeterText().substr(0, 6), "S0    ");
    changeAt = start + 2 + tenth * 0.1;
    RunUntil(changeAt + session->radio->Caps().meterPeriod + 0.05);
    EXPECT_EQ(MeterText(), "S9+60 " + Repeat(kFull, kSMeterBarCells) + "     ");
  }
}

// The meter reads do not cost the keys their latency: a key goes out within
// one exchange (the longest, the status reply, takes 41 bytes of line time).
TEST_F(MeterScreenTest, AKeyReachesTheWireWithinOneExchange) {
  Start(9);
  const double start = rig->clock.now;
  RunUntil(start + 2);
  const double exchange = 41 * 11.0 / 4800 + 0.02;
  // Keys pressed at 21 places of the second of the status poll.
  for (int step = 0; step <= 20; ++step) {
    SCOPED_TRACE(step);
    const double pressed = start + 2 + step * 1.05 + 0.007;
    rig->keyboard.PressAt(pressed, "s");
    RunUntil(pressed + 0.3);
    double sent = kNever;
    for (const auto& command : line().commands) {
      if (command.when >= pressed && command.text.starts_with("SP")) sent = std::min(sent, command.when);
    }
    EXPECT_LE(sent - pressed, exchange);
    line().commands.clear();
  }
}

// A radio without an S-meter (the TS-940S) has no SM on its wire and the
// screen of today; one that leaves SM unanswered keeps the row blank, as
// today, and its link up.
TEST_F(MeterScreenTest, NoMeterOrAnUnansweredOneKeepsTodaysScreen) {
  for (bool unanswered : {false, true}) {
    SCOPED_TRACE(unanswered);
    muteSMeter = unanswered;
    Start(unanswered ? 9 : 1);
    const std::string before = rig->ScreenText();
    const double start = rig->clock.now;
    RunUntil(start + 30);
    EXPECT_EQ(MeterText(), std::string(kMeterRowWidth, ' '));
    int meterReads = 0;
    for (const auto& command : line().commands) meterReads += command.text == "SM;";
    // Three misses, then one try every ten seconds.
    EXPECT_LE(meterReads, unanswered ? 6 : 0);
    EXPECT_FALSE(session->link.waitNoticeShown);
    EXPECT_TRUE(session->radio->Connected());
    EXPECT_NE(rig->ScreenText().find("VFO A:  14.195.00"), std::string::npos);
    if (!unanswered) {
      // The clock moves; all else stands as it was.
      const auto withoutClock = [](std::string text) {
        return text.replace(text.find(':', text.find(':') + 1) - 2, 8, "hh:mm:ss");
      };
      EXPECT_EQ(withoutClock(rig->ScreenText()), withoutClock(before));
    }
  }
}

}  // namespace
}  // namespace velmaro
