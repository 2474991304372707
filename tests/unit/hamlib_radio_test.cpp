#include "radio/hamlib_radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/process.h"
#include "support/fake_rigctld.h"
#include "support/fixture_text.h"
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
  void Identifying() override { ++identifying; }
  void CapsChanged() override { ++capsChanged; }
  void Trying(std::string_view device) override { tried.emplace_back(device); }
  std::vector<std::string> tried;

  int waiting = 0, answering = 0, reconnecting = 0, reconnected = 0, identifying = 0, capsChanged = 0;
  bool dropOnWait = false, tryAgain = true;
  std::vector<std::string> notes;
  std::function<void()> onAsk;
};

// Fields not set here keep their defaults, and an empty stop lets the read run to its end.
StatusRequest Request(bool bothVfos, bool lock, std::function<bool()> stop = {}) {
  StatusRequest request;
  request.bothVfos = bothVfos;
  request.lock = lock;
  request.stop = std::move(stop);
  return request;
}

// The server has to be in the options before the rig is built. The link opener then sees this name
// as "tcp:fake:4532".
SessionOptions ServerOptions() {
  SessionOptions options = TestRig::DefaultOptions();
  options.hamlib.server = "fake:4532";
  return options;
}

class HamlibRadioTest : public ::testing::Test {
 protected:
  HamlibRadioTest() {
    // Returning no link stands for a server that cannot be reached. Opening again clears only the
    // closed flag, as a new connection would; a silent or timing-out server stays so until the
    // test changes it.
    rig.links.custom = [this](const std::string& device) -> std::unique_ptr<SerialLink> {
      if (device != "tcp:fake:4532" || refuse) return nullptr;
      ++opens;
      server.closed = false;
      return std::make_unique<FakeRigctldLink>(rig.clock, server);
    };
    auto recording = std::make_unique<RecordingObserver>();
    // The plain pointer is taken before the move, because the session owns the observer from then
    // on.
    observer = recording.get();
    session.link.observer = std::move(recording);
    rig.waiter.giveUpAt = 10000;
  }

  HamlibRadio& Connected() {
    radio = MakeHamlibRadio(session);
    radio->Connect();
    Settle();
    server.received.clear();
    server.writes = 0;
    return *radio;
  }

  // The program waits for keys a while: the probes go out one after the
  // other from the wait loop.
  void Settle(double seconds = 3) {
    const double end = rig.clock.Now() + seconds;
    while (rig.clock.Now() < end) rig.waiter.Wait(std::min(end, rig.clock.Now() + 0.05), nullptr, nullptr);
  }

  std::size_t Asked(const std::string& line) const {
    const std::vector<std::string> lines = Lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  // The requests of the last exchanges, without the "+".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // Removes the "+" where there is one, so that lines with and without it compare alike.
    for (const std::string& line : server.received) lines.push_back(line.substr(line.starts_with("+") ? 1 : 0));
    return lines;
  }

  // The order of the members matters: session binds to the rig above it, and radio comes after the
  // server and the rig so that it is destroyed before them.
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
  // Two digits although the range reaches 1500 MHz, since the digits follow the bottom of the
  // range.
  EXPECT_EQ(caps.megahertzDigits, 2);
  // The bytes for an emergency go without the "+", unlike the normal requests.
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
  // Once the rare reads are due, every read goes in one write.
  rig.clock.now += HamlibRadio::kRareSeconds;
  const RadioStatus status = link.ReadStatus(Request(true, true));
  EXPECT_EQ(server.writes, 1);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"f VFOA", "f VFOB", "m currVFO", "v", "t currVFO", "s currVFO", "u currVFO RIT",
                                      "u currVFO XIT", "j currVFO", "z currVFO", "u currVFO LOCK"}));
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
  // VFO A is the one in use on the fake, so it is the one still read.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "f VFOA"), 1);
}

