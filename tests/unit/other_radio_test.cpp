// The program on a radio of another make, through the radio seam alone: a
// fake Radio with its own capability record drives the main screen, the
// keys, the mode list and the memory page. What the radio lacks is left
// blank and its key refused with the tone; its own modes are offered under
// its names, paging when more than fit; memory files keep a mode no Kenwood
// digit stands for as a letter.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/link_notice.h"
#include "core/main_loop.h"
#include "core/main_screen.h"
#include "core/status_poll.h"
#include "memory/memory_page.h"
#include "page/mode_change.h"
#include "platform/terminal/key_codes.h"
#include "radio/kenwood_radio.h"
#include "scan/scan_page.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::ScriptEnded;
using test::TestRig;
using Calls = std::vector<std::string>;

const std::string kEnter = "\r", kEsc = "\x1b";
const std::string kDown = keys::Extended(keys::kDown), kUp = keys::Extended(keys::kUp);

std::string VfoName(Vfo vfo) { return vfo == Vfo::kA ? "A" : vfo == Vfo::kB ? "B" : "MEM"; }
std::string Number(long long value) { return std::to_string(value); }

// A radio of another make: eleven modes, split, no RIT, XIT or lock, no
// report of the VFO in use. It records what the program asks of it.
class OtherRadio : public Radio {
 public:
  OtherRadio() {
    caps_.name = "IC-7300";
    caps_.receive = {{30000, 74800000}};
    caps_.transmit = caps_.receive;
    const char* names[] = {"LSB", "USB", "CW", "CWR", "RTTY", "RTTYR", "AM", "FM", "WFM", "PKTLSB", "PKTUSB"};
    const ModeId ids[] = {ModeId::kLsb,    ModeId::kUsb,        ModeId::kCw,       ModeId::kCwReverse,
                          ModeId::kFsk,    ModeId::kFskReverse, ModeId::kAm,       ModeId::kFm,
                          ModeId::kWideFm, ModeId::kPacketLsb,  ModeId::kPacketUsb};
    for (int i = 0; i < 11; ++i) caps_.modes.push_back({ids[i], names[i]});
    caps_.modeList = caps_.modes;
    caps_.has = {.vfoRead = false,
                 .vfoSelect = true,
                 .memory = false,
                 .split = true,
                 .rit = false,
                 .xit = false,
                 .offsetStep = false,
                 .lock = false,
                 .ptt = true};
    status.frequency = status.vfoA = 14074000;
    status.vfoB = 7074000;
    status.mode = ModeId::kPacketUsb;
    status.split = false;
    status.transmitting = false;
  }

  void Connect() override { calls.push_back("Connect"); }
  bool Connected() const override { return true; }
  const RadioCaps& Caps() const override { return caps_; }
  RadioCaps& MutableCaps() { return caps_; }
  // The VFO in use is the one last selected, as a link tracks it for a radio
  // that cannot report it; none before the first selection.
  RadioStatus ReadStatus(const StatusRequest& request) override {
    if (!request.status) return {};
    RadioStatus read = status;
    read.vfo = selected;
    return read;
  }
  std::optional<Hertz> ReadFrequency(Vfo vfo) override { return vfo == Vfo::kB ? status.vfoB : status.vfoA; }
  void SetFrequency(Vfo vfo, Hertz hertz) override {
    (vfo == Vfo::kB ? status.vfoB : status.vfoA) = hertz;
    calls.push_back("F " + VfoName(vfo) + " " + Number(hertz));
  }
  void SelectVfo(Vfo vfo) override {
    selected = vfo;
    calls.push_back("V " + VfoName(vfo));
  }
  void SetMode(ModeId mode) override { calls.push_back("M " + Number(static_cast<int>(mode))); }
  void SetSplit(bool on) override { calls.push_back(on ? "S 1" : "S 0"); }
  void SetRit(bool on) override { calls.push_back(on ? "RIT 1" : "RIT 0"); }
  void SetXit(bool on) override { calls.push_back(on ? "XIT 1" : "XIT 0"); }
  void StepOffset(int steps) override { calls.push_back("STEP " + Number(steps)); }
  void ZeroOffset() override { calls.push_back("ZERO"); }
  void SetLock(bool on) override { calls.push_back(on ? "L 1" : "L 0"); }
  void SetTransmit(bool on) override { calls.push_back(on ? "T 1" : "T 0"); }
  void RecallMemory(const MemoryEntry& entry, const std::function<void()>&) override {
    recalled.push_back(entry);
    calls.push_back("RECALL");
  }
  void LetLineGoQuiet() override {}
  void ReceiveAtOnce() override { calls.push_back("T 0 at once"); }
  std::string_view EmergencyReceive() const override { return "T 0\n"; }

