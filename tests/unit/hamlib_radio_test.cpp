#include "radio/hamlib_radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "support/fake_rigctld.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::FakeRigctld;
using test::FakeRigctldLink;
using test::TestRig;

// What the link told the core, and the answers a test gives to "try again?".
class RecordingObserver : public LinkObserver {
 public:
  bool Waiting(std::string_view) override {
    ++waiting;
    return dropOnWait;
  }
  void Answering(bool) override { ++answering; }
  bool AskToTryAgain(std::string_view note, bool) override {
    notes.emplace_back(note);
    if (onAsk) onAsk();
    return tryAgain;
  }
  void Reconnecting() override { ++reconnecting; }
  void Reconnected() override { ++reconnected; }

  int waiting = 0, answering = 0, reconnecting = 0, reconnected = 0;
  bool dropOnWait = false, tryAgain = true;
  std::vector<std::string> notes;
  std::function<void()> onAsk;
};

StatusRequest Request(bool bothVfos, bool lock, std::function<bool()> stop = {}) {
  StatusRequest request;
  request.bothVfos = bothVfos;
  request.lock = lock;
  request.stop = std::move(stop);
  return request;
}

SessionOptions ServerOptions() {
  SessionOptions options = TestRig::DefaultOptions();
  options.hamlib.server = "fake:4532";
  return options;
}

class HamlibRadioTest : public ::testing::Test {
 protected:
  HamlibRadioTest() {
    rig.links.custom = [this](const std::string& device) -> std::unique_ptr<SerialLink> {
      if (device != "tcp:fake:4532" || refuse) return nullptr;
      ++opens;
      server.closed = false;
      return std::make_unique<FakeRigctldLink>(rig.clock, server);
    };
    auto recording = std::make_unique<RecordingObserver>();
    observer = recording.get();
    session.link.observer = std::move(recording);
    rig.waiter.giveUpAt = 10000;
  }

  HamlibRadio& Connected() {
    radio = MakeHamlibRadio(session);
    radio->Connect();
    server.received.clear();
    server.writes = 0;
    return *radio;
  }

  // The requests of the last exchanges, without the "+".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& line : server.received) lines.push_back(line.substr(line.starts_with("+") ? 1 : 0));
    return lines;
  }

  TestRig rig{ServerOptions()};
  Session& session = *rig.session;
  FakeRigctld server;
  RecordingObserver* observer = nullptr;
  std::unique_ptr<HamlibRadio> radio;
  bool refuse = false;
  int opens = 0;
};

TEST_F(HamlibRadioTest, ConnectReadsTheCapabilitiesAndTheVfoAwareForm) {
  HamlibRadio& link = Connected();
  const RadioCaps& caps = link.Caps();
  EXPECT_TRUE(link.Connected());
  EXPECT_TRUE(link.VfoMode());
  EXPECT_EQ(caps.name, "Dummy");
  EXPECT_FALSE(caps.receiverOnly);
  std::vector<std::string> modes;
  for (const ModeInfo& mode : caps.modeList) modes.push_back(mode.name);
  // In the program's order of modes, Hamlib's names.
  EXPECT_EQ(modes, (std::vector<std::string>{"LSB", "USB", "CW", "FM", "AM", "RTTY", "CWR", "RTTYR", "WFM"}));
  EXPECT_TRUE(caps.has.vfoRead && caps.has.vfoSelect && caps.has.split && caps.has.rit && caps.has.xit);
  EXPECT_TRUE(caps.has.lock && caps.has.ptt && caps.has.memory && caps.has.offsetStep);
  EXPECT_EQ(caps.rit.high, 9990);
  EXPECT_EQ(caps.rit.low, -9990);
  ASSERT_EQ(caps.receive.size(), 1u);
  EXPECT_EQ(caps.receive[0].high, 1500000000);
  EXPECT_EQ(caps.megahertzDigits, 2);
  EXPECT_EQ(link.EmergencyReceive(), "T currVFO 0\n");
}

