/*
 * Drives RunMainLoop with scripted keys against a simulated radio and checks the commands on the
 * serial line, the tones, the screen cells and the session state. Each test first calls Start,
 * which builds a fresh rig, paints the main screen and forgets the commands of that paint. Then
 * keys are queued and the loop runs until ScriptEnded or ProgramExit is thrown; the helpers catch
 * these, so the state left behind can be looked at. Keys, polls and commands are placed on the
 * rig's own clock, so a key can fall in the middle of a radio exchange. No periodic poll runs
 * unless a test arms the ticker itself, which keeps the other command lists free of its queries.
 */
#include "core/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/main_screen.h"
#include "core/status_poll.h"
#include "platform/process/process.h"
#include "platform/terminal/key_codes.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::ScriptEnded;
using test::SimLine;
using test::TestRig;
using Commands = std::vector<std::string>;
using Texts = std::vector<std::tuple<int, int, std::string>>;

// What the repaint of the lower screen asks the radio: the forced poll and the lock.
const Commands kRepaint = {"IF;", "FB;", "LK;", "LK;"};

// Takes the first list by value, so shared lists such as kRepaint stay as they are. The result is
// in sending order, since the tests compare whole lists and not sets.
Commands Join(Commands first, const Commands& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Gives the session the same device name that Start opens, "sim:1" for model 1, so that the
// session's COM1 and the line the test inspects are one and the same.
SessionOptions OptionsFor(int model) {
  SessionOptions options = TestRig::DefaultOptions();
  options.com1Device = "sim:" + std::to_string(model);
  return options;
}

// Start must run before any other helper: until then session and state are null and there is no
// rig.
class MainLoopTest : public ::testing::Test {
 protected:
  // A session on the main screen with a radio of the model on COM1, its
  // status read once; the timer event is not armed.
  void Start(int model) {
    // A second Start in one test destroys the earlier rig together with its session, so both raw
    // pointers have to be taken again right after it. The table tests rely on this to begin each
    // case with nothing left over.
    rig = std::make_unique<TestRig>(OptionsFor(model));
    session = rig->session.get();
    state = &session->rig;
    device = "sim:" + std::to_string(model);
    std::string error;
    // The channel has to be in place before the paint below, because painting the main screen
    // already queries the radio.
    session->link.channel = rig->links.Open(device, error);
    state->modelIndex = static_cast<std::int16_t>(model);
    state->modelName = "RADIO";
    state->port = "1";
    state->otherPort = "2";
    PaintMainScreen(*session);
    // Drops the queries of the first paint, so that a test sees just what its own keys caused.
    TakeCommands();
  }

  SimLine& line() { return *rig->links.Line(device); }
  // Copies the texts first and clears afterwards; a second call returns only what was sent since
  // the first one.
  std::vector<std::string> TakeCommands() {
    std::vector<std::string> texts = line().CommandTexts();
    line().commands.clear();
    return texts;
  }
  // One string is one key, even where an extended key takes several bytes. All keys are queued
  // without a delay, so they are already waiting when the loop handles the first of them.
  void Press(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) rig->keyboard.Press(key);
  }
  // Runs the main loop until the scripted keys are used up.
  void RunUntilScriptEnds() {
    // ScriptEnded unwinds out of the loop once no key is left, and that is the normal end here.
    // ProgramExit is not caught, so a loop that ends the program by surprise fails the test.
    try {
      RunMainLoop(*session);
    } catch (const ScriptEnded&) {
    }
  }
  // Runs the main loop until the program ends; its exit status.
  int RunUntilExit() {
    // The reverse of the helper above: the program's end is expected, and a script that runs out
    // before it lets ScriptEnded escape and fails the test.
    try {
      RunMainLoop(*session);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    // Reached only if the loop returns without throwing; -1 differs from the status 0 the tests
    // ask for.
    return -1;
  }

  // Owns the session; the two pointers below point into it and become stale when the rig is
  // replaced.
  std::unique_ptr<TestRig> rig;
  Session* session = nullptr;
  RigState* state = nullptr;
  std::string device;
};

// One row of the key table: the keys to press on a model, the flags to set beforehand, and what
// must come of it. Commands and tones are compared as complete lists, so an empty list demands
// that nothing was sent or sounded; an empty texts list just means that the screen is not looked
// at.
struct KeyCase {
  const char* name;
  int model;
  std::vector<std::string> keys;
  std::function<void(RigState&)> preset;
  Commands commands;
  std::vector<int> tones;
  Texts texts;
};

void NoPreset(RigState&) {}

// Runs a table of cases, each with its own rig, that ties each key to the exact commands, tones
// and screen cells it causes, including the refusals on the receiver, model 5.
TEST_F(MainLoopTest, EveryKeyOfTheMainScreenSendsItsCommands) {
  using keys::Extended;
  const std::string right = Extended(keys::kRight), left = Extended(keys::kLeft);
  const std::string pgUp = Extended(keys::kPgUp), pgDn = Extended(keys::kPgDn);
  const std::string down = Extended(keys::kDown), up = Extended(keys::kUp);
  // These presets change the session only and leave the simulated radio as it was. That "l" then
  // sends LK0; with no query before it shows that the toggles go by the program's own flag.
  auto lock = [](RigState& s) { s.lockOn = true; };
  auto split = [](RigState& s) { s.splitOn = true; };
  auto rit = [](RigState& s) { s.ritOn = true; };
  auto xit = [](RigState& s) { s.xitOn = true; };
  auto transmitting = [](RigState& s) { s.transmitting = true; };
  auto onVfoB = [](RigState& s) { s.status.vfo = Vfo::kB; };
  // Ten cells is the width of the whole XIT field, as in "XIT: +0.50", so switching off must clear
  // the offset along with the label.
  const std::string blanks10(10, ' ');
  // The field when on, such as "+0.50 KHz.  <\x1b\x1a>", takes 16 cells from column 59. "off" with
  // 14 blanks covers 17, so nothing of the longer text may remain.
  const std::string ritOff = "off" + std::string(14, ' ');
  // Starts at column 65, behind the five cells of the offset and a blank, so the check does not
  // depend on the offset's value. The two bytes in the brackets are the left and right arrows of
  // code page 437.
  const std::string ritOn = "KHz.  <\x1b\x1a>";

  // Frequencies travel as 11 digits in Hz. The tuning cases begin at 14.195.00 MHz: PgUp asks FA;
  // and sends the answer plus 10 Hz, 00014195010, shown as 14.195.01, while "u" adds 1,000,000 Hz
  // and sends 00015195000. In the "a" case 7.05 is typed over the frequency already in the field
  // and the tail of it stays: 14.195.00 becomes 7.0595.00, sent as 00007059500.
  const KeyCase cases[] = {
      {"l locks", 1, {"l"}, NoPreset, {"LK1;"}, {}, {{8, 3, "LOCK"}}},
      {"l unlocks", 1, {"l"}, lock, {"LK0;"}, {}, {{8, 3, "    "}}},
      {"s splits", 1, {"s"}, NoPreset, {"SP1;"}, {}, {{7, 3, "SPLIT"}}},
      {"s ends split", 1, {"s"}, split, {"SP0;"}, {}, {{7, 3, "     "}}},
      {"x switches XIT on", 1, {"x"}, NoPreset, {"XT1;"}, {}, {{10, 54, "XIT:"}}},
      {"x switches XIT off", 1, {"x"}, xit, {"XT0;"}, {}, {{10, 54, blanks10}}},
      {"r switches RIT on", 1, {"r"}, NoPreset, {"RT1;"}, {}, {{9, 65, ritOn}}},
      {"r switches RIT off", 1, {"r"}, rit, {"RT0;"}, {}, {{9, 59, ritOff}}},
      {"z zeroes the offset", 1, {"z"}, NoPreset, {"RC;"}, {}, {}},
      {"Right steps the offset up", 1, {right}, rit, {"RU;", "IF;", "FB;"}, {}, {}},
      {"M acts as Right", 1, {"M"}, xit, {"RU;", "IF;", "FB;"}, {}, {}},
      {"Left steps the offset down", 1, {left}, xit, {"RD;", "IF;", "FB;"}, {}, {}},
      {"K acts as Left", 1, {"K"}, rit, {"RD;", "IF;", "FB;"}, {}, {}},
      {"offset keys without RIT or XIT do nothing", 1, {right, left}, NoPreset, {}, {}, {}},
      {"PgUp tunes up", 1, {pgUp}, NoPreset, {"FA;", "FA00014195010;"}, {}, {{6, 62, "14.195.01 "}}},
      {"I acts as PgUp", 1, {"I"}, NoPreset, {"FA;", "FA00014195010;"}, {}, {}},
      {"PgDn tunes down", 1, {pgDn}, NoPreset, {"FA;", "FA00014194990;"}, {}, {{6, 62, "14.194.99 "}}},
      {"Q acts as PgDn", 1, {"Q"}, NoPreset, {"FA;", "FA00014194990;"}, {}, {}},
      {"space transmits", 1, {" "}, NoPreset, {"TX;"}, {}, {{2, 35, "TRANSMITTING"}}},
      {"space receives", 1, {" "}, transmitting, {"RX;"}, {}, {{2, 35, std::string(12, ' ')}}},
      // No extended key keys the transmitter: Alt+D shares the space bar's code.
      {"Alt+D does not transmit", 1, {keys::Alt('d')}, NoPreset, {}, {750}, {{2, 35, std::string(12, ' ')}}},
      {"Alt+D does not receive", 1, {keys::Alt('d')}, transmitting, {}, {750}, {}},
      {"= copies VFO A into VFO B", 1, {"="}, NoPreset, {"FB00014195000;"}, {}, {}},
      {"F3 acts as =", 1, {keys::Function(3)}, NoPreset, {"FB00014195000;"}, {}, {}},
      {"= on VFO B copies it into VFO A", 1, {"="}, onVfoB, {"FA00007050000;"}, {}, {}},
      {"= keeps the 10 Hz digit on the TS-811", 2, {"="}, [](RigState& s) { s.vfoAText = "430.100.05"; },
       {"FB00430100050;"}, {}, {}},
      {"= copies 1296 MHz whole on the TS-790A", 7, {"="}, [](RigState& s) { s.vfoAText = "1296.100.05"; },
       {"FB01296100050;"}, {}, {}},
      {"v switches the VFO", 1, {"v"}, NoPreset, {"FN1;"}, {}, {}},
      {"u steps a megahertz up", 1, {"u"}, NoPreset, {"FA;", "FA00015195000;"}, {}, {}},
      {"d steps a megahertz down", 1, {"d"}, NoPreset, {"FA;", "FA00013195000;"}, {}, {}},
      {"m changes the mode", 1, {"m", down, "\r"}, NoPreset, Join({"MD3;"}, kRepaint), {}, {}},
      {"m and Esc changes nothing", 1, {"m", up, "\x1b"}, NoPreset, kRepaint, {}, {}},
      {"a enters VFO A", 1, {"a", "7", ".", "0", "5", "\r"}, NoPreset, Join({"FA00007059500;"}, kRepaint), {}, {}},
      {"b enters VFO B", 1, {"b", "7", ".", "0", "5", "\r"}, NoPreset, Join({"FB00007055000;"}, kRepaint), {}, {}},
      {"Esc and n", 1, {"\x1b", "n"}, NoPreset, kRepaint, {1500}, {}},
      {"keys without a command are refused", 1, {"A", "q", up, keys::Function(1), "\r"}, NoPreset, {},
       {750, 750, 750, 750, 750}, {}},
      {"the TS-950S switches with FR", 8, {"v"}, NoPreset, {"FR1;"}, {}, {}},
      {"the receiver refuses split", 5, {"s"}, NoPreset, {}, {750}, {{7, 3, "     "}}},
      {"the receiver refuses XIT", 5, {"x"}, NoPreset, {}, {750}, {}},
      {"the receiver refuses RIT", 5, {"r"}, NoPreset, {}, {750}, {}},
      {"the receiver refuses offset steps", 5, {right, left, "M", "K"}, rit, {}, {750, 750, 750, 750}, {}},
      {"the receiver refuses transmit", 5, {" "}, NoPreset, {}, {750}, {{2, 35, std::string(12, ' ')}}},
      {"the receiver ignores z", 5, {"z"}, NoPreset, {}, {}, {}},
      {"the receiver locks", 5, {"l"}, NoPreset, {"LK1;"}, {}, {}},
      {"the receiver switches VFOs", 5, {"v"}, NoPreset, {"FN1;"}, {}, {}},
      {"the receiver tunes", 5, {pgUp}, NoPreset, {"FA;", "FA00014195010;"}, {}, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.model);
    // Has to come after Start, whose paint polls the radio and would set the flags back to the
    // radio's own state.
    c.preset(*state);
    Press(c.keys);
    RunUntilScriptEnds();
    EXPECT_EQ(TakeCommands(), c.commands);
    EXPECT_EQ(rig->tone.Pitches(), c.tones);
    // The length of the expected text decides how many cells are read, which is why an erased
    // field is given as a run of blanks and not as an empty string.
    for (const auto& [row, col, text] : c.texts) {
      EXPECT_EQ(rig->Text(row, col, static_cast<int>(text.size())), text) << "row " << row << " col " << col;
    }
  }
}

// Presses each toggle twice with no preset, so the second command of a pair is right only if the
// first key press updated the flag.
TEST_F(MainLoopTest, TogglesFollowTheirFlags) {
  Start(1);
  Press({"l", "l", "s", "s", "r", "r", "x", "x", " ", " "});
  RunUntilScriptEnds();
  EXPECT_EQ(TakeCommands(), (Commands{"LK1;", "LK0;", "SP1;", "SP0;", "RT1;", "RT0;", "XT1;", "XT0;", "TX;", "RX;"}));
  EXPECT_FALSE(state->lockOn || state->splitOn || state->ritOn || state->xitOn || state->transmitting);
}

// One offset step with both RIT and XIT on: the new offset must show up in both fields, and keys
// already waiting must be dropped.
TEST_F(MainLoopTest, OffsetStepShowsTheNewOffsetAndLosesTheKeysThatCameMeanwhile) {
  Start(1);
  // FrontPanel changes the radio behind the program's back and is not recorded as a command. The
  // session's flags are therefore set by hand below, as no poll tells the program.
  line().radio->FrontPanel("RT1;");
  state->ritOn = true;
  state->xitOn = true;
  const std::string right = keys::Extended(keys::kRight);
  // Three keys are waiting, yet a single RU; is expected: handling the first one empties the
  // queue, so a held arrow key cannot run on after its release.
  Press({right, right, right});
  RunUntilScriptEnds();
  EXPECT_EQ(TakeCommands(), (Commands{"RU;", "IF;", "FB;"}));
  EXPECT_NE(state->offsetText, "+0.00");
  // Compares with the offset worked out from the status text, so the test does not depend on the
  // size of the radio's step.
  EXPECT_EQ(state->offsetText, OffsetText(state->statusText));
  const std::string ritField = state->offsetText + " KHz.  <\x1b\x1a>";
  EXPECT_EQ(rig->Text(9, 59, static_cast<int>(ritField.size())), ritField);
  EXPECT_EQ(rig->Text(10, 54, 10), "XIT: " + state->offsetText);
  EXPECT_TRUE(state->pollEnabled);
}

// The session is marked as transmitting on purpose: even then, leaving sends no RX; or any other
// command.
TEST_F(MainLoopTest, EscAndYClearsTheScreenSavesAndEndsWithoutAWordToTheRadio) {
  Start(1);
  state->transmitting = true;
  Press({"\x1b", "y"});
  EXPECT_EQ(RunUntilExit(), 0);
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_TRUE(rig->directory.Exists("VELMARO.CNF"));
  // The screen text has one newline for each of the 25 rows, so 25 newlines alone mean that all
  // rows are empty.
  EXPECT_EQ(rig->ScreenText(), std::string(25, '\n'));
  EXPECT_EQ(rig->tone.Pitches(), (std::vector<int>{1500}));
}

// Asks the exit question twice, answering "n" and then a capital "Y", and records when polls ran.
// Between the answer at 3.5 s and the next Esc at 5.5 s there is time for polls to resume.
TEST_F(MainLoopTest, ExitQuestionWaitsForOneKeyWithoutThePoll) {
  Start(1);
  std::vector<double> polls;
  rig->ticker.Arm([&] {
    polls.push_back(rig->clock.now);
    StatusPoll(*session);
  });
  const double start = rig->clock.now;
  // Pressed at once, so the question already stands when the first poll would fall due a second
  // later.
  rig->keyboard.Press("\x1b");
  rig->keyboard.PressAt(start + 3.5, "n");
  rig->keyboard.PressAt(start + 5.5, "\x1b");
  rig->keyboard.PressAt(start + 6.0, "Y");
  EXPECT_EQ(RunUntilExit(), 0);
  // Polls before the question and after the answer, none while it waited.
  ASSERT_FALSE(polls.empty());
  // Both ends of the interval are left out, since a poll at the very moment of the answer is
  // allowed.
  for (double when : polls) EXPECT_FALSE(when > start && when < start + 3.5) << when - start;
  EXPECT_FALSE(rig->directory.Read("VELMARO.CNF").empty());
}

TEST_F(MainLoopTest, TheQuestionIsShownAndAnsweringNoRestoresTheKeyHelp) {
  Start(1);
  // What the terminal showed each time the program blocked.
  std::vector<std::pair<CellPage, CursorState>> shown;
  // Runs each time the program is about to wait for input. Present brings the terminal up to date
  // first, so the copies hold what a user would see at that moment.
  rig->waiter.SetBeforeBlock([&] {
    session->Present();
    shown.emplace_back(rig->terminal.shown, rig->terminal.shownCursor);
  });
  rig->keyboard.Press("\x1b");
  rig->keyboard.PressAt(rig->clock.now + 1, "n");
  // Read before the loop runs, for comparison once the question has been taken away. The text
  // fills columns 44 to 70.
  const std::string help = rig->Text(24, 44, 27);
  EXPECT_EQ(help, "<Esc>  EXIT VELMARO Program");
  RunUntilScriptEnds();
  ASSERT_FALSE(shown.empty());
  // Esc was queued before the start, so the first wait is the one for the answer, and the front
  // entry shows the question.
  const auto& [page, cursor] = shown.front();
  std::string question;
  // Columns 56 to 76 hold the 21 characters of the question. The page is a flat array of 80 cells
  // a row, so row 24, column 56 is index 23 * 80 + 55 = 1895. The cursor belongs in column 77,
  // right behind it.
  for (int col = 56; col < 77; ++col)
    question += static_cast<char>(page[static_cast<std::size_t>(23 * 80 + col - 1)].character);
  EXPECT_EQ(question, " ARE YOU SURE (Y/N)? ");
  EXPECT_EQ(page[23 * 80 + 55].attribute, state->colors.inverse);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 24);
  EXPECT_EQ(cursor.column, 77);
  // After the answer: the key help again, the cursor hidden, every field redrawn.
  EXPECT_EQ(rig->Text(24, 44, 27), help);
  // The question reached six columns past the end of the help text, so writing the help again is
  // not enough; the cells behind it must be blanked too.
  EXPECT_EQ(rig->Text(24, 71, 8), std::string(8, ' '));
  EXPECT_FALSE(session->screen.cursor.visible);
  EXPECT_EQ(state->lastStatus, state->statusText);
}

