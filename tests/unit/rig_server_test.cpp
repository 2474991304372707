// The rig server in-process on the simulated radio and a virtual clock:
// reads from a fresh status touch no wire, settings go out at the step
// boundary and show at once, the program's own work makes them busy, and a
// transmitter a client keyed goes back to receive when the client goes,
// falls silent, fails or the program ends.

#include "server/rig_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/main_screen.h"
#include "core/status_poll.h"
#include "platform/process/process.h"
#include "platform/terminal/key_codes.h"
#include "radio/radio_text.h"
#include "screen/positions.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::TestRig;
using Commands = std::vector<std::string>;

// Clients as lines queued by the test and the text sent back to each.
class FakeLineServer : public LineServer {
 public:
  void Line(int client, const std::string& text) { waiting.push_back({client, text}); }
  void Go(int client) { gone.push_back(client); }
  // A line that arrives at a virtual time of the clock; onTake sees it
  // before it is carried out.
  void LineAt(const Clock& clock, double when, int client, const std::string& text) {
    timed.push_back({&clock, when, client, text});
  }

  bool NextLine(int& client, std::string& line) override {
    if (waiting.empty() && !timed.empty() && timed.front().clock->Now() >= timed.front().when) {
      waiting.push_back({timed.front().client, timed.front().text});
      timed.pop_front();
      if (onTake) onTake(waiting.back().second);
    }
    if (waiting.empty()) return false;
    client = waiting.front().first;
    line = waiting.front().second;
    waiting.pop_front();
    return true;
  }
  bool HasLine() const override { return !waiting.empty(); }
  void Send(int client, std::string_view text) override { sent[client] += text; }
  void Close(int client) override { closed.push_back(client); }
  std::vector<int> TakeGone() override {
    std::vector<int> taken;
    taken.swap(gone);
    return taken;
  }
  int Clients() const override { return 2; }
  std::string PeerName(int client) const override { return "127.0.0.1:5000" + std::to_string(client); }
  void Keep(int client, bool kept) override {
    if (kept) {
      keptClients.insert(client);
    } else {
      keptClients.erase(client);
    }
  }

  struct Timed {
    const Clock* clock;
    double when;
    int client;
    std::string text;
  };
  std::deque<std::pair<int, std::string>> waiting;
  std::deque<Timed> timed;
  std::function<void(const std::string&)> onTake;
  std::map<int, std::string> sent;
  std::vector<int> gone, closed;
  std::set<int> keptClients;
};

class RigServerTest : public ::testing::Test {
 protected:
  RigServerTest() {
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    state.modelIndex = 1;
    state.modelName = "TS-940S";
    state.port = "1";
    state.mainScreenActive = true;
    ReadStatus(session, state.statusText);
    ShowStatus(session);
    server = std::make_unique<RigServer>(
        session, lines, RigServerHooks{[this] { ReadStatus(session, state.statusText); }, [this] { ShowStatus(session); }});
    TakeCommands();
  }

  test::SimLine& line() { return *rig.links.Line("sim:1"); }
  Commands TakeCommands() {
    Commands texts = line().CommandTexts();
    line().commands.clear();
    return texts;
  }
  // How many receive commands went out (since the last TakeCommands).
  long RxCount() {
    const Commands sent = line().CommandTexts();
    return std::count(sent.begin(), sent.end(), "RX;");
  }
  // The space bar on the main screen.
  void ToggleTransmitForTest() {
    rig.keyboard.Press(" ");
    rig.waiter.giveUpAt = rig.clock.now + 0.2;
    try {
      RunMainLoop(session);
    } catch (const test::ScriptEnded&) {
    }
    rig.waiter.giveUpAt = kNever;
  }
  // What client 1 is answered to a line at a step boundary.
  std::string Ask(const std::string& text, int client = 1) {
    lines.Line(client, text);
    rig.ticker.Service();
    std::string answer = lines.sent[client];
    lines.sent[client].clear();
    return answer;
  }

  TestRig rig;
  Session& session = *rig.session;
  RigState& state = session.rig;
  FakeLineServer lines;
  std::unique_ptr<RigServer> server;
};