  RadioCaps& caps() { return caps_; }

  RadioStatus status;
  std::optional<Vfo> selected;
  Calls calls;
  std::vector<MemoryEntry> recalled;

 private:
  RadioCaps caps_;
};

class OtherRadioTest : public ::testing::Test {
 protected:
  OtherRadioTest() {
    auto owned = std::make_unique<OtherRadio>();
    radio = owned.get();
    session.radio = std::move(owned);
    session.rig.port = "1";
    session.rig.otherPort = "2";
  }
  Calls TakeCalls() {
    Calls calls = radio->calls;
    radio->calls.clear();
    return calls;
  }
  void RunKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) rig.keyboard.Press(key);
    try {
      RunMainLoop(session);
    } catch (const ScriptEnded&) {}
  }

  TestRig rig;
  Session& session = *rig.session;
  OtherRadio* radio = nullptr;
};

TEST_F(OtherRadioTest, TheMainScreenShowsTheRadioAndLeavesWhatItLacksBlank) {
  PaintMainScreen(session);
  EXPECT_EQ(rig.Text(2, 3, 16), "IC-7300 @ COM1: ");
  EXPECT_EQ(rig.Text(6, 62, 10), "14.074.00 ");
  EXPECT_EQ(rig.Text(7, 62, 10), " 7.074.00 ");
  EXPECT_EQ(rig.Text(13, 67, 8), " PKTUSB ");
  // No VFO report: the VFO name is blank, and so are RIT, XIT and LOCK.
  EXPECT_EQ(rig.Text(6, 3, 5), "     ");
  EXPECT_EQ(rig.Text(9, 54, 22), std::string(22, ' '));
  EXPECT_EQ(rig.Text(10, 54, 10), std::string(10, ' '));
  EXPECT_EQ(rig.Text(8, 3, 4), "    ");
  // The transmitter's help stands: the radio transmits.
  EXPECT_EQ(rig.Text(24, 4, 12), "<Space Bar> ");
}

// The key help has only the keys the radio has: no RIT, XIT, zero or lock
// here, and no other port (that is the Kenwood link's); a read the radio
// answers again brings its key back.
TEST_F(OtherRadioTest, TheKeyHelpShowsOnlyTheKeysTheRadioHas) {
  PaintMainScreen(session);
  struct Line {
    int row, column;
    std::string text;
    bool shown;
  };
  const Line lines[] = {
      {15, 44, "<R>  RIT On/Off", false},      {16, 44, "<X>  XIT On/Off", false},
      {17, 44, "<Z>  ZERO RIT/XIT", false},    {21, 4, "<L>  LOCK Frequency On/Off", false},
      {22, 44, "<I>  Select RADIO on I/O port COM2", false}, {18, 4, "<S>  Split VFO On/Off", true},
      {17, 4, "<V>  VFO A/B Switch", true},     {24, 4, "<Space Bar>  Transmit/Receive", true},
  };
  for (const Line& line : lines) {
    const int width = static_cast<int>(line.text.size());
    EXPECT_EQ(rig.Text(line.row, line.column, width), line.shown ? line.text : std::string(line.text.size(), ' '))
        << line.text;
  }
  radio->MutableCaps().has.rit = true;
  InstallLinkObserver(session);
  session.link.observer->CapsChanged();
  RunKeys({});
  EXPECT_EQ(rig.Text(15, 44, 15), "<R>  RIT On/Off");
  radio->MutableCaps().has.split = false;
  session.link.observer->CapsChanged();
  RunKeys({});
  EXPECT_EQ(rig.Text(18, 4, 21), std::string(21, ' '));
}