TEST_F(HamlibRadioTest, AReadTheRadioLacksIsLeftOutAndTheSelectedVfoStands) {
  // An Icom has no VFO read.
  server.lacking = {"get_vfo", "get_func LOCK"};
  HamlibRadio& link = Connected();
  EXPECT_FALSE(link.Caps().has.vfoRead);
  EXPECT_FALSE(link.Caps().has.lock);
  // With no VFO read to ask, the link has to remember this selection and report it in the status.
  link.SelectVfo(Vfo::kB);
  // Leaves out the selection itself, so the lines checked below are those of the status read.
  server.received.clear();
  const RadioStatus status = link.ReadStatus(Request(true, true));
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "v"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "u currVFO LOCK"), 0);
  EXPECT_EQ(status.vfo, Vfo::kB);
  // The frequency in use must come from the remembered VFO B, not from A.
  EXPECT_EQ(status.frequency, server.frequencyB);
  EXPECT_EQ(server.vfo, "VFOB");
}

TEST_F(HamlibRadioTest, AReadThatTimedOutIsLeftOutAndTriedAgainAboutOnceAMinute) {
  server.timingOut = {"get_func LOCK"};
  HamlibRadio& link = Connected();
  EXPECT_FALSE(link.Caps().has.lock);
  const auto asksLock = [this, &link](double after) {
    rig.clock.now += after;
    server.received.clear();
    link.ReadStatus(Request(true, true));
    Settle();
    return Asked("u currVFO LOCK") > 0;
  };
  EXPECT_FALSE(asksLock(0));
  EXPECT_FALSE(asksLock(50));
  server.timingOut.clear();
  server.lock = true;
  // Tried again after a minute, answered: back in the poll, its key back.
  EXPECT_TRUE(asksLock(10));
  EXPECT_TRUE(link.Caps().has.lock);
  EXPECT_TRUE(asksLock(HamlibRadio::kRareSeconds));
  EXPECT_EQ(link.ReadStatus(Request(true, true)).lock, true);
  EXPECT_TRUE(observer->notes.empty());
  EXPECT_EQ(observer->waiting, 0);
}

// A read of the meters alone, as the main screen asks between its polls.
StatusRequest MetersAlone() {
  StatusRequest request;
  request.status = false;
  request.bothVfos = false;
  request.meters = true;
  return request;
}

// The meters are the levels the driver reads ("Get level:" of \dump_caps):
// STRENGTH on receive; the power (in watts where the driver gives them, so
// not RFPOWER_METER as well), SWR and ALC while the radio transmits; each
// as Hamlib gives it. A radio whose driver reads none is never asked one.
TEST_F(HamlibRadioTest, TheMetersAreTheLevelsTheDriverReads) {
  {
    HamlibRadio& dummy = Connected();
    EXPECT_FALSE(dummy.Caps().meters.Any());
    StatusRequest withMeters = Request(true, true);
    withMeters.meters = true;
    dummy.ReadStatus(withMeters);
    dummy.ReadStatus(MetersAlone());
    for (const std::string& line : Lines()) EXPECT_FALSE(line.starts_with("l ")) << line;
  }
  server.dumpCaps = FakeRigctld::DummyDumpCaps() + "Get level: STRENGTH(0..60/0) RFPOWER_METER(0..1/0) "
                                                   "RFPOWER_METER_WATTS(0..100/0) SWR(0..5/0) ALC(0..1/0) \n";
  server.levels = {{"STRENGTH", "-6"},  {"RFPOWER_METER", "0.500000"}, {"RFPOWER_METER_WATTS", "50.000000"},
                   {"SWR", "1.500000"}, {"ALC", "0.250000"}};
  HamlibRadio& link = Connected();
  const RadioMeters& meters = link.Caps().meters;
  EXPECT_TRUE(meters.sMeter && meters.power && meters.powerWatts && meters.swr && meters.alc);
  EXPECT_EQ(link.Caps().meterPeriod, 0.25);

  RadioStatus status = link.ReadStatus(MetersAlone());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"l currVFO STRENGTH"}));
  EXPECT_EQ(status.sMeter, -6);
  EXPECT_FALSE(status.powerWatts || status.power || status.swr || status.alc);
  // In the status poll too, once.
  server.received.clear();
  StatusRequest poll = Request(true, true);
  poll.meters = true;
  EXPECT_EQ(link.ReadStatus(poll).sMeter, -6);
  EXPECT_EQ(Asked("l currVFO STRENGTH"), 1u);

  // Transmitting (as the radio reports it): the transmit meters, no S-meter.
  link.SetTransmit(true);
  link.ReadStatus(Request(true, false));
  server.received.clear();
  status = link.ReadStatus(MetersAlone());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"l currVFO RFPOWER_METER_WATTS", "l currVFO SWR", "l currVFO ALC"}));
  EXPECT_FALSE(status.sMeter);
  EXPECT_EQ(status.powerWatts, 50);
  EXPECT_FALSE(status.power);
  EXPECT_EQ(status.swr, 1.5);
  EXPECT_EQ(status.alc, 0.25);

  // At receive they go, and the S-meter is back.
  link.SetTransmit(false);
  link.ReadStatus(Request(true, false));
  server.levels["STRENGTH"] = "40";
  server.received.clear();
  status = link.ReadStatus(MetersAlone());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"l currVFO STRENGTH"}));
  EXPECT_EQ(status.sMeter, 40);
  EXPECT_FALSE(status.powerWatts || status.swr || status.alc);
}

