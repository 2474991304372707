#include "core/band_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/main_screen.h"
#include "platform/terminal/key_codes.h"
#include "state/band_stack.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::ScriptEnded;
using test::SimLine;
using test::TestRig;

constexpr int kRefusalTone = 750;

std::string F(int n) { return keys::Extended(static_cast<char>(58 + n)); }

// The main loop on a simulated Kenwood of the model, in a directory of the test.
class BandKeysTest : public ::testing::Test {
 protected:
  // bandFile: the band stack's file the run finds.
  void Start(int model, const std::string& bandFile = "") {
    SessionOptions options = TestRig::DefaultOptions();
    options.com1Device = "sim:" + std::to_string(model);
    device = options.com1Device;
    // The run before goes first: its directory puts the current one back.
    rig.reset();
    rig = std::make_unique<TestRig>(options);
    if (!bandFile.empty()) rig->directory.Write(kBandStackFileName, bandFile);
    session = rig->session.get();
    std::string error;
    session->link.channel = rig->links.Open(device, error);
    session->rig.modelIndex = static_cast<std::int16_t>(model);
    session->rig.port = "1";
    session->rig.otherPort = "2";
    LoadBandStack(*session);
    PaintMainScreen(*session);
    line().commands.clear();
  }
  SimLine& line() { return *rig->links.Line(device); }
  sim::RadioState& radio() { return line().radio->state(); }
  // Each key, then the loop until it is used up (a band key drops the keys
  // that wait behind it).
  void Press(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      rig->keyboard.Press(key);
      try {
        RunMainLoop(*session);
      } catch (const ScriptEnded&) {}
    }
  }
  bool SentCommand(const std::string& text) const {
    for (const auto& command : rig->links.Line(device)->commands) {
      if (command.text == text) return true;
    }
    return false;
  }

  std::string device;
  std::unique_ptr<TestRig> rig;
  Session* session = nullptr;
};

// A band used for the first time: its calling frequency and mode, on the VFO in use.
TEST_F(BandKeysTest, AFirstVisitGoesToTheCallingFrequency) {
  Start(9);
  struct Case {
    std::string key;
    std::int64_t hertz;
    int mode;  // the Kenwood mode digit
  };
  const Case cases[] = {{"3", 7'090'000, 1}, {"4", 10'116'000, 3}, {"8", 24'950'000, 2}, {".", 5'357'000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Press({c.key});
    EXPECT_EQ(radio().vfoA, c.hertz);
    EXPECT_EQ(radio().mode, c.mode);
  }
}

// Each band comes back where it was left, whatever tuned it there (the
// radio's own knob included), and the stack outlives the run.
TEST_F(BandKeysTest, EachBandRecallsWhereItWasLastUsed) {
  Start(9);
  Press({"5"});  // 20 m
  line().radio->FrontPanel("FA00014074000;MD3;");
  Press({"3"});  // 40 m: left 20 m at 14.074 CW
  EXPECT_EQ(radio().vfoA, 7'090'000);
  line().radio->FrontPanel("FA00007030000;");
  Press({"5"});
  EXPECT_EQ(radio().vfoA, 14'074'000);
  EXPECT_EQ(radio().mode, 3);
  Press({"3"});
  EXPECT_EQ(radio().vfoA, 7'030'000);
  EXPECT_EQ(radio().mode, 1);  // LSB, as 40 m was left

  // The next run reads the stack back from the file.
  const std::string file = rig->directory.Read(kBandStackFileName);
  EXPECT_NE(file.find("20m,14074000,3\r\n"), std::string::npos) << file;
  rig.reset();
  Start(9, file);  // the radio starts on 20 m: 14.195 USB, now 20 m's last use
  Press({"3"});
  EXPECT_EQ(radio().vfoA, 7'030'000);
  EXPECT_EQ(radio().mode, 1);
}

// Keys that piled up behind a band key (a paste, a held key) are dropped.
TEST_F(BandKeysTest, KeysWaitingBehindABandKeyAreDropped) {
  Start(9);
  for (const char* key : {"3", "5", "7"}) rig->keyboard.Press(key);
  try {
    RunMainLoop(*session);
  } catch (const ScriptEnded&) {}
  EXPECT_EQ(radio().vfoA, 7'090'000);
  EXPECT_FALSE(SentCommand("FA00014285000"));
}

// A band outside the radio's ranges is refused with the tone and nothing sent.
TEST_F(BandKeysTest, ABandTheRadioLacksIsRefused) {
  Start(9);  // TS-850S: HF only
  Press({F(2), F(5)});
  EXPECT_EQ(rig->tone.Pitches(), (std::vector<int>{kRefusalTone, kRefusalTone}));
  EXPECT_FALSE(SentCommand("FA00144300000"));
  Start(7);  // TS-790A: 2 m and 70 cm
  Press({F(2), F(5), "5"});
  EXPECT_EQ(radio().vfoA, 432'200'000);
  EXPECT_EQ(rig->tone.Pitches(), (std::vector<int>{kRefusalTone}));
}

TEST(BandStack, TheFileTextReadsBackAndBadLinesCostOnlyTheirBand) {
  BandStack stack;
  NoteBandUse(stack, 14'074'000, ModeId::kCw);
  NoteBandUse(stack, 432'100'000, ModeId::kFm);
  NoteBandUse(stack, 144'300'000, ModeId::kPacketUsb);
  EXPECT_FALSE(NoteBandUse(stack, 15'000'000, ModeId::kAm));  // no band
  EXPECT_EQ(ParseBandStack(BandStackText(stack)).entries, stack.entries);
  const std::string text =
      "20m,14074000,3\r\n"
      "40m,14074000,3\r\n"  // a frequency outside its band
      "80m,3700000,?\r\n"   // no mode of the program's
      "15m,21x,2\r\n"       // not a number
      "junk\n"
      "6m,50313000,\n";  // no mode reported
  const BandStack read = ParseBandStack(text);
  EXPECT_EQ(read.entries[*BandOf(14'074'000)], (BandEntry{14'074'000, ModeId::kCw}));
  EXPECT_EQ(read.entries[*BandOf(50'313'000)], (BandEntry{50'313'000, std::nullopt}));
  EXPECT_FALSE(read.entries[*BandOf(7'000'000)]);
  EXPECT_FALSE(read.entries[*BandOf(3'700'000)]);
  EXPECT_FALSE(read.entries[*BandOf(21'000'000)]);
}

}  // namespace
}  // namespace velmaro