TEST_F(OtherRadioTest, KeysOfWhatTheRadioLacksAreRefusedWithTheTone) {
  PaintMainScreen(session);
  TakeCalls();
  const std::string right = keys::Extended(keys::kRight), left = keys::Extended(keys::kLeft);
  // Lock, XIT, RIT and the offset steps are refused; zero is ignored.
  RunKeys({"l", "x", "r", right, left, "z"});
  EXPECT_EQ(TakeCalls(), Calls{});
  EXPECT_EQ(rig.tone.Pitches(), (std::vector<int>{750, 750, 750, 750, 750}));
  EXPECT_EQ(rig.Text(8, 3, 4), "    ");

  // What it has goes to it; the VFO selected is in use from the next poll.
  RunKeys({"s", "v", " ", " "});
  StatusPoll(session);
  RunKeys({"=", "u"});
  EXPECT_EQ(TakeCalls(), (Calls{"S 1", "V A", "T 1", "T 0", "F B 14074000", "F A 15074000"}));
  EXPECT_EQ(rig.tone.Pitches().size(), 5u);
}

// An offset the radio reads and sets without a RIT or XIT switch (Hamlib's
// Kenwood drivers): the RIT field shows the offset it reports at all times,
// the offset keys go to it, r and x are refused with the tone.
TEST_F(OtherRadioTest, AnOffsetWithoutASwitchIsShownAndSetByItsKeys) {
  radio->caps().has.offsetStep = true;
  radio->status.ritOffset = 500;
  PaintMainScreen(session);
  EXPECT_EQ(rig.Text(9, 54, 22), "RIT: +0.50 KHz.  <\x1b\x1a> ");
  TakeCalls();
  const std::string right = keys::Extended(keys::kRight), left = keys::Extended(keys::kLeft);
  radio->status.ritOffset = 510;
  // (A step drops the keys waiting behind it: one key at a time.)
  for (const std::string& key : {right, left, std::string("z"), std::string("r"), std::string("x")}) RunKeys({key});
  EXPECT_EQ(TakeCalls(), (Calls{"STEP 1", "STEP -1", "ZERO"}));
  EXPECT_EQ(rig.tone.Pitches(), (std::vector<int>{750, 750}));
  // What the radio reports stands, not what was asked.
  StatusPoll(session);
  EXPECT_EQ(rig.Text(9, 54, 22), "RIT: +0.51 KHz.  <\x1b\x1a> ");
  EXPECT_EQ(rig.Text(10, 54, 10), std::string(10, ' '));
}

// Eleven modes, seven to a page: the list opens on the page of the mode in
// use, and Down past the last comes back to the first page.
TEST_F(OtherRadioTest, TheModeListOffersTheRadiosModesAndPages) {
  session.rig.status.mode = ModeId::kPacketUsb;
  const int inverse = session.rig.colors.inverse;
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> rows;  // rows 15 to 21 from column 36
    int highlighted;                // the row, 0 for none
    Calls calls;
  };
  const std::vector<std::string> secondPage = {" FM       ", " WFM      ", " PKTLSB   ", " PKTUSB   ",
                                               "          ", "          ", "          "};
  const std::vector<std::string> firstPage = {" LSB      ", " USB      ", " CW       ", " CWR      ",
                                              " RTTY     ", " RTTYR    ", " AM       "};
  const Case cases[] = {
      {"opens on the second page", {kEnter}, secondPage, 18, {"M 18"}},
      {"Down past the last: the first page", {kDown, kEnter}, firstPage, 15, {"M 1"}},
      {"Up from the first: the last", {kDown, kUp, kEnter}, secondPage, 18, {"M 18"}},
      {"Up from the second page's first: the first page's last", {kUp, kUp, kUp, kUp, kEnter}, firstPage, 21, {"M 5"}},
      {"Esc sends nothing", {kUp, kEsc}, secondPage, 17, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& key : c.keys) rig.keyboard.Press(key);
    ChangeMode(session);
    int highlighted = 0;
    for (int row = 15; row <= 21; ++row) {
      EXPECT_EQ(rig.Text(row, 36, 10), c.rows[static_cast<std::size_t>(row - 15)]) << row;
      if (rig.Attribute(row, 37) == inverse) highlighted = row;
    }
    EXPECT_EQ(highlighted, c.highlighted);
    EXPECT_EQ(TakeCalls(), c.calls);
  }
}