// A meter the driver lists but does not answer (refused, or timed out) is
// left out of the meter reads, its field unknown, and the link stays up
// without a notice; a transmit meter is never first tried while the radio
// transmits.
TEST_F(HamlibRadioTest, AMeterThatIsNotAnsweredIsLeftOut) {
  server.dumpCaps = FakeRigctld::DummyDumpCaps() + "Get level: STRENGTH(0..60/0) SWR(0..5/0) ALC(0..1/0) \n";
  server.levels = {{"STRENGTH", "0"}, {"ALC", "0.1"}};
  server.timingOut = {"get_level ALC"};
  HamlibRadio& link = Connected();
  Settle(10);
  EXPECT_TRUE(link.Caps().meters.sMeter);
  EXPECT_FALSE(link.Caps().meters.swr);
  EXPECT_FALSE(link.Caps().meters.alc);
  EXPECT_TRUE(link.Caps().meters.Any());
  link.SetTransmit(true);
  link.ReadStatus(Request(true, false));
  server.received.clear();
  const RadioStatus status = link.ReadStatus(MetersAlone());
  Settle(70);
  for (const std::string& line : Lines()) EXPECT_FALSE(line.starts_with("l ")) << line;
  EXPECT_FALSE(status.swr || status.alc || status.sMeter);
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(observer->waiting, 0);

  // Nor an S-meter that times out: the link stays up.
  server.timingOut = {"get_level STRENGTH"};
  link.SetTransmit(false);
  link.ReadStatus(Request(true, false));
  for (int read = 0; read < 10; ++read) {
    EXPECT_FALSE(link.ReadStatus(MetersAlone()).sMeter);
    Settle(0.5);
  }
  EXPECT_FALSE(link.Caps().meters.sMeter);
  server.received.clear();
  EXPECT_FALSE(link.ReadStatus(MetersAlone()).sMeter);
  EXPECT_EQ(Asked("l currVFO STRENGTH"), 0u);
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(observer->waiting, 0);
}

TEST_F(HamlibRadioTest, SettingsAwaitNoAnswerAndTheirAnswersAreTakenBeforeTheNextRead) {
  HamlibRadio& link = Connected();
  // The clock must stand still over all seven settings, which shows that none of them waits for
  // its answer.
  const double before = rig.clock.Now();
  link.SetFrequency(Vfo::kB, 21074000);
  link.SetMode(ModeId::kLsb);
  // VFO A is in use, so the split is sent with B as the transmit VFO.
  link.SetSplit(true);
  link.SetRit(true);
  // The argument counts steps: three steps of 10 Hz from an offset of 0 go out as the absolute
  // offset 30.
  link.StepOffset(3);
  link.SetLock(true);
  link.SetTransmit(true);
  EXPECT_EQ(rig.clock.Now(), before);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"F VFOB 21074000", "M currVFO LSB -1", "S currVFO 1 VFOB",
                                               "U currVFO RIT 1", "J currVFO 30", "U currVFO LOCK 1", "T currVFO 1"}));
  // Seven answers to the settings are still due. They must be taken first, or they would pass for
  // the answers to this read.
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