TEST_F(RigServerTest, AFreshStatusAnswersReadsWithoutTheLine) {
  EXPECT_EQ(Ask("f"), "14195000\n");
  EXPECT_EQ(Ask("m"), "USB\n2400\n");
  EXPECT_EQ(TakeCommands(), Commands{});
  // Older than a second: the radio is asked.
  rig.clock.now += 1.5;
  EXPECT_EQ(Ask("f"), "14195000\n");
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;"}));
  // A key may have changed the radio: the next read asks it again.
  state.statusTime = -1;
  EXPECT_EQ(Ask("v"), "VFOA\n");
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;"}));
}

TEST_F(RigServerTest, ASettingGoesOutAndShowsAtOnce) {
  // Each setting reads back only what it changed.
  EXPECT_EQ(Ask("F 7074000"), "RPRT 0\n");
  EXPECT_EQ(TakeCommands(), (Commands{"FA00007074000;", "FA;"}));
  EXPECT_EQ(rig.Text(6, 62, 10), " 7.074.00 ");
  EXPECT_EQ(Ask("f"), "7074000\n");
  EXPECT_EQ(Ask("M LSB 0"), "RPRT 0\n");
  EXPECT_EQ(TakeCommands(), (Commands{"MD1;", "LK;"}));
  EXPECT_EQ(rig.Text(13, 67, 5), " LSB ");
  EXPECT_EQ(Ask("S 1 VFOB"), "RPRT 0\n");
  EXPECT_EQ(TakeCommands(), (Commands{"SP1;", "LK;"}));
  EXPECT_EQ(rig.Text(7, 3, 5), "SPLIT");
  EXPECT_EQ(Ask("I 7080000"), "RPRT 0\n");
  EXPECT_EQ(TakeCommands(), (Commands{"FB00007080000;", "FB;"}));
  EXPECT_EQ(rig.Text(7, 62, 10), " 7.080.00 ");
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  EXPECT_EQ(TakeCommands(), (Commands{"TX;", "LK;"}));
  EXPECT_EQ(Ask("t"), "1\n");
  EXPECT_EQ(Ask("T 0"), "RPRT 0\n");
  EXPECT_EQ(TakeCommands(), (Commands{"RX;", "LK;"}));
  // The radio agrees with what the fresh status says: a full read finds it.
  rig.clock.now += 1.5;
  EXPECT_EQ(Ask("m"), "LSB\n2400\n");
  EXPECT_EQ(Ask("s"), "1\nVFOB\n");
  EXPECT_EQ(Ask("f"), "7074000\n");
  EXPECT_EQ(Ask("t"), "0\n");
  TakeCommands();
  // A setting that changes nothing sends nothing.
  for (const char* same : {"F 7074000", "M LSB 0", "X LSB 0", "S 1 VFOB", "V VFOA"}) {
    SCOPED_TRACE(same);
    EXPECT_EQ(Ask(same), "RPRT 0\n");
    EXPECT_EQ(TakeCommands(), Commands{});
  }
  // A setting the radio refuses is reported, not its wished-for value.
  EXPECT_EQ(Ask("F 99000000"), "RPRT -9\n");
  EXPECT_EQ(Ask("\\get_freq"), "7074000\n");
  // The answers after it are in step.
  EXPECT_EQ(Ask("F 7075000"), "RPRT 0\n");
  EXPECT_EQ(Ask("m"), "LSB\n2400\n");
  // A key may have changed the radio: the status is read first (the VFO in
  // use), then the setting and its read-back.
  state.statusTime = -1;
  TakeCommands();
  EXPECT_EQ(Ask("F 7076000"), "RPRT 0\n");
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "FA00007076000;", "FA;"}));
  state.statusTime = -1;
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  // (Keyed in split, the status shows the transmit VFO, B: the other is A.)
  EXPECT_EQ(TakeCommands(), (Commands{"TX;", "IF;", "FA;"}));
}

