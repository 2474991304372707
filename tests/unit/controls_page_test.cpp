#include "controls/controls_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/main_screen.h"
#include "platform/terminal/key_codes.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::ScriptEnded;
using test::TestRig;

const std::string kEsc = "\x1b", kDown = keys::Extended(keys::kDown), kUp = keys::Extended(keys::kUp);
const std::string kRight = keys::Extended(keys::kRight), kLeft = keys::Extended(keys::kLeft);

// A radio with the controls Hamlib lists for an IC-7300, kept as the radio
// keeps them: levels in steps of 1/255, the key speed held to 6-48 WPM, the
// preamp to 0-2. Reads it is told to refuse go unanswered.
class ControlsRadio : public Radio {
 public:
  ControlsRadio() {
    caps_.name = "IC-7300";
    caps_.receive = {{30000, 74800000}};
    caps_.has.passband = true;
    caps_.has.powerStatus = true;
    for (const char* name : {"RFPOWER", "AF", "RF", "SQL", "AGC", "PREAMP", "ATT", "NB", "NR", "COMP", "VOXGAIN"}) {
      caps_.levels.push_back({.name = name, .read = true, .set = true, .low = 0, .high = 0, .step = 0});
    }
    caps_.levels.push_back({.name = "KEYSPD", .read = true, .set = true, .low = 6, .high = 48, .step = 1});
    caps_.levels.push_back({.name = "STRENGTH", .read = true, .set = false, .low = 0, .high = 0, .step = 0});
    for (const char* name : {"NB", "NR", "COMP", "VOX", "TUNER", "LOCK"}) {
      caps_.functions.push_back({.name = name, .read = true, .set = true});
    }
    caps_.dumpCaps = "Preamp: 1dB 2dB\nAttenuator: 20dB\nAGC levels:\n";
    levels = {{"RFPOWER", 1.0}, {"AF", 128 / 255.0}, {"RF", 1.0},      {"SQL", 0},  {"AGC", 5},
              {"PREAMP", 0},    {"ATT", 0},          {"NB", 0.5},      {"NR", 0.5}, {"COMP", 0.5},
              {"VOXGAIN", 0.5}, {"KEYSPD", 20},      {"STRENGTH", -54}};
    functions = {{"NB", false}, {"NR", false}, {"COMP", false}, {"VOX", false}, {"TUNER", false}};
  }

  void Connect() override {}
  bool Connected() const override { return true; }
  const RadioCaps& Caps() const override { return caps_; }
  RadioStatus ReadStatus(const StatusRequest&) override {
    RadioStatus status;
    status.frequency = status.vfoA = 14074000;
    status.vfoB = 7074000;
    status.mode = ModeId::kUsb;
    return status;
  }
  std::optional<Hertz> ReadFrequency(Vfo) override { return 14074000; }
  void SetFrequency(Vfo, Hertz) override {}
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

  std::optional<double> ReadLevel(std::string_view name) override {
    if (refused.count(std::string(name)) != 0) return std::nullopt;
    const auto found = levels.find(std::string(name));
    return found == levels.end() ? std::nullopt : std::optional<double>(found->second);
  }
  bool SetLevel(std::string_view name, double value) override {
    const std::string key(name);
    sets.push_back(key + " " + std::to_string(value));
    if (key == "KEYSPD") {
      levels[key] = std::clamp(std::round(value), 6.0, 48.0);
    } else if (key == "PREAMP") {
      if (value > 2) return false;
      levels[key] = value;
    } else if (key == "AGC" || key == "ATT") {
      levels[key] = value;
    } else {
      levels[key] = std::round(value * 255) / 255;
    }
    return true;
  }
  std::optional<bool> ReadFunction(std::string_view name) override {
    if (refused.count(std::string(name)) != 0) return std::nullopt;
    const auto found = functions.find(std::string(name));
    return found == functions.end() ? std::nullopt : std::optional<bool>(found->second);
  }
  bool SetFunction(std::string_view name, bool on) override {
    sets.push_back(std::string(name) + (on ? " on" : " off"));
    functions[std::string(name)] = on;
    return true;
  }
  std::optional<Hertz> ReadPassband() override { return passband; }
  bool SetPassband(Hertz hertz) override {
    sets.push_back("passband " + std::to_string(hertz));
    // The radio's widths go by 100 Hz above 500 Hz.
    passband = hertz > 500 ? hertz / 100 * 100 : hertz;
    return true;
  }
  std::optional<int> ReadPower() override { return power; }
  bool SetPower(int status) override {
    sets.push_back("power " + std::to_string(status));
    power = status;
    return true;
  }