// The transmitter read back after a setting: not before the settling time
// after the setting's answer (rigctld would give the setting back), and a
// setting the server refused leaves the transmitter as it was.
TEST_F(HamlibRadioTest, TheTransmitterIsReadBackOnceItSettled) {
  const struct {
    const char* name;
    bool readable;  // the server reads the transmitter ("t")
    bool refused;
    int receivesDropped;
    bool keyedBefore;
    bool on;
    std::optional<bool> reported;
    bool radioTransmits;
  } cases[] = {
      {"a key taken", true, false, 0, false, true, true, true},
      {"a receive taken", true, false, 0, true, false, false, false},
      {"a key refused", true, true, 0, false, true, false, false},
      {"a receive refused", true, true, 0, true, false, true, true},
      {"a receive dropped", true, false, 1, true, false, true, true},
      {"a key taken, not read", false, false, 0, false, true, true, true},
      {"a key refused, not read", false, true, 0, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server = FakeRigctld{};
    server.pttKeptSeconds = 0.5;
    if (!c.readable) server.lacking.insert("get_ptt");
    HamlibRadio& link = Connected();
    if (c.keyedBefore) {
      link.SetTransmit(true);
      ASSERT_EQ(link.ReadTransmit(), true);
    }
    if (c.refused) server.lacking.insert("set_ptt");
    server.receivesDropped = c.receivesDropped;
    link.SetTransmit(c.on);
    EXPECT_EQ(link.ReadTransmit(), c.reported);
    EXPECT_EQ(server.ptt, c.radioTransmits);
  }
}

// The offset stops at the radio's limit (its "Max RIT", 9.99 kHz here) both
// ways, however many steps are asked for.
TEST_F(HamlibRadioTest, TheOffsetStopsAtTheRadiosLimit) {
  HamlibRadio& link = Connected();
  link.StepOffset(2000);
  link.StepOffset(1);
  link.StepOffset(-5000);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"J currVFO 9990", "J currVFO 9990", "J currVFO -9990"}));
}

// Hamlib's Kenwood drivers answer the offset from their status reply of up
// to half a second before, and reckon an offset set from it too: a step or
// a zero soon after a step ends where the keys say, whether the server sets
// the offset it is sent or moves by its difference from that reply. What
// is shown is what the reads give; the offset is asked again until a read
// past that half second gives what the radio holds.
TEST_F(HamlibRadioTest, AnOffsetKeySoonAfterAStepBuildsOnWhatTheRadioHolds) {
  struct Case {
    bool fromCache;
    bool zero;
    Hertz ends;
  };
  for (const Case c : {Case{false, false, 20}, Case{true, false, 20}, Case{false, true, 0}, Case{true, true, 0}}) {
    SCOPED_TRACE(testing::Message() << "set from the cache " << c.fromCache << ", zero " << c.zero);
    server = FakeRigctld();
    const std::size_t maker = server.dumpCaps.find("Hamlib\n");
    server.dumpCaps.replace(maker, 6, "Kenwood");
    server.offsetCacheSeconds = 0.5;
    server.offsetSetFromCache = c.fromCache;
    HamlibRadio& link = Connected();
    link.ReadStatus(Request(true, true));
    // Two presses 0.1 s apart, each followed by the status read of the key.
    link.StepOffset(1);
    EXPECT_EQ(link.ReadStatus(Request(true, true)).ritOffset, 0);
    rig.clock.now += 0.1;
    c.zero ? link.ZeroOffset() : link.StepOffset(1);
    link.ReadStatus(Request(true, true));
    EXPECT_EQ(server.rit, c.ends);
    rig.clock.now += 1;
    EXPECT_EQ(link.ReadStatus(Request(true, true)).ritOffset, c.ends);
  }
}

TEST_F(HamlibRadioTest, AReceiveCommandTheRadioDroppedIsSentAgain) {
  HamlibRadio& link = Connected();
  link.SetTransmit(true);
  // The fake ignores the next receive command and goes on transmitting.
  server.receivesDropped = 1;
  link.SetTransmit(false);
  // This read finds the radio still transmitting after a receive command, which makes the link
  // send the command again; the next read sees the effect.
  EXPECT_EQ(link.ReadStatus({}).transmitting, true);
  EXPECT_EQ(link.ReadStatus({}).transmitting, false);
  EXPECT_FALSE(server.ptt);
  // A transmitter keyed on the radio itself is left alone.
  server.ptt = true;
  // The earlier receive command is settled by now, so it must not be repeated. The second read
  // would reveal one sent after the first.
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
  EXPECT_EQ(Lines(), (std::vector<std::string>{"F VFOA 7074000", "T currVFO 3", "\\get_level currVFO STRENGTH",
                                               "T currVFO 0"}));
  EXPECT_EQ(link.ReadStatus({}).transmitting, false);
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
  // The dummy's modes do not include PKTUSB, so there is no name to send.
  EXPECT_TRUE(server.received.empty());
}