TEST_F(HamlibRadioTest, AStatusReadGoesOutInOneWriteAndReadsBothVfos) {
  server.frequencyB = 3700000;
  server.mode = "CW";
  server.split = true;
  server.transmitVfo = "VFOB";
  server.rit = -120;
  server.ritOn = true;
  server.ptt = true;
  HamlibRadio& link = Connected();
  const RadioStatus status = link.ReadStatus(Request(true, true));
  EXPECT_EQ(server.writes, 1);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"f VFOA", "f VFOB", "m currVFO", "v", "s currVFO", "j currVFO", "z currVFO",
                                      "u currVFO RIT", "u currVFO XIT", "u currVFO LOCK", "t currVFO"}));
  EXPECT_EQ(status.vfoA, 14195000);
  EXPECT_EQ(status.vfoB, 3700000);
  EXPECT_EQ(status.frequency, 14195000);
  EXPECT_EQ(status.vfo, Vfo::kA);
  EXPECT_EQ(status.mode, ModeId::kCw);
  EXPECT_EQ(status.split, true);
  EXPECT_EQ(status.transmitVfo, Vfo::kB);
  EXPECT_EQ(status.ritOffset, -120);
  EXPECT_EQ(status.rit, true);
  EXPECT_EQ(status.xit, false);
  EXPECT_EQ(status.lock, false);
  EXPECT_EQ(status.transmitting, true);
}

TEST_F(HamlibRadioTest, ThePollAsksOnlyWhatIsShown) {
  HamlibRadio& link = Connected();
  // Without the lock and with one VFO: neither the lock nor VFO B is asked.
  link.ReadStatus(Request(false, false));
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "u currVFO LOCK"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "f VFOB"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "f VFOA"), 1);
}

TEST_F(HamlibRadioTest, AReadTheRadioLacksIsLeftOutAndTheSelectedVfoStands) {
  // An Icom has no VFO read.
  server.lacking = {"get_vfo", "get_func LOCK"};
  HamlibRadio& link = Connected();
  EXPECT_FALSE(link.Caps().has.vfoRead);
  EXPECT_FALSE(link.Caps().has.lock);
  link.SelectVfo(Vfo::kB);
  server.received.clear();
  const RadioStatus status = link.ReadStatus(Request(true, true));
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "v"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "u currVFO LOCK"), 0);
  EXPECT_EQ(status.vfo, Vfo::kB);
  EXPECT_EQ(status.frequency, server.frequencyB);
  EXPECT_EQ(server.vfo, "VFOB");
}

TEST_F(HamlibRadioTest, AReadThatTimedOutIsTriedAgainEvery30Seconds) {
  server.timingOut = {"get_func LOCK"};
  HamlibRadio& link = Connected();
  const auto asksLock = [this, &link] {
    server.received.clear();
    link.ReadStatus(Request(true, true));
    const std::vector<std::string> lines = Lines();
    return std::count(lines.begin(), lines.end(), "u currVFO LOCK") == 1;
  };
  EXPECT_FALSE(asksLock());
  rig.clock.now += 20;
  EXPECT_FALSE(asksLock());
  rig.clock.now += 11;
  server.timingOut.clear();
  server.lock = true;
  // Tried again, answered: back in every read.
  EXPECT_TRUE(asksLock());
  EXPECT_TRUE(asksLock());
  EXPECT_EQ(link.ReadStatus(Request(true, true)).lock, true);
}

TEST_F(HamlibRadioTest, SettingsAwaitNoAnswerAndTheirAnswersAreTakenBeforeTheNextRead) {
  HamlibRadio& link = Connected();
  const double before = rig.clock.Now();
  link.SetFrequency(Vfo::kB, 21074000);
  link.SetMode(ModeId::kLsb);
  link.SetSplit(true);
  link.SetRit(true);
  link.StepOffset(3);
  link.SetLock(true);
  link.SetTransmit(true);
  EXPECT_EQ(rig.clock.Now(), before);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"F VFOB 21074000", "M currVFO LSB -1", "S currVFO 1 VFOB",
                                               "U currVFO RIT 1", "J currVFO 30", "U currVFO LOCK 1", "T currVFO 1"}));
  const RadioStatus status = link.ReadStatus(Request(true, true));
  EXPECT_EQ(status.vfoB, 21074000);
  EXPECT_EQ(status.mode, ModeId::kLsb);
  EXPECT_EQ(status.split, true);
  EXPECT_EQ(status.ritOffset, 30);
  EXPECT_EQ(status.lock, true);
  EXPECT_EQ(status.transmitting, true);
  link.ZeroOffset();
  link.SetTransmit(false);
  EXPECT_EQ(link.ReadStatus({}).ritOffset, 0);
  EXPECT_FALSE(server.ptt);
}

TEST_F(HamlibRadioTest, AReceiveCommandTheRadioDroppedIsSentAgain) {
  HamlibRadio& link = Connected();
  link.SetTransmit(true);
  server.receivesDropped = 1;
  link.SetTransmit(false);
  EXPECT_EQ(link.ReadStatus({}).transmitting, true);
  EXPECT_EQ(link.ReadStatus({}).transmitting, false);
  EXPECT_FALSE(server.ptt);
  // A transmitter keyed on the radio itself is left alone.
  server.ptt = true;
  link.ReadStatus({});
  link.ReadStatus({});
  EXPECT_TRUE(server.ptt);
}