// A request that waits ends the status poll after its exchange in progress,
// as a key does; the next poll runs whole, so the other VFO and the lock are
// still read under a steady stream of requests.
// The Kenwoods have one transmit command: the data input's "T 3" (and
// "T 2") key them with it, and the transmitter is watched as for "T 1".
TEST_F(RigServerTest, DataPttKeysAKenwoodWithItsOneTransmitCommand) {
  for (const char* keying : {"T 3", "T 2"}) {
    SCOPED_TRACE(keying);
    EXPECT_EQ(Ask(keying), "RPRT 0\n");
    EXPECT_EQ(TakeCommands(), (Commands{"TX;", "LK;"}));
    EXPECT_EQ(Ask("t"), "1\n");
    EXPECT_EQ(Ask("T 0"), "RPRT 0\n");
    EXPECT_EQ(TakeCommands(), (Commands{"RX;", "LK;"}));
  }
  // The transmitter's safety holds for it: the keying client goes, the radio receives.
  EXPECT_EQ(Ask("T 3"), "RPRT 0\n");
  TakeCommands();
  lines.Go(1);
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{"RX;"});
  EXPECT_FALSE(state.transmitting);
}

TEST_F(RigServerTest, AWaitingRequestCutsThePollShort) {
  session.platform.lines = &lines;
  lines.Line(1, "f");
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), Commands{"IF;"});
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), Commands{"IF;"});
  rig.ticker.Service();
  EXPECT_EQ(lines.sent[1], "14195000\n");
  StatusPoll(session);
  EXPECT_EQ(TakeCommands(), (Commands{"IF;", "FB;", "LK;"}));
  session.platform.lines = nullptr;
}

TEST_F(RigServerTest, TheProgramsOwnWorkMakesSettingsBusy) {
  // An operation that runs exchanges of its own pauses the poll.
  state.pollEnabled = false;
  EXPECT_EQ(Ask("F 7000000"), "RPRT -14\n");
  EXPECT_EQ(Ask("f"), "14195000\n");
  EXPECT_EQ(TakeCommands(), Commands{});
  state.pollEnabled = true;
  // The program blocks for one key (the exit question, the link-failure dialog).
  lines.Line(1, "T 1");
  lines.Line(1, "t");
  rig.ticker.ServiceBlocked();
  EXPECT_EQ(lines.sent[1], "RPRT -14\n0\n");
  EXPECT_EQ(TakeCommands(), Commands{});
  // While the ticker is suspended nothing is taken; the next boundary takes it.
  lines.sent[1].clear();
  lines.Line(1, "f");
  rig.ticker.Suspend();
  rig.ticker.Service();
  EXPECT_EQ(lines.sent[1], "");
  rig.ticker.Resume();
  rig.ticker.Service();
  EXPECT_EQ(lines.sent[1], "14195000\n");
}

TEST_F(RigServerTest, AKeyedClientThatGoesLeavesTheRadioReceiving) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  EXPECT_TRUE(state.transmitting);
  EXPECT_EQ(rig.Text(2, 35, 12), "TRANSMITTING");
  TakeCommands();
  lines.Go(1);
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{"RX;"});
  EXPECT_FALSE(state.transmitting);
  EXPECT_EQ(rig.Text(2, 35, 12), std::string(12, ' '));
  // Another client's going does not touch the radio.
  EXPECT_EQ(Ask("T 1", 2), "RPRT 0\n");
  TakeCommands();
  lines.Go(1);
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{});
  EXPECT_TRUE(state.transmitting);
}

// The rule: a client that keyed the transmitter and then says nothing for
// 10 seconds has the radio put back to receive; a word from it starts the
// 10 seconds again.
TEST_F(RigServerTest, TenSecondsOfSilenceFromTheKeyingClientUnkeyIt) {
  double heard = rig.clock.now;
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  TakeCommands();
  rig.clock.now = heard + 9.95;
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{});
  EXPECT_TRUE(state.transmitting);
  heard = rig.clock.now;
  EXPECT_EQ(Ask("t"), "1\n");
  TakeCommands();
  rig.clock.now = heard + 9.95;
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{}) << "9.95 s after its last word";
  EXPECT_TRUE(state.transmitting);
  rig.clock.now = heard + 10.05;
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{"RX;"}) << "10.05 s after its last word";
  EXPECT_FALSE(state.transmitting);
  EXPECT_EQ(rig.Text(2, 35, 12), std::string(12, ' '));
}