TEST_F(HamlibRadioTest, RecallSetsWhatTheRadioHasAndSkipsTheRest) {
  HamlibRadio& link = Connected();
  int betweens = 0;
  // The recalled VFO is B, so otherFrequency goes to A, and A becomes the transmit VFO. The mode
  // is not among the dummy's, so no mode line is sent.
  link.RecallMemory(
      {.vfo = Vfo::kB, .frequency = 7010000, .otherFrequency = 7020000, .mode = ModeId::kPacketFm, .split = true},
      [&betweens] { ++betweens; });
  EXPECT_EQ(Lines(), (std::vector<std::string>{"V VFOB", "F VFOB 7010000", "F VFOA 7020000", "S currVFO 1 VFOA"}));
  // The callback runs between commands and not after the last: four commands have three gaps.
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
  // The plain form can read only the VFO in use, so A stays unknown although both were asked for.
  EXPECT_FALSE(status.vfoA.has_value());
  // A frequency for the VFO not in use: there, set, and back.
  server.received.clear();
  link.SetFrequency(Vfo::kA, 3600000);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"V VFOA", "F 3600000", "V VFOB"}));
}

TEST_F(HamlibRadioTest, WithoutDumpCapsTheCapabilitiesComeFromDumpState) {
  server.lacking = {"dump_caps"};
  HamlibRadio& link = Connected();
  // The name made from the model number shows that the capabilities came from dump_state.
  EXPECT_EQ(link.Caps().name, "Hamlib model 1");
  EXPECT_EQ(link.Caps().rit.high, 9990);
  EXPECT_FALSE(link.DumpState().empty());
}

TEST_F(HamlibRadioTest, AClosedConnectionAsksToTryAgainAndYesConnectsAgain) {
  HamlibRadio& link = Connected();
  server.closed = true;
  // One call does it all: it finds the link closed, asks, and connects again on yes. Opening the
  // link clears the closed flag, so the second opening succeeds.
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
  // The refusal comes out of ReadStatus as a ProgramExit. FAIL is reached only if nothing was
  // thrown.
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
  EXPECT_EQ(observer->notes[0], "the radio does not answer: wrong model, device or speed?");
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(link.ReadStatus({}).vfoA, 14195000);
}

TEST_F(HamlibRadioTest, ARadioThatTimesOutItsFrequencyCountsAsSilent) {
  HamlibRadio& link = Connected();
  // Only the frequency times out and the other reads still answer, yet the count is the same: two
  // reads pass quietly and the third asks.
  server.timingOut = {"get_freq"};
  link.ReadStatus({});
  link.ReadStatus({});
  EXPECT_TRUE(observer->notes.empty());
  observer->onAsk = [this] { server.timingOut.clear(); };
  link.ReadStatus({});
  EXPECT_EQ(observer->notes.size(), 1u);
}