// The data input keyed as the client asked, and a command of rigctld's
// protocol passed through, in order with the settings on the one queue.
TEST_F(HamlibRadioTest, DataKeyingAndPassedCommandsGoOutInOrderWithTheSettings) {
  HamlibRadio& link = Connected();
  link.SetFrequency(Vfo::kA, 7074000);
  link.Key(Keying::kData);
  const std::optional<RigctldReply> reply =
      link.PassThrough({.name = "get_level", .takesVfo = true, .vfo = "", .args = {"STRENGTH"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, -11);  // the fake rigctld knows no long names
  link.Key(Keying::kOff);
  EXPECT_EQ(link.ReadStatus({}).transmitting, false);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"F VFOA 7074000", "T currVFO 3", "\\get_level currVFO STRENGTH",
                                               "T currVFO 0", "f VFOA", "f VFOB", "m currVFO", "v",
                                               "s currVFO", "j currVFO", "z currVFO", "u currVFO RIT",
                                               "u currVFO XIT", "t currVFO"}));
  // A line end in an argument would make two commands of one: refused, nothing sent.
  server.received.clear();
  const std::optional<RigctldReply> two =
      link.PassThrough({.name = "send_morse", .takesVfo = false, .vfo = "", .args = {"CQ\nT 1"}});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->code, -1);
  EXPECT_TRUE(server.received.empty());
}

TEST_F(HamlibRadioTest, AModeTheRadioLacksIsNotSent) {
  HamlibRadio& link = Connected();
  link.SetMode(ModeId::kPacketUsb);
  EXPECT_TRUE(server.received.empty());
}

TEST_F(HamlibRadioTest, RecallSetsWhatTheRadioHasAndSkipsTheRest) {
  HamlibRadio& link = Connected();
  int betweens = 0;
  link.RecallMemory(
      {.vfo = Vfo::kB, .frequency = 7010000, .otherFrequency = 7020000, .mode = ModeId::kPacketFm, .split = true},
      [&betweens] { ++betweens; });
  EXPECT_EQ(Lines(), (std::vector<std::string>{"V VFOB", "F VFOB 7010000", "F VFOA 7020000", "S currVFO 1 VFOA"}));
  EXPECT_EQ(betweens, 3);
  link.ReadStatus({});
  EXPECT_EQ(server.vfo, "VFOB");
  EXPECT_EQ(server.frequencyB, 7010000);
  EXPECT_EQ(server.frequencyA, 7020000);
  EXPECT_TRUE(server.split);
}

TEST_F(HamlibRadioTest, AServerWithoutTheVfoAwareFormIsAskedPlainly) {
  server.vfoMode = false;
  server.vfo = "VFOB";
  HamlibRadio& link = Connected();
  EXPECT_FALSE(link.VfoMode());
  EXPECT_EQ(link.EmergencyReceive(), "T 0\n");
  const RadioStatus status = link.ReadStatus(Request(true, false));
  EXPECT_EQ(Lines().front(), "f");
  EXPECT_EQ(status.vfo, Vfo::kB);
  EXPECT_EQ(status.vfoB, 7050000);
  EXPECT_FALSE(status.vfoA.has_value());
  // A frequency for the VFO not in use: there, set, and back.
  server.received.clear();
  link.SetFrequency(Vfo::kA, 3600000);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"V VFOA", "F 3600000", "V VFOB"}));
}

TEST_F(HamlibRadioTest, WithoutDumpCapsTheCapabilitiesComeFromDumpState) {
  server.lacking = {"dump_caps"};
  HamlibRadio& link = Connected();
  EXPECT_EQ(link.Caps().name, "Hamlib model 1");
  EXPECT_EQ(link.Caps().rit.high, 9990);
  EXPECT_FALSE(link.DumpState().empty());
}

TEST_F(HamlibRadioTest, AClosedConnectionAsksToTryAgainAndYesConnectsAgain) {
  HamlibRadio& link = Connected();
  server.closed = true;
  link.ReadStatus({});
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(observer->reconnecting, 1);
  EXPECT_EQ(observer->reconnected, 1);
  EXPECT_EQ(opens, 2);
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(link.ReadStatus({}).vfoA, 14195000);
}