// A keyed client that goes while the program blocks for one key (the exit
// question, the about page, a dialog): the receive command goes straight
// onto the link, whole, and once; the fields are redrawn by the next poll.
TEST_F(RigServerTest, AKeyedClientThatGoesWhileAPageWaitsForOneKey) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  TakeCommands();
  const std::size_t before = line().wire.size();
  lines.Go(1);
  rig.ticker.ServiceBlocked();
  EXPECT_EQ(line().wire.substr(before), "RX;");
  EXPECT_EQ(TakeCommands(), Commands{"RX;"});
  EXPECT_FALSE(state.transmitting);
  EXPECT_TRUE(state.redrawStatus);
  // Nothing more at the next boundary.
  rig.ticker.Service();
  EXPECT_EQ(line().wire.substr(before), "RX;");
}

TEST_F(RigServerTest, AKeyedClientThatFallsSilentIsUnkeyed) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  TakeCommands();
  rig.clock.now += kPttSilenceSeconds - 1;
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{});
  EXPECT_EQ(Ask("t"), "1\n");  // a word from it: the time-out starts again
  TakeCommands();
  rig.clock.now += kPttSilenceSeconds + 0.5;
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{"RX;"});
  EXPECT_FALSE(state.transmitting);
}

TEST_F(RigServerTest, AKeyedClientWhoseRequestFailsIsUnkeyed) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  TakeCommands();
  line().silent = true;
  rig.clock.now += 1.5;
  EXPECT_EQ(Ask("f"), "RPRT -5\n");
  const Commands sent = TakeCommands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "RX;");
  EXPECT_FALSE(state.transmitting);
}

TEST_F(RigServerTest, TheSpaceBarsUnkeyingEndsTheWatch) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  TakeCommands();
  state.transmitting = false;  // the space bar sent "RX"
  rig.ticker.Service();
  lines.Go(1);
  rig.ticker.Service();
  EXPECT_EQ(TakeCommands(), Commands{});
}

// One owner of the transmitter: while one client holds it, another's
// "T 1" and "T 0" are refused and nothing goes to the radio; the owner keeps
// its place; once it has unkeyed, the other may key.
TEST_F(RigServerTest, OneClientHoldsTheTransmitterAtATime) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  TakeCommands();
  EXPECT_EQ(lines.keptClients, std::set<int>{1});
  EXPECT_EQ(Ask("T 1", 2), "RPRT -9\n");
  EXPECT_EQ(Ask("T 0", 2), "RPRT -9\n");
  EXPECT_EQ(Ask("+\\set_ptt 0", 2), "set_ptt: 0\nRPRT -9\n");
  EXPECT_EQ(TakeCommands(), Commands{});
  EXPECT_TRUE(state.transmitting);
  // Reads are everyone's.
  EXPECT_EQ(Ask("t", 2), "1\n");
  EXPECT_EQ(Ask("T 0"), "RPRT 0\n");
  EXPECT_EQ(lines.keptClients, std::set<int>{});
  EXPECT_EQ(Ask("T 1", 2), "RPRT 0\n");
  EXPECT_TRUE(state.transmitting);
}

// The keyboard's transmitter is its own: a client's "T" is refused, and the
// space bar unkeys a client's.
TEST_F(RigServerTest, TheKeyboardsTransmitterIsRefusedToClients) {
  ToggleTransmitForTest();
  ASSERT_TRUE(state.transmitting);
  TakeCommands();
  EXPECT_EQ(Ask("T 1"), "RPRT -9\n");
  EXPECT_EQ(Ask("T 0"), "RPRT -9\n");
  EXPECT_EQ(TakeCommands(), Commands{});
  ToggleTransmitForTest();
  EXPECT_FALSE(state.transmitting);
  TakeCommands();
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  ToggleTransmitForTest();
  EXPECT_FALSE(state.transmitting);
  EXPECT_EQ(RxCount(), 1);
}

