// The scan page's band chart on a radio with an S-meter: each step's
// reading drawn in the column of its frequency, the strongest marked, the
// scan stopped on a signal above the stop level, key T to the strongest.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "scan/scan_page.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::ScriptEnded;
using test::TestRig;

const std::string kEsc(1, keys::kEsc);

// A radio with an S-meter and two signals on 20 m: S9+10 on 14.050 MHz and
// S7 on 14.020 MHz; elsewhere S1.
class ChartRadio : public Radio {
 public:
  // sMeter: read with the status; strength: as the STRENGTH level.
  ChartRadio(bool sMeter, bool strength) {
    caps_.name = "IC-7300";
    caps_.receive = {{30000, 74800000}};
    caps_.meters.sMeter = sMeter;
    if (strength)
      caps_.levels.push_back({.name = "STRENGTH", .read = true, .set = false, .low = 0, .high = 0, .step = 0});
  }
  int Reading() const { return frequency == 14'050'000 ? 10 : frequency == 14'020'000 ? -12 : -48; }
  void Connect() override {}
  bool Connected() const override { return true; }
  const RadioCaps& Caps() const override { return caps_; }
  RadioStatus ReadStatus(const StatusRequest& request) override {
    RadioStatus status;
    if (request.status) {
      status.frequency = status.vfoA = frequency;
      status.mode = ModeId::kUsb;
    }
    if (request.meters && caps_.meters.sMeter) {
      ++meterReads;
      status.sMeter = Reading();
    }
    return status;
  }
  std::optional<Hertz> ReadFrequency(Vfo) override { return frequency; }
  std::optional<double> ReadLevel(std::string_view name) override {
    if (name != "STRENGTH" || caps_.FindLevel(name) == nullptr) return std::nullopt;
    ++meterReads;
    return Reading();
  }
  void SetFrequency(Vfo, Hertz hertz) override {
    frequency = hertz;
    tuned.push_back(hertz);
  }
  void SelectVfo(Vfo) override {}
  void SetMode(ModeId) override {}
  void SetSplit(bool) override {}
  void SetRit(bool) override {}
  void SetXit(bool) override {}
  void StepOffset(int) override {}
  void ZeroOffset() override {}
  void SetLock(bool) override {}
  void SetTransmit(bool) override {}
  void RecallMemory(const MemoryEntry&, const std::function<void()>&) override {}
  void LetLineGoQuiet() override {}
  void ReceiveAtOnce() override {}
  std::string_view EmergencyReceive() const override { return ""; }

  Hertz frequency = 14'000'000;
  std::vector<Hertz> tuned;
  int meterReads = 0;

 private:
  RadioCaps caps_;
};

class ScanChartTest : public ::testing::Test {
 protected:
  void Start(bool sMeter, bool strength = false) {
    auto owned = std::make_unique<ChartRadio>(sMeter, strength);
    radio = owned.get();
    session().radio = std::move(owned);
    session().rig.status.vfo = Vfo::kA;
    session().rig.edit.wide = true;
    session().rig.scan = {"14.0", "14.1", "10", "0.25"};
    session().chart = ScanChart{};
  }
  Session& session() { return *rig.session; }
  // The page: a scan of the given number of steps, stopped by a key in the
  // last step's pause, then these keys.
  void Sweep(int steps, const std::vector<std::string>& then) {
    const double start = rig.clock.now;
    rig.keyboard.Press(" ");
    rig.keyboard.PressAt(start + 0.25 * (steps - 1) + 0.1, "x");
    for (const std::string& key : then) rig.keyboard.PressAt(start + 0.25 * steps + 1, key);
    rig.keyboard.PressAt(start + 0.25 * steps + 2, kEsc);
    ScanPage(session(), session().rig.scan);
  }
  // The chart's column of a frequency from 14.000 to 14.100 MHz, top row first.
  std::string Column(Hertz hertz) {
    const int col = 4 + static_cast<int>((hertz - 14'000'000) * 73 / 100'000);
    std::string cells;
    for (int row = 20; row <= 23; ++row) cells += rig.Text(row, col, 1);
    return cells;
  }

  // What a sweep of 14.000 to 14.100 MHz leaves.
  void Check();

  TestRig rig;
  ChartRadio* radio = nullptr;
};

const std::string kFull = "\xDB", kHalf = "\xDC", kFloor = "_";

TEST_F(ScanChartTest, ASweepDrawsEachReadingAtItsFrequencyAndMarksTheStrongest) {
  Start(true);
  Sweep(11, {});
  Check();
  // A radio that reports its S-meter as the STRENGTH level alone: the same chart.
  Start(false, true);
  Sweep(11, {});
  Check();
  EXPECT_EQ(radio->meterReads, 10);
}

void ScanChartTest::Check() {
  EXPECT_EQ(Column(14'050'000), " " + kFull + kFull + kFull);  // S9+10: six levels
  EXPECT_EQ(Column(14'020'000), "  " + kFull + kFull);         // S7: four
  EXPECT_EQ(Column(14'030'000), "   " + kHalf);                // S1: the lowest
  EXPECT_EQ(Column(14'005'000), "    ");                       // no step there
  const int strongest = 4 + 36;
  EXPECT_EQ(rig.Attribute(23, strongest), session().rig.colors.alert);
  EXPECT_EQ(rig.Attribute(23, 4 + 43), session().rig.colors.frame);  // 14.060, S1: not among the strongest three
  EXPECT_NE(rig.Text(24, 3, 76).find(" Strongest: 14.050.00  S9+10 "), std::string::npos) << rig.Text(24, 3, 76);
  // The page's own lines on a radio with an S-meter.
  EXPECT_EQ(rig.Text(14, 24, 40), "<S>  SCAN Stop above: OFF      (S-meter)");
  EXPECT_EQ(rig.Text(19, 6, 28), "<Space Bar>  Start/Stop SCAN");
}

TEST_F(ScanChartTest, AStopLevelStopsTheScanOnASignalAboveIt) {
  struct Case {
    std::string typed;
    std::string shown;
    Hertz stoppedOn;
  };
  const Case cases[] = {{"s9", "S9", 14'050'000}, {"7", "S7", 14'020'000}, {"S9+20", "S9+20", 14'000'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Start(true);
    rig.keyboard.Press("s");
    rig.keyboard.Type(c.typed);
    rig.keyboard.Press("\r");
    Sweep(11, {});
    EXPECT_EQ(rig.Text(14, 46, 6).substr(0, c.shown.size()), c.shown);
    // Stopped where the signal is: the radio stays there, no step after it.
    EXPECT_EQ(radio->frequency, c.stoppedOn);
  }
}

TEST_F(ScanChartTest, KeyTTunesToTheStrongest) {
  Start(true);
  Sweep(8, {"t"});
  EXPECT_EQ(radio->tuned.back(), 14'050'000);
  EXPECT_EQ(rig.Text(6, 62, 9), "14.050.00");
}

// Without an S-meter: no reading, no chart, key T refused like any other.
TEST_F(ScanChartTest, ARadioWithoutAnSMeterHasNoChart) {
  Start(false);
  Sweep(6, {"t"});
  EXPECT_EQ(radio->meterReads, 0);
  EXPECT_EQ(rig.Text(20, 24, 28), "<Space Bar>  Start/Stop SCAN");
  EXPECT_EQ(rig.Text(14, 24, 30), std::string(30, ' '));
}

}  // namespace
}  // namespace velmaro