// Sets the request with no key queued: the loop has to look at the flag itself instead of waiting
// for input first.
TEST_F(MainLoopTest, RepaintRequestIsActedOnWithoutAKey) {
  Start(1);
  state->repaintPending = true;
  // Cleared so that the later check can only succeed through a real repaint.
  state->mainScreenActive = false;
  RunUntilScriptEnds();
  EXPECT_FALSE(state->repaintPending);
  EXPECT_TRUE(state->mainScreenActive);
  EXPECT_EQ(TakeCommands(), kRepaint);
  EXPECT_EQ(rig->Text(1, 22, 37), " VELMARO Kenwood Radio Control V1.02 ");
}

// Lets four polls run, changes the radio from its front panel after the second, and checks that
// the display state follows without any key.
TEST_F(MainLoopTest, TheDisplayFollowsTheRadioOnceASecond) {
  Start(1);
  int polls = 0;
  rig->ticker.Arm([&] {
    StatusPoll(*session);
    if (++polls == 2) line().radio->FrontPanel("MD3;FA00007100000;SP1;");
  });
  const double start = rig->clock.now;
  // Half a second after the fourth poll and before the fifth, which is why exactly four are
  // expected.
  rig->keyboard.PressAt(start + 4.5, "\x1b");
  rig->keyboard.PressAt(start + 4.6, "y");
  RunUntilExit();
  EXPECT_EQ(polls, 4);
  std::vector<double> queries;
  for (const auto& command : line().commands) {
    if (command.text == "IF;") queries.push_back(command.when - start);
  }
  ASSERT_EQ(queries.size(), 4u);
  // Query 0 is due at 1.0 s, query 3 at 4.0 s. The tolerance of 0.05 s leaves room for the time
  // the bytes take on the line.
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_NEAR(queries[i], 1.0 + static_cast<double>(i), 0.05);
  // The last poll before the exit question saw the front panel's changes.
  EXPECT_EQ(state->modeName, "CW");
  EXPECT_EQ(state->vfoAText, "7.100.00");
  EXPECT_TRUE(state->splitOn);
}