// The failures that bring the dialog are failures in a row: a good read
// between them starts the count again.
TEST_F(HamlibRadioTest, AGoodReadStartsTheFailuresAgain) {
  HamlibRadio& link = Connected();
  server.timingOut = {"get_freq"};
  link.ReadStatus({});
  link.ReadStatus({});
  server.timingOut.clear();
  EXPECT_EQ(link.ReadStatus({}).vfoA, 14195000);
  server.timingOut = {"get_freq"};
  link.ReadStatus({});
  link.ReadStatus({});
  EXPECT_TRUE(observer->notes.empty()) << "the dialog came after two failures since a good read";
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
  // About 8.1 GHz, far above the 1.5 GHz where the dummy's receive range ends.
  server.frequencyA = 8'095'003'080;
  const RadioStatus junk = link.ReadStatus({});
  // One impossible frequency discards the whole status, the good VFO B and mode included.
  EXPECT_FALSE(junk.vfoA || junk.vfoB || junk.mode || junk.frequency);
  EXPECT_GT(observer->waiting, 0);
  // A read of the lock alone, which the server answers. It must not reset the count of failed
  // status reads, so the third of those still brings the question.
  link.ReadStatus({.status = false, .bothVfos = false, .lock = true, .stop = {}});
  link.ReadStatus({});
  link.ReadStatus({.status = false, .bothVfos = false, .lock = true, .stop = {}});
  EXPECT_TRUE(observer->notes.empty());
  observer->onAsk = [this] { server.frequencyA = 14'195'000; };
  link.ReadStatus({});
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(link.ReadStatus({}).vfoA, 14'195'000);
  EXPECT_EQ(link.ReadFrequency(Vfo::kA), 14'195'000);
  // A frequency of 0 lies outside the range as well, and ReadFrequency then returns no value.
  server.frequencyA = 0;
  EXPECT_FALSE(link.ReadFrequency(Vfo::kA));
}

TEST_F(HamlibRadioTest, AKeyWhileTheNoticeOfJunkStandsDropsTheLink) {
  HamlibRadio& link = Connected();
  server.frequencyA = -1;
  observer->dropOnWait = true;
  observer->onAsk = [this] { server.frequencyA = 14'195'000; };
  EXPECT_FALSE(link.ReadStatus({}).vfoA);
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(link.ReadStatus({}).vfoA, 14'195'000);
}