  RadioCaps caps_;
  std::map<std::string, double> levels;
  std::map<std::string, bool> functions;
  std::set<std::string> refused;
  std::optional<Hertz> passband = 2400;
  std::optional<int> power = 1;
  std::vector<std::string> sets;
};

class ControlsPageTest : public ::testing::Test {
 protected:
  ControlsPageTest() {
    auto owned = std::make_unique<ControlsRadio>();
    radio = owned.get();
    session.radio = std::move(owned);
    session.rig.port = "1";
    session.rig.otherPort = "2";
  }
  // The page with these keys; Esc ends it.
  void RunPage(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) rig.keyboard.Press(key);
    rig.keyboard.Press(kEsc);
    try {
      ControlsPage(session);
    } catch (const ScriptEnded&) {
      ADD_FAILURE() << "the page did not end";
    }
  }
  // The text of the page's control at index (column by column, 8 a column).
  std::string Shown(int index) const {
    const int row = 15 + index % 8;
    const int col = index < 8 ? 5 : 42;
    return rig.Text(row, col, 24);
  }

  TestRig rig;
  Session& session = *rig.session;
  ControlsRadio* radio = nullptr;
};

TEST_F(ControlsPageTest, ShowsWhatTheRadioReportsInThePagesOrder) {
  RunPage({});
  const std::vector<std::string> expected = {
      " RF power   100 %       ", " AF gain    50 %        ", " RF gain    100 %       ", " Squelch    0 %         ",
      " Filter     2400 Hz     ", " AGC        MEDIUM      ", " Preamp     OFF         ", " Attenuator OFF         ",
      " NB         OFF 50 %    ", " NR         OFF 50 %    ", " Compressor OFF 50 %    ", " VOX        OFF 50 %    ",
      " Key speed  20 WPM      ", " Tuner      OFF         ", " Power      ON          ",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Shown(static_cast<int>(i)), expected[i]) << i;
  // The meter (STRENGTH) and the lock are no controls of the page.
  EXPECT_EQ(rig.Text(22, 42, 24), std::string(24, ' '));
  EXPECT_TRUE(radio->sets.empty());
}

// Each control changed with the keys: the setting reaches the radio and the
// page shows what the radio reads back, not what was sent.
TEST_F(ControlsPageTest, EachControlChangesTheRadioAndShowsItsReadBack) {
  struct Case {
    int index;  // the control, from the top of the first column
    std::string key;
    std::string set;    // what the radio was asked
    std::string shown;  // the value the page shows after
  };
  const Case cases[] = {
      {0, kLeft, "RFPOWER 0.950000", "95 %"},
      {1, kRight, "AF 0.550000", "55 %"},
      {2, "-", "RF 0.950000", "95 %"},
      {3, "+", "SQL 0.050000", "5 %"},
      {4, kRight, "passband 2500", "2500 Hz"},
      {5, " ", "AGC 3.000000", "SLOW"},
      {6, kRight, "PREAMP 1.000000", "1 dB"},
      {7, " ", "ATT 20.000000", "20 dB"},
      {8, " ", "NB on", "ON  50 %"},
      {9, " ", "NR on", "ON  50 %"},
      {10, kRight, "COMP 0.550000", "OFF 55 %"},
      {11, " ", "VOX on", "ON  50 %"},
      {12, kRight, "KEYSPD 21.000000", "21 WPM"},
      {13, " ", "TUNER on", "ON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    radio->sets.clear();
    std::vector<std::string> keys(static_cast<std::size_t>(c.index), kDown);
    keys.push_back(c.key);
    RunPage(keys);
    EXPECT_EQ(radio->sets, std::vector<std::string>{c.set});
    EXPECT_EQ(Shown(c.index).substr(12, c.shown.size()), c.shown);
  }
  EXPECT_TRUE(radio->functions["NB"]);
  EXPECT_EQ(radio->levels["ATT"], 20);
}

// What the radio reads back is shown even where it differs from what was
// sent; a setting it refused gives the tone and its value stays as read.
TEST_F(ControlsPageTest, TheRadiosOwnValueStandsAndARefusalSoundsTheTone) {
  const auto downTo = [](int index, const std::vector<std::string>& then) {
    std::vector<std::string> keys(static_cast<std::size_t>(index), kDown);
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
  };
  radio->levels["KEYSPD"] = 48;
  RunPage(downTo(12, {kRight}));
  EXPECT_EQ(Shown(12).substr(12, 6), "48 WPM");  // held at the radio's top
  radio->passband = 550;
  RunPage(downTo(4, {kRight}));
  EXPECT_EQ(Shown(4).substr(12, 6), "600 Hz");
  radio->sets.clear();
  RunPage(downTo(4, {kLeft}));
  EXPECT_EQ(radio->sets, std::vector<std::string>{"passband 550"});  // 50 Hz steps below 1 kHz
  EXPECT_EQ(Shown(4).substr(12, 6), "500 Hz");                       // what the radio made of it
  RunPage(downTo(6, {kRight, kRight, kRight}));                      // preamp 1, 2, then off again
  EXPECT_EQ(Shown(6).substr(12, 4), "OFF ");
  EXPECT_TRUE(rig.tone.Pitches().empty());
  radio->caps_.dumpCaps = "Preamp: 1dB 2dB 3dB\n";  // a preamp the radio then refuses
  RunPage(downTo(6, {kLeft}));
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{750});
  EXPECT_EQ(Shown(6).substr(12, 4), "OFF ");
}