// A key that comes while the once-a-second poll is on the wire waits for
// the exchange in progress only: the rest of that poll is not sent, and the
// next poll runs whole.
TEST_F(MainLoopTest, AKeyDuringThePollWaitsForOneExchangeAtMost) {
  // 4800 bit/s, 11 bits a byte: IF; and its 38 bytes, FB; and 14, LK; and 4.
  const double byte = 11.0 / 4800;
  // A byte takes about 2.29 ms, so the three exchanges of a poll end 41, 58 and 65 bytes after its
  // start: at about 94.0, 132.9 and 149.0 ms.
  const double ifEnd = 41 * byte, fbEnd = ifEnd + 17 * byte, lkEnd = fbEnd + 7 * byte;
  struct Case {
    const char* name;
    double keyAt;  // after the poll's start
    double sentBy;  // when the poll's exchange in progress ends
    Commands before;  // what the poll sent before the key's command
  };
  // The second case puts the key 1 ms before the end of IF; it must still go out ahead of FB;.
  const Case cases[] = {
      {"during IF", 0.010, ifEnd, {"IF;"}},
      {"at the end of IF", ifEnd - 0.001, ifEnd, {"IF;"}},
      {"during FB", ifEnd + 0.010, fbEnd, {"IF;", "FB;"}},
      {"during LK", fbEnd + 0.003, lkEnd, {"IF;", "FB;", "LK;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(1);
    rig->ticker.Arm([this] { StatusPoll(*session); });
    // The ticker fires for the first time one second after it is armed, so this must be taken from
    // the same moment.
    const double pollAt = rig->clock.now + 1.0;
    rig->keyboard.PressAt(pollAt + c.keyAt, "l");
    // Leaves half a second after the next poll begins, enough for its 149 ms, before the run is
    // ended.
    rig->waiter.giveUpAt = pollAt + 1.5;
    RunUntilScriptEnds();

    std::vector<std::string> texts;
    // Stays 0 if LK1; was never sent, and the check against keyAt catches that. In the first case
    // the latest time allowed is 45 bytes plus 1 ms, about 104.1 ms after the poll began.
    double lockSent = 0;
    for (const auto& command : line().commands) {
      texts.push_back(command.text);
      if (command.text == "LK1;") lockSent = command.when - pollAt;
    }
    // The key's own four bytes, and a millisecond for the program.
    EXPECT_LE(lockSent, c.sentBy + 4 * byte + 0.001);
    EXPECT_GE(lockSent, c.keyAt);
    // For a key during IF this is IF; LK1; IF; FB; LK;, which means the broken-off poll is not
    // resumed and the next one starts from its beginning.
    const Commands expected = Join(Join(c.before, {"LK1;"}), {"IF;", "FB;", "LK;"});
    ASSERT_GE(texts.size(), expected.size());
    // Anything sent later is cut off. The assertion before it makes sure that this only shortens
    // the list.
    texts.resize(expected.size());
    EXPECT_EQ(texts, expected);
  }
}

// After the switch the two port names have changed places, and the help line offers COM1, the port
// just left, as the next one to select.
TEST_F(MainLoopTest, SelectRadioConnectsTheOtherPortAndRepaints) {
  Start(1);
  Press({"i"});
  RunUntilScriptEnds();
  EXPECT_EQ(state->port, "2");
  EXPECT_EQ(state->otherPort, "1");
  EXPECT_EQ(state->modelIndex, 9);
  const Commands com2 = rig->links.Line("sim:9")->CommandTexts();
  EXPECT_NE(std::find(com2.begin(), com2.end(), "ID;"), com2.end());
  EXPECT_NE(std::find(com2.begin(), com2.end(), "IF;"), com2.end());
  EXPECT_EQ(rig->Text(22, 44, 34), "<I>  Select RADIO on I/O port COM1");
  EXPECT_TRUE(state->mainScreenActive);
}

// Key i with COM2's device missing: the program goes on with the radio on
// COM1, its link untouched; the bottom border says why until the next key.
TEST_F(MainLoopTest, SelectRadioWithTheOtherDeviceMissingSaysWhyAndStays) {
  Start(1);
  rig->links.Attach("sim:9", 9);
  rig->links.refused.push_back("sim:9");
  // Kept from before the key, to prove later that the notice is removed without a trace.
  const std::string border = rig->Row(25);
  Press({"i"});
  RunUntilScriptEnds();
  EXPECT_EQ(state->port, "1");
  EXPECT_EQ(state->modelIndex, 1);
  // One open is the one Start made; a second would mean that the working link had been dropped for
  // the attempt.
  EXPECT_EQ(line().opens, 1) << "COM1 is neither closed nor opened again";
  EXPECT_NE(session->link.channel, nullptr);
  EXPECT_EQ(rig->tone.Pitches(), std::vector<int>{750});
  // The notice is cut with dots to 76 characters, columns 3 to 78, so two cells of the border
  // remain at either end.
  const std::string why = " Stays on COM1: cannot open COM2 (sim:9): cannot open sim:9: No such fil... ";
  EXPECT_EQ(rig->Text(25, 3, static_cast<int>(why.size())), why);
  EXPECT_EQ(rig->Text(22, 44, 34), "<I>  Select RADIO on I/O port COM2");
  // The poll goes on with COM1's radio.
  TakeCommands();
  rig->ticker.Arm([this] { StatusPoll(*session); });
  // Two seconds leave time for a poll while the notice stands, so it is the key that must remove
  // it and not the poll.
  rig->keyboard.PressAt(rig->clock.now + 2, "v");
  rig->waiter.giveUpAt = rig->clock.now + 4;
  RunUntilScriptEnds();
  const Commands after = TakeCommands();
  EXPECT_NE(std::find(after.begin(), after.end(), "IF;"), after.end());
  EXPECT_EQ(rig->Row(25), border) << "the next key takes the notice away";
  // The next i tries again, and finds the device back.
  rig->links.refused.clear();
  Press({"i"});
  rig->waiter.giveUpAt = rig->clock.now + 4;
  RunUntilScriptEnds();
  EXPECT_EQ(state->port, "2");
  EXPECT_EQ(state->modelIndex, 9);
}

// The page is open from the start until 2.5 s, which covers the polls at 1 s and 2 s. The main
// screen then has until 4.5 s to show that its own polling is back.
TEST_F(MainLoopTest, MemoryPageHasItsOwnPollAndTheMainScreenComesBack) {
  Start(1);
  rig->ticker.Arm([this] { StatusPoll(*session); });
  bool activeDuringPage = true;
  const double start = rig->clock.now;
  rig->keyboard.Press("o");
  rig->keyboard.PressAt(start + 2.5, "\x1b");
  rig->keyboard.PressAt(start + 4.5, "\x1b");
  rig->keyboard.PressAt(start + 4.6, "y");
  // Used as a probe and not to change answers: returning nullopt leaves the reply to the simulated
  // radio. The command arrives here without its semicolon.
  line().answerOverride = [&](const std::string& command) -> std::optional<std::string> {
    // Once false the flag stays false, so one query made while the main screen counted as active
    // is enough to fail.
    if (command == "IF" && rig->clock.now < start + 2.5) activeDuringPage = activeDuringPage && !state->mainScreenActive;
    return std::nullopt;
  };
  RunUntilExit();
  EXPECT_TRUE(activeDuringPage);
  // The page's polls ask no lock state; the main screen's do.
  std::vector<std::string> during, after;
  for (const auto& command : line().commands) {
    (command.when < start + 2.5 ? during : after).push_back(command.text);
  }
  EXPECT_EQ(std::count(during.begin(), during.end(), "IF;"), 2);
  EXPECT_EQ(std::count(during.begin(), during.end(), "LK;"), 0);
  EXPECT_GE(std::count(after.begin(), after.end(), "LK;"), 2);
  EXPECT_TRUE(state->mainScreenActive);
}

// Opens the scan page and leaves it with Esc; that key must not reach the main loop, where it
// would sound the tone of the exit question.
TEST_F(MainLoopTest, ScanPageReturnsToTheMainScreen) {
  Start(1);
  Press({"p", "\x1b"});
  RunUntilScriptEnds();
  EXPECT_EQ(rig->Text(19, 44, 25), "<P>  Program SCAN Control");
  EXPECT_EQ(state->lastStatus, state->statusText);
  EXPECT_TRUE(rig->tone.played.empty());
}

// Both keys open the about screen and the blank closes it. A fresh Start for each key keeps the
// second pass from profiting from the first.
TEST_F(MainLoopTest, AboutScreenThenTheWholeMainScreen) {
  for (const char* key : {"/", "h"}) {
    SCOPED_TRACE(key);
    Start(1);
    Press({key, " "});
    RunUntilScriptEnds();
    EXPECT_EQ(rig->Text(1, 22, 37), " VELMARO Kenwood Radio Control V1.02 ");
    EXPECT_TRUE(rig->tone.played.empty());
  }
}

}  // namespace
}  // namespace velmaro