// The title bar names who transmits (its \client_version, else its
// address, or the keyboard) and for how long; the clients field returns after.
TEST_F(RigServerTest, TheTitleBarShowsWhoTransmitsAndForHowLong) {
  rig.ticker.Arm([this] { StatusPoll(session); });
  EXPECT_EQ(Ask("\\client_version WSJTX 2.6.1\x07"), "RPRT 0\n");
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  rig.clock.now += 5.2;
  Ask("t");
  rig.ticker.Service();
  EXPECT_EQ(rig.Text(2, 48, 22), "WSJTX 2.6.1 0:05      ");
  EXPECT_EQ(Ask("T 0"), "RPRT 0\n");
  rig.clock.now += 1;
  rig.ticker.Service();
  EXPECT_EQ(rig.Text(2, 48, 22), "  Clients: 2          ");
  EXPECT_EQ(Ask("T 1", 2), "RPRT 0\n");
  rig.clock.now += 61;
  Ask("t", 2);
  rig.ticker.Service();
  EXPECT_EQ(rig.Text(2, 48, 22), "127.0.0.1:50002 1:01  ");
  EXPECT_EQ(Ask("T 0", 2), "RPRT 0\n");
  ToggleTransmitForTest();
  EXPECT_EQ(rig.Text(2, 48, 22), "keyboard 0:00         ");
  ToggleTransmitForTest();
}

// --tx-limit puts the radio back to receive, whoever keyed it; --tx-log
// has one line per transmission.
TEST_F(RigServerTest, TheTransmitLimitAndTheJournal) {
  session.options.txLimitSeconds = 30;
  session.options.txLogPath = rig.directory.path() + "/tx.log";
  rig.ticker.Arm([this] { StatusPoll(session); });
  EXPECT_EQ(Ask("\\client_version fldigi 4.1.23"), "RPRT 0\n");
  EXPECT_EQ(Ask("F 7040000"), "RPRT 0\n");
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  const double keyed = rig.clock.now;
  TakeCommands();
  // The client keeps talking; the exchanges take their time on the line.
  while (rig.clock.now < keyed + 29) {
    rig.clock.now += 1;
    Ask("t");
    rig.ticker.Service();
    ASSERT_TRUE(state.transmitting) << rig.clock.now - keyed;
  }
  EXPECT_EQ(RxCount(), 0);
  rig.clock.now = keyed + 30.5;
  rig.ticker.Service();
  EXPECT_FALSE(state.transmitting);
  EXPECT_EQ(RxCount(), 1);
  EXPECT_EQ(Ask("t"), "0\n");
  // The keyboard's transmission, under the limit, and its line.
  ToggleTransmitForTest();
  rig.clock.now += 2;
  ToggleTransmitForTest();
  // The keyboard's past the limit goes back to receive too.
  ToggleTransmitForTest();
  ASSERT_TRUE(state.transmitting);
  TakeCommands();
  rig.clock.now += 30.5;
  rig.ticker.Service();
  EXPECT_FALSE(state.transmitting);
  EXPECT_EQ(RxCount(), 1);
  std::istringstream journal(rig.directory.Read("tx.log"));
  struct Entry {
    std::string start;
    double seconds;
    std::string frequency, mode, keyer;
  };
  std::vector<Entry> entries;
  for (std::string text; std::getline(journal, text);) {
    std::istringstream fields(text);
    Entry entry;
    fields >> entry.start >> entry.seconds >> entry.frequency >> entry.mode;
    std::getline(fields >> std::ws, entry.keyer);
    entries.push_back(entry);
  }
  ASSERT_EQ(entries.size(), 3u) << rig.directory.Read("tx.log");
  EXPECT_TRUE(entries[0].start.starts_with("2027-01-03T12:")) << entries[0].start;
  EXPECT_NEAR(entries[0].seconds, 30.5, 0.6);
  EXPECT_EQ(entries[0].frequency, "7040000");
  EXPECT_EQ(entries[0].mode, "USB");
  EXPECT_EQ(entries[0].keyer, "fldigi 4.1.23");
  EXPECT_NEAR(entries[1].seconds, 2.0, 0.6);
  EXPECT_EQ(entries[1].keyer, "keyboard");
  EXPECT_GE(entries[2].seconds, 30.0);
  EXPECT_LE(entries[2].seconds, 32.0);
  EXPECT_EQ(entries[2].keyer, "keyboard");
}