// A read the radio refuses leaves its control out; a radio that answers
// none shows the page with a note.
TEST_F(ControlsPageTest, ControlsTheRadioDoesNotAnswerAreLeftOut) {
  radio->refused = {"AF", "NB", "TUNER"};
  radio->passband.reset();
  RunPage({});
  EXPECT_EQ(Shown(0).substr(0, 12), " RF power   ");
  EXPECT_EQ(Shown(1).substr(0, 12), " RF gain    ");
  EXPECT_EQ(Shown(3).substr(0, 12), " AGC        ");
  EXPECT_EQ(Shown(6).substr(0, 12), " NR         ");
  EXPECT_EQ(Shown(9).substr(0, 12), " Key speed  ");
  EXPECT_EQ(Shown(10).substr(0, 12), " Power      ");
  EXPECT_EQ(Shown(11), std::string(24, ' '));
}

// Switching the radio off is asked first: only Y sends it.
TEST_F(ControlsPageTest, PowerOffIsAskedFirst) {
  const std::vector<std::string> toPower(14, kDown);
  std::vector<std::string> keys = toPower;
  keys.insert(keys.end(), {" ", "n"});
  RunPage(keys);
  EXPECT_TRUE(radio->sets.empty());
  keys = toPower;
  keys.insert(keys.end(), {" ", "y"});
  RunPage(keys);
  EXPECT_EQ(radio->sets, std::vector<std::string>{"power 0"});
  EXPECT_EQ(Shown(14).substr(12, 3), "OFF");
}

// Key c opens the page where the radio has controls, and the key help names
// it; on a Kenwood of the nine, which has none, it is refused.
TEST_F(ControlsPageTest, KeyCOpensThePageOnlyWhereTheRadioHasControls) {
  PaintMainScreen(session);
  EXPECT_EQ(rig.Text(21, 44, 24), "<C>  Radio CONTROLS Page");
  rig.keyboard.Press("c");
  rig.keyboard.Press(kEsc);
  rig.keyboard.Press(kEsc);
  rig.keyboard.Press("n");
  try {
    RunMainLoop(session);
  } catch (const ScriptEnded&) {}
  EXPECT_TRUE(rig.tone.Pitches() == std::vector<int>{1500});  // only the exit question's tone

  TestRig kenwood;
  Session& other = *kenwood.session;
  std::string error;
  other.link.channel = kenwood.links.Open("sim:1", error);
  other.rig.modelIndex = 1;
  other.rig.port = "1";
  other.rig.otherPort = "2";
  PaintMainScreen(other);
  EXPECT_EQ(kenwood.Text(21, 44, 24), std::string(24, ' '));
  kenwood.keyboard.Press("c");
  try {
    RunMainLoop(other);
  } catch (const ScriptEnded&) {}
  EXPECT_EQ(kenwood.tone.Pitches(), std::vector<int>{750});
}

}  // namespace
}  // namespace velmaro