// The VFO not in use at a frequency the radio cannot hold: that field is
// blank, the rest of the status stands and the link stays.
TEST_F(HamlibRadioTest, AnUntunableOtherVfoBlanksOnlyItsField) {
  HamlibRadio& link = Connected();
  server.frequencyB = 8'095'003'080;
  for (int poll = 0; poll < HamlibRadio::kFailuresToDialog + 1; ++poll) {
    const RadioStatus status = link.ReadStatus({});
    EXPECT_FALSE(status.vfoB);
    EXPECT_EQ(status.vfoA, 14'195'000);
    EXPECT_EQ(status.mode, ModeId::kUsb);
    rig.clock.now += 1;
  }
  EXPECT_EQ(observer->waiting, 0);
  EXPECT_TRUE(observer->notes.empty());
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
  // The opener now returns no link, so connecting fails with a FatalError that names the server.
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

TEST_F(HamlibRadioTest, AStoppedReadLeavesTheRestUnknownAndTheirAnswersAreNotMixedUp) {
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

// Real firmware leaves reads unanswered and rigctld spends its time-out
// times its tries on each: the main screen stands on the frequency and the
// mode, the rest is probed one request at a time, and what the radio does
// not answer is blank, its key refused, the link up.
TEST_F(HamlibRadioTest, UnansweredReadsAreProbedOneAtATimeAndLeftOut) {
  server.timingOut = {"get_func RIT", "get_func XIT", "get_func LOCK"};
  server.timeOutSeconds = 4.4;
  radio = MakeHamlibRadio(session);
  const double start = rig.clock.Now();
  radio->Connect();
  EXPECT_LT(rig.clock.Now() - start, 0.2);
  std::vector<std::string> first = Lines();
  EXPECT_EQ(first, (std::vector<std::string>{"\\chk_vfo", "\\dump_caps", "\\dump_state", "f VFOA", "m currVFO", "v"}));
  server.writes = 0;
  server.received.clear();
  Settle(20);
  // One probe a write, each after the answer of the one before.
  EXPECT_EQ(static_cast<std::size_t>(server.writes), server.received.size());
  EXPECT_EQ(Asked("u currVFO RIT"), 1u);
  EXPECT_EQ(Asked("u currVFO LOCK"), 1u);
  const RadioCaps& caps = radio->Caps();
  EXPECT_FALSE(caps.has.rit || caps.has.xit || caps.has.lock);
  EXPECT_TRUE(caps.has.split && caps.has.offsetStep && caps.has.vfoRead);
  EXPECT_GT(observer->capsChanged, 0);
  rig.clock.now += HamlibRadio::kRareSeconds;
  server.received.clear();
  const RadioStatus status = radio->ReadStatus(Request(true, true));
  EXPECT_EQ(Asked("u currVFO RIT") + Asked("u currVFO XIT") + Asked("u currVFO LOCK"), 0u);
  EXPECT_FALSE(status.rit || status.xit || status.lock);
  EXPECT_EQ(status.vfoA, 14195000);
  EXPECT_EQ(status.split, false);
  // A key of a refused read sends nothing.
  server.received.clear();
  radio->SetRit(true);
  radio->SetLock(true);
  EXPECT_TRUE(server.received.empty());
  EXPECT_EQ(observer->waiting, 0);
  EXPECT_TRUE(observer->notes.empty());
  EXPECT_TRUE(radio->Connected());
}

// The deadline of a request: the driver's time-out times its tries, as its
// "\dump_caps" says, and a margin; 5 s where the server does not say.
TEST_F(HamlibRadioTest, TheDeadlineComesFromTheDriversTiming) {
  struct Case {
    const char* fixture;
    double budget;
  };
  for (const Case& c : {Case{"hamlib/ic7300_dump_caps.txt", 8.0}, Case{"hamlib/ts850_dump_caps.txt", 11.0}}) {
    server.dumpCaps = FixtureText(c.fixture);
    HamlibRadio& link = Connected();
    EXPECT_DOUBLE_EQ(link.AnswerBudget(), c.budget) << c.fixture;
  }
  server.dumpCaps = FakeRigctld::DummyDumpCaps();
  EXPECT_DOUBLE_EQ(Connected().AnswerBudget(), HamlibRadio::kAnswerSeconds);
}

// rigctld's TS-850 driver tries a read eleven times, 0.5 s each: a read
// that takes it 5.5 s to give up is the driver's refusal (left out of the
// poll), not a server that stopped answering.
TEST_F(HamlibRadioTest, ASlowRefusalWithinTheDriversTimingIsNotASilentServer) {
  server.dumpCaps = FixtureText("hamlib/ts850_dump_caps.txt");
  HamlibRadio& link = Connected();
  server.timingOut = {"get_mode"};
  server.timeOutSeconds = 5.5;
  rig.clock.now += 1;
  for (int poll = 0; poll < HamlibRadio::kFailuresToDialog + 1; ++poll) {
    const RadioStatus status = link.ReadStatus({});
    EXPECT_EQ(status.vfoA, 14195000);
    rig.clock.now += 1;
  }
  EXPECT_EQ(observer->waiting, 0);
  EXPECT_TRUE(observer->notes.empty());
  server.received.clear();
  link.ReadStatus({});
  EXPECT_EQ(Asked("m currVFO"), 0u);
}

// What changes is asked every second; what rarely does every few seconds,
// and at the next read after a setting that may change it.
TEST_F(HamlibRadioTest, ThePollAsksWhatChangesEverySecondAndTheRestRarely) {
  HamlibRadio& link = Connected();
  rig.clock.now += HamlibRadio::kRareSeconds;
  constexpr int kSeconds = 9;
  for (int second = 0; second < kSeconds; ++second) {
    link.ReadStatus(Request(true, true));
    rig.clock.now += 1;
  }
  for (const char* often : {"f VFOA", "f VFOB", "m currVFO", "v", "t currVFO"}) EXPECT_EQ(Asked(often), 9u) << often;
  for (const char* rarely : {"s currVFO", "j currVFO", "z currVFO", "u currVFO RIT", "u currVFO XIT", "u currVFO LOCK"}) {
    EXPECT_EQ(Asked(rarely), 2u) << rarely;
  }
  server.received.clear();
  link.SetSplit(true);
  link.SetLock(true);
  const RadioStatus status = link.ReadStatus(Request(true, true));
  EXPECT_EQ(Asked("s currVFO"), 1u);
  EXPECT_EQ(Asked("u currVFO LOCK"), 1u);
  EXPECT_EQ(Asked("u currVFO RIT"), 0u);
  EXPECT_EQ(status.split, true);
  EXPECT_EQ(status.lock, true);
}

// A read that stops answering while the program runs: its field goes
// blank and its key is refused; the link stays up.
TEST_F(HamlibRadioTest, AReadThatStopsAnsweringMidRunBlanksItsField) {
  server.lock = true;
  HamlibRadio& link = Connected();
  EXPECT_EQ(link.ReadStatus(Request(true, true)).lock, true);
  server.timingOut = {"get_func LOCK"};
  rig.clock.now += HamlibRadio::kRareSeconds;
  const int changes = observer->capsChanged;
  EXPECT_FALSE(link.ReadStatus(Request(true, true)).lock);
  EXPECT_FALSE(link.Caps().has.lock);
  EXPECT_GT(observer->capsChanged, changes);
  EXPECT_EQ(link.ReadStatus(Request(true, true)).vfoA, 14195000);
  EXPECT_EQ(observer->waiting, 0);
  EXPECT_TRUE(link.Connected());
}

// A held tuning key: each step's set stands for the read of the next, so
// no read waits behind the last set's answer.
TEST_F(HamlibRadioTest, ATuningStepReadsNothingBehindTheSetBeforeIt) {
  HamlibRadio& link = Connected();
  ASSERT_EQ(link.ReadFrequency(Vfo::kA), 14195000);
  server.received.clear();
  for (Hertz step = 1; step <= 5; ++step) {
    const std::optional<Hertz> now = link.ReadFrequency(Vfo::kA);
    ASSERT_TRUE(now);
    link.SetFrequency(Vfo::kA, *now + 10);
  }
  EXPECT_EQ(Asked("f VFOA"), 1u);
  EXPECT_EQ(Asked("F VFOA 14195050"), 1u);
  // Past the set's moment the radio is asked again.
  rig.clock.now += 1;
  EXPECT_EQ(link.ReadFrequency(Vfo::kA), 14195050);
  EXPECT_EQ(Asked("f VFOA"), 2u);
}

// A server that streams bytes without a newline: the deadlines hold, the
// program does not take the stream for ever.
TEST_F(HamlibRadioTest, AStreamingServerEndsInTheDialog) {
  server.streaming = true;
  observer->onAsk = [this] { server.streaming = false; };
  radio = MakeHamlibRadio(session);
  radio->Connect();
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(observer->notes[0], "the server sends what is not rigctld's protocol");
  EXPECT_TRUE(radio->Connected());
  observer->notes.clear();
  server.streaming = true;
  radio->ReadStatus({});
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(observer->notes[0], "the server sends what is not rigctld's protocol");
}

// While the server is looked for, the clock in the title bar runs.
TEST_F(HamlibRadioTest, TheClockRunsWhileTheServerIsLookedFor) {
  server.silent = true;
  observer->onAsk = [this] { server.silent = false; };
  radio = MakeHamlibRadio(session);
  radio->Connect();
  EXPECT_GE(observer->identifying, 4);
  EXPECT_TRUE(radio->Connected());
}

// The link-failure dialog says what failed: the server that closed, by its
// address; a child rigctld that ended, with its last words; a radio that
// does not answer, with what to check.
TEST_F(HamlibRadioTest, TheFailureSaysWhatFailed) {
  HamlibRadio& link = Connected();
  EXPECT_EQ(observer->tried, (std::vector<std::string>{"fake:4532"}));
  server.closed = true;
  link.ReadStatus({});
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(observer->notes[0], "the server at fake:4532 closed the connection");

  // A child rigctld for a model without a device: the device it opens.
  SessionOptions options = TestRig::DefaultOptions();
  options.hamlib.model = 3073;
  session.options = options;
  rig.links.customRigctld = [this](const RigctldStart& start) -> std::unique_ptr<SerialLink> {
    if (start.model != 3073) return nullptr;
    server.closed = false;
    return std::make_unique<FakeRigctldLink>(rig.clock, server);
  };
  observer->notes.clear();
  observer->tried.clear();
  radio = MakeHamlibRadio(session);
  radio->Connect();
  EXPECT_EQ(observer->tried, (std::vector<std::string>{"/dev/ttyS0 (rigctld's default)"}));
  server.lastWords = "rig_open: error = IO error\\x1B[0m";
  server.closed = true;
  radio->ReadStatus({});
  ASSERT_EQ(observer->notes.size(), 1u);
  EXPECT_EQ(observer->notes[0], "rigctld ended: rig_open: error = IO error\\x1B[0m");
}

}  // namespace
}  // namespace velmaro