TEST_F(OtherRadioTest, AModeWithoutAKenwoodDigitIsSavedAsALetterAndRecalled) {
  session.rig.mainScreenActive = false;
  const double until = rig.clock.now + 120;
  rig.ticker.Arm([this, until] {
    if (rig.clock.now > until) throw ScriptEnded{};
  });
  session.rig.status.vfo = Vfo::kB;
  session.rig.status.frequency = 7074000;
  session.rig.status.vfoA = 14074000;
  session.rig.status.mode = ModeId::kPacketUsb;
  session.rig.status.split = true;
  double at = rig.clock.now + 1;
  for (const std::string& key :
       {keys::Function(1), std::string("f"), std::string("t"), std::string("8"), kEnter, keys::Function(2), kEsc}) {
    rig.keyboard.PressAt(at += 0.25, key);
  }
  MemoryPage(session);
  const std::string record = rig.directory.Read("VELMARO.MEM").substr(5 * 50, 50);
  EXPECT_EQ(record.substr(0, 13), "000070740001C");
  EXPECT_EQ(record.substr(13, 3), "ft8");
  EXPECT_EQ(record.substr(38, 12), "100014074000");
  EXPECT_EQ(rig.Text(8, 8, 22), "7.074.00    PKTUS  B  ");
  ASSERT_EQ(radio->recalled.size(), 1u);
  const MemoryEntry& entry = radio->recalled[0];
  EXPECT_EQ(entry.vfo, Vfo::kB);
  EXPECT_EQ(entry.frequency, 7074000);
  EXPECT_EQ(entry.otherFrequency, 14074000);
  EXPECT_EQ(entry.mode, ModeId::kPacketUsb);
  EXPECT_TRUE(entry.split);
  EXPECT_EQ(rig.Text(1, 23, 29), "IC-7300 LOCAL MEMORY CONTROL ");
}

// A scan on the other radio: its VFO read and set through the seam, from the
// lower limit up in steps, back to the lower one past the upper.
TEST_F(OtherRadioTest, AScanStepsTheRadiosVfo) {
  ScanSettings settings{"14.0", "14.002", "1", "0.25"};
  rig.keyboard.PressAt(rig.clock.now + 0.25 * 4 + 0.1, "x");
  RunScan(session, settings);
  EXPECT_EQ(TakeCalls(), (Calls{"F A 14000000", "F A 14001000", "F A 14002000", "F A 14000000", "F A 14001000"}));
  EXPECT_EQ(rig.Text(6, 62, 10), "14.001.00 ");
  EXPECT_EQ(session.rig.status.frequency, 14001000);
}

// A record with a lettered mode, recalled on a Kenwood: the mode is skipped,
// the rest is set.
TEST(OtherRadioMemory, ALetteredModeIsSkippedOnAKenwood) {
  TestRig rig;
  Session& session = *rig.session;
  std::string error;
  session.link.channel = rig.links.Open("sim:1", error);
  session.rig.modelIndex = 1;
  session.rig.modelName = "TS-940S";
  MemoryRecord record;
  record.SetFreqDigits("00014074000");
  record.SetVfoDigit("0");
  record.SetModeDigit("C");
  record.SetSplitDigit("0");
  record.SetOtherFreqDigits("00007074000");
  MemoryEntry entry;
  entry.vfo = Vfo::kA;
  entry.frequency = DigitsNumber(record.freqDigits());
  entry.mode = ModeOfField(record.modeDigit());
  SessionRadio(session).RecallMemory(entry, nullptr);
  EXPECT_EQ(rig.links.Line("sim:1")->CommandTexts(), (Calls{"SP0;", "FN0;", "FA00014074000;"}));
}

}  // namespace
}  // namespace velmaro