TEST_F(RigServerTest, TheEndOfTheProgramUnkeysAClientsTransmitter) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  TakeCommands();
  server.reset();
  EXPECT_NE(line().wire.rfind("RX;"), std::string::npos);
  EXPECT_EQ(line().wire.substr(line().wire.size() - 3), "RX;");
  EXPECT_FALSE(state.transmitting);
}

// A line with a byte outside ASCII is refused whole, and the client stays
// (a logger ends its morse text with one); commands it cannot be told from
// still end the connection once too many.
TEST_F(RigServerTest, ALineOutsideAsciiIsRefusedAndTheClientStays) {
  EXPECT_EQ(Ask(std::string(40, '\xe9')), "RPRT -1\n");
  EXPECT_EQ(Ask("b CQ CQ\xb0"), "RPRT -1\n");
  EXPECT_EQ(lines.closed, std::vector<int>{});
  EXPECT_EQ(Ask("f"), "14195000\n");
  EXPECT_EQ(Ask(std::string(40, '\x01')), "");
  EXPECT_EQ(lines.closed, std::vector<int>{1});
  EXPECT_EQ(Ask("q", 2), "RPRT 0\n");
  EXPECT_EQ(lines.closed, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// A request whose link fails until the link-failure dialog comes is answered
// while the dialog waits for its key, not when the user has answered.
TEST_F(RigServerTest, ARequestInTheLinkFailureDialogIsAnsweredAtOnce) {
  EXPECT_EQ(Ask("T 1"), "RPRT 0\n");
  rig.clock.now += 1.5;
  line().broken = true;
  session.link.failureCount = 6;
  rig.keyboard.PressAt(rig.clock.now + 30, "n");
  lines.Line(1, "f");
  try {
    rig.ticker.Service();
    ADD_FAILURE() << "the dialog's \"n\" did not end the program";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(lines.sent[1], "RPRT -6\n");
  EXPECT_FALSE(state.transmitting);
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// While a page waits for the user (the frequency being typed, the exit
// question, the mode list) a client's settings are carried out and answered,
// not refused as busy; what the input field stands over is drawn when the
// field has gone, not while it is typed in.
TEST_F(RigServerTest, ClientsAreServedWhileAPageWaitsForTheUser) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // at 0.5 s, then one a tenth of a second apart
    std::string close;              // the key that ends the wait, at 4 s
    std::string page;               // what the screen shows of the page meanwhile
  };
  const std::vector<Case> cases = {
      {"the frequency entry", {"b", "2", "1"}, "\x1b", "VFO B:  21"},
      {"the exit question", {"\x1b"}, "n", "ARE YOU SURE"},
      {"the mode list", {"m"}, "\x1b", "LSB"},
  };
  rig.ticker.Arm([this] { StatusPoll(session); });
  std::int64_t hertz = 7074000;
  for (const Case& c : cases) {
    rig.ticker.Retarget([this] { StatusPoll(session); });
    rig.waiter.giveUpAt = kNever;
    PaintMainScreen(session);
    TakeCommands();
    const double start = rig.clock.now;
    double at = start + 0.5;
    for (const std::string& key : c.keys) {
      rig.keyboard.PressAt(at, key);
      at += 0.1;
    }
    rig.keyboard.PressAt(start + 4, c.close);
    hertz += 1000;
    const std::string shown = FrequencyDisplay(hertz);
    lines.LineAt(rig.clock, start + 2, 1, "F " + std::to_string(hertz));
    lines.LineAt(rig.clock, start + 2.5, 1, "f");
    rig.waiter.wakeups = {start + 2, start + 2.5};
    std::string whileWaiting;
    std::string screenWhileWaiting;
    lines.onTake = [&](const std::string& text) {
      if (text == "f") {
        whileWaiting = rig.Row(7);
        screenWhileWaiting = rig.ScreenText();
      }
    };
    rig.waiter.giveUpAt = start + 6;
    try {
      RunMainLoop(session);
    } catch (const test::ScriptEnded&) {
    } catch (const ProgramExit& exit) {
      ADD_FAILURE() << c.name << ": ended with " << exit.status;
    }
    lines.onTake = nullptr;
    EXPECT_EQ(lines.sent[1], "RPRT 0\n" + std::to_string(hertz) + "\n") << c.name;
    const Commands sent = TakeCommands();
    char command[32];
    std::snprintf(command, sizeof command, "FA%011lld;", static_cast<long long>(hertz));
    EXPECT_NE(std::find(sent.begin(), sent.end(), command), sent.end()) << c.name;
    // The page still waited when the client's read came (VFO B's field
    // with what was typed while the client's setting of VFO A went out).
    EXPECT_NE(screenWhileWaiting.find(c.page), std::string::npos) << c.name << ":\n" << screenWhileWaiting;
    EXPECT_NE(rig.Row(6).find(shown), std::string::npos) << c.name << ": " << rig.Row(6);
    lines.sent.clear();
  }
}

// A client's "T 1" while a page is open keys the radio, and the page says
// so where its title bar shows, or in the memory page's status box where
// that page covers the title bar; its "T 0" takes the field away again.
TEST_F(RigServerTest, TheTransmitterShowsOnEveryPage) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // from the main screen
    ScreenPosition field;
    int blank;  // the attribute of the field's blanks
  };
  const ColorScheme& colors = state.colors;
  const std::vector<Case> cases = {
      {"the main screen", {}, {2, 35}, colors.frame},
      {"the memory page", {"o"}, {24, 61}, colors.inverse},
      {"the memory file chooser", {"o", keys::Function(4)}, {24, 61}, colors.inverse},
      {"the scan page", {"p"}, {2, 35}, colors.frame},
      {"the mode list", {"m"}, {2, 35}, colors.frame},
  };
  rig.ticker.Arm([this] { StatusPoll(session); });
  for (const Case& c : cases) {
    // Each case starts on the main screen, the last one's page left behind.
    rig.ticker.Retarget([this] { StatusPoll(session); });
    rig.waiter.giveUpAt = kNever;
    PaintMainScreen(session);
    TakeCommands();

    const double start = rig.clock.now;
    for (const std::string& key : c.keys) rig.keyboard.PressAt(start + 0.5, key);
    lines.LineAt(rig.clock, start + 2.5, 1, "T 1");
    lines.LineAt(rig.clock, start + 5.5, 1, "T 0");
    std::string keyed;
    int keyedAttribute = -1;
    lines.onTake = [&](const std::string& text) {
      if (text != "T 0") return;
      keyed = rig.Text(c.field.row, c.field.col, 12);
      keyedAttribute = rig.Attribute(c.field.row, c.field.col);
    };
    rig.waiter.giveUpAt = start + 8;
    try {
      RunMainLoop(session);
    } catch (const test::ScriptEnded&) {
    } catch (const ProgramExit& exit) {
      ADD_FAILURE() << c.name << ": ended with " << exit.status;
    }
    const Commands sent = TakeCommands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "TX;"), sent.end()) << c.name;
    EXPECT_EQ(lines.sent[1], "RPRT 0\nRPRT 0\n") << c.name;
    EXPECT_EQ(keyed, "TRANSMITTING") << c.name;
    EXPECT_EQ(keyedAttribute, colors.alert) << c.name;
    EXPECT_EQ(rig.Text(c.field.row, c.field.col, 12), std::string(12, ' ')) << c.name;
    EXPECT_EQ(rig.Attribute(c.field.row, c.field.col), c.blank) << c.name;
    lines.sent.clear();
  }
}

}  // namespace
}  // namespace velmaro