TEST_F(HamlibRadioTest, NoToTryAgainEndsTheProgram) {
  HamlibRadio& link = Connected();
  server.closed = true;
  observer->tryAgain = false;
  try {
    link.ReadStatus({});
    FAIL() << "the program went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
}

TEST_F(HamlibRadioTest, ASilentServerBringsTheNoticeThenTheDialog) {
  HamlibRadio& link = Connected();
  server.silent = true;
  // After the first read the notice stands; the third failed read asks.
  link.ReadStatus({});
  EXPECT_GT(observer->waiting, 0);
  EXPECT_TRUE(observer->notes.empty());
  link.ReadStatus({});
  EXPECT_TRUE(observer->notes.empty());
  observer->onAsk = [this] { server.silent = false; };
  link.ReadStatus({});
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(observer->notes[0], "the radio does not answer");
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(link.ReadStatus({}).vfoA, 14195000);
}

TEST_F(HamlibRadioTest, ARadioThatTimesOutItsFrequencyCountsAsSilent) {
  HamlibRadio& link = Connected();
  server.timingOut = {"get_freq"};
  link.ReadStatus({});
  link.ReadStatus({});
  EXPECT_TRUE(observer->notes.empty());
  observer->onAsk = [this] { server.timingOut.clear(); };
  link.ReadStatus({});
  EXPECT_EQ(observer->notes.size(), 1u);
}

// Hamlib's CI-V drivers take a line of junk (bytes with the high bit set)
// for digits and answer RPRT 0 with a frequency far outside the radio's
// ranges: nothing of such a status is shown, the notice stands, and the
// dialog comes after as many reads as with a silent radio, though the lock
// reads between them answer.
TEST_F(HamlibRadioTest, AFrequencyTheRadioCannotTuneCountsAsSilent) {
  HamlibRadio& link = Connected();
  server.frequencyA = 8'095'003'080;
  const RadioStatus junk = link.ReadStatus({});
  EXPECT_FALSE(junk.vfoA || junk.vfoB || junk.mode || junk.frequency);
  EXPECT_GT(observer->waiting, 0);
  link.ReadStatus({.status = false, .bothVfos = false, .lock = true, .stop = {}});
  link.ReadStatus({});
  link.ReadStatus({.status = false, .bothVfos = false, .lock = true, .stop = {}});
  EXPECT_TRUE(observer->notes.empty());
  observer->onAsk = [this] { server.frequencyA = 14'195'000; };
  link.ReadStatus({});
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(link.ReadStatus({}).vfoA, 14'195'000);
  EXPECT_EQ(link.ReadFrequency(Vfo::kA), 14'195'000);
  server.frequencyA = 0;
  EXPECT_FALSE(link.ReadFrequency(Vfo::kA));
}

TEST_F(HamlibRadioTest, AKeyWhileTheNoticeOfJunkStandsDropsTheLink) {
  HamlibRadio& link = Connected();
  server.frequencyB = -1;
  observer->dropOnWait = true;
  observer->onAsk = [this] { server.frequencyB = 7'050'000; };
  EXPECT_FALSE(link.ReadStatus({}).vfoA);
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(link.ReadStatus({}).vfoB, 7'050'000);
}

TEST_F(HamlibRadioTest, AKeyWhileTheNoticeStandsDropsTheLink) {
  HamlibRadio& link = Connected();
  server.silent = true;
  observer->dropOnWait = true;
  observer->onAsk = [this] { server.silent = false; };
  link.ReadStatus({});
  EXPECT_EQ(observer->notes.size(), 1u);
  EXPECT_TRUE(link.Connected());
}

TEST_F(HamlibRadioTest, AServerThatCannotBeReachedEndsTheStartUp) {
  refuse = true;
  radio = MakeHamlibRadio(session);
  try {
    radio->Connect();
    FAIL() << "connected";
  } catch (const FatalError& error) {
    EXPECT_NE(error.message.find("fake:4532"), std::string::npos);
    EXPECT_EQ(error.status, 1);
  }
}

TEST_F(HamlibRadioTest, AStoppedReadLeavesTheRestUnknownAndTheirAnswersAreDropped) {
  HamlibRadio& link = Connected();
  int asked = 0;
  const RadioStatus partial = link.ReadStatus(Request(true, false, [&asked] { return ++asked > 1; }));
  EXPECT_FALSE(partial.transmitting.has_value());
  // The late answers do not pass for those of the next read.
  server.frequencyA = 18100000;
  const RadioStatus next = link.ReadStatus({});
  EXPECT_EQ(next.vfoA, 18100000);
  EXPECT_EQ(next.mode, ModeId::kUsb);
}

}  // namespace
}  // namespace velmaro
