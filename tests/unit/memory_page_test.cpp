/*
 * Runs MemoryPage with keys timed on the rig's clock and checks the memory file, the table in the
 * session, the screen, the tones and the commands sent to the radio. The usual way in is RunPage,
 * which queues the keys and a closing Esc before it calls the page, so that the page returns and
 * its results can be examined. Expected files are put together with Record, Bytes and MemoryFile,
 * 50 bytes a record, and compared with the bytes on disk. The tests with a failing disk build a
 * second session through PageRun and point the fixture's session at it, so that the same helpers
 * act on that one.
 */
#include "memory/memory_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/status_poll.h"
#include "memory/memory_file.h"
#include "platform/terminal/key_codes.h"
#include "state/session.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using Commands = std::vector<std::string>;
using keys::Extended;
using keys::Function;

const std::string kEsc = "\x1b", kEnter = "\r";
const std::string kDown = Extended(keys::kDown), kUp = Extended(keys::kUp);
const std::string kPgUp = Extended(keys::kPgUp), kPgDn = Extended(keys::kPgDn);
const std::string kDel = Extended(keys::kDel);
const std::string kEmptyRecord(50, '\0');
// 22 records of 50 bytes, all zero: what a newly created memory file must contain.
const std::string kEmptyFile(1100, '\0');

// Frequencies are 11 digits in Hz, so "00014250000" is 14.250.00 MHz. VFO "0" is A and "1" is B,
// and split "1" means that the other frequency is in use as well.
MemoryRecord Record(const std::string& freq, const std::string& vfo, const std::string& mode,
                    const std::string& comment, const std::string& split = "0",
                    const std::string& other = "00007050000") {
  MemoryRecord record;
  record.SetFreqDigits(freq);
  record.SetVfoDigit(vfo);
  record.SetModeDigit(mode);
  record.SetComment(comment);
  record.SetSplitDigit(split);
  record.SetOtherFreqDigits(other);
  return record;
}

// Built from the iterators and not from a C string, because a record may hold zero bytes and all
// 50 must be kept.
std::string Bytes(const MemoryRecord& record) { return {record.bytes.begin(), record.bytes.end()}; }

// A memory file of 22 records, the given ones in use.
std::string MemoryFile(const std::vector<std::pair<int, MemoryRecord>>& used) {
  std::string file = kEmptyFile;
  // Memories count from 1, so memory 6 begins at byte 250. Replacing 50 bytes by 50 keeps the file
  // at its 1100 bytes.
  for (const auto& [n, record] : used) file.replace(static_cast<std::size_t>(n - 1) * 50, 50, Bytes(record));
  return file;
}

// Cells that hold NUL bytes show as blanks.
std::string Shown(std::string text) {
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// Keys that clear the chooser's name field (the current name, 7 characters).
std::vector<std::string> TypedName(const std::string& name, const std::string& end = kEnter) {
  // Each character becomes a key of its own, since a string in the script stands for a single key.
  std::vector<std::string> keys = {"x"};
  // Seven is the length of "VELMARO"; with another current file name the number of Del keys would
  // have to change.
  for (int i = 0; i < 7; ++i) keys.push_back(kDel);
  for (char c : name) keys.push_back(std::string(1, c));
  // Enter accepts the typed name; a test passes Esc here to leave the name field without a choice.
  keys.push_back(end);
  return keys;
}

// A session on the rig's services but with its own files.
struct PageRun {
  // Takes over the rig's terminal, keyboard, clock and radio links and swaps only the file
  // service. The rig and the files are used by reference and must outlive this object.
  PageRun(test::TestRig& rig, Files& files)
      : platform{rig.terminal, rig.keyboard, rig.clock, rig.waiter, rig.tone, files, rig.links, rig.ticker},
        session(std::make_unique<Session>(platform, test::TestRig::DefaultOptions())) {}
  // Has to stay above the session: members are built in this order, the session is made from the
  // platform, and it must also be destroyed first.
  Platform platform;
  std::unique_ptr<Session> session;
};

// Holds a rig with a connected radio and the helpers to run the page and read its results. They go
// through the session pointer, not through the rig's own session, because a test may redirect that
// pointer.
class MemoryPageTest : public ::testing::Test {
 protected:
  MemoryPageTest() { Connect(1, "TS-940S"); }

  // May be called again to change the model, or to give the session of a PageRun its link and
  // radio, which a new session lacks.
  void Connect(int model, const std::string& name) {
    device = "sim:" + std::to_string(model);
    std::string error;
    session->link.channel = rig.links.Open(device, error);
    RigState& state = session->rig;
    state.modelIndex = static_cast<std::int16_t>(model);
    state.modelName = name;
    state.port = "1";
    state.status.vfo = Vfo::kA;
    // The page runs in place of the main screen, so the flag is put where it stands while the page
    // is open.
    state.mainScreenActive = false;
  }

  // The page's status refresh runs once a second, as the main loop arms it.
  void ArmPoll() {
    // A stop for a page that never returns: after 120 s of rig time the handler throws ScriptEnded
    // and the test fails instead of hanging.
    const double until = rig.clock.now + 120;
    rig.ticker.Arm([this, until] {
      if (rig.clock.now > until) throw test::ScriptEnded{};
      MemoryPagePoll(*session);
    });
  }

  // Opens the page with the keys coming from a little later (after the
  // first status refresh), a quarter of a second apart; Esc ends it.
  void RunPage(const std::vector<std::string>& keys, bool leave = true) {
    // With two keys they come at 1.5 s and 1.75 s and the Esc at 2.0 s. The first poll, one second
    // after the start, is then over, and each key finds the page waiting.
    double at = rig.clock.now + 1.5;
    for (const std::string& key : keys) {
      rig.keyboard.PressAt(at, key);
      at += 0.25;
    }
    if (leave) rig.keyboard.PressAt(at, kEsc);
    MemoryPage(*session);
  }

  test::SimLine& line() { return *rig.links.Line(device); }
  Commands TakeCommands() {
    Commands texts = line().CommandTexts();
    line().commands.clear();
    return texts;
  }
  // Looks at the table in memory while FileRecord looks at the disk; tests of a store check both,
  // because one can change without the other.
  const MemoryRecord& Memory(int n) const { return session->memory.table[static_cast<std::size_t>(n - 1)]; }
  // Reads the file afresh at each call, so it sees what really was written. Memory 6 is the 50
  // bytes from offset 250.
  std::string FileRecord(int n, const std::string& name = "VELMARO.MEM") const {
    return rig.directory.Read(name).substr(static_cast<std::size_t>(n - 1) * 50, 50);
  }
  // The screen of the session the page runs on.
  std::string Text(int row, int col, int count) const {
    // The string gets its full length first, because ReadText fills existing characters.
    std::string text(static_cast<std::size_t>(count), ' ');
    session->screen.ReadText(text, 0, row, col, count);
    return text;
  }
  std::string Row(int row) const { return Text(row, 1, kScreenColumns); }
  int Attribute(int row, int col) const { return session->screen.Cell(0, row, col).attribute; }
  std::vector<int> Tones() const { return rig.tone.Pitches(); }
  int Inverse() const { return session->rig.colors.inverse; }

  test::TestRig rig;
  // Must stay below the rig, from which it is initialised. Tests with their own file service point
  // it at another session.
  Session* session = rig.session.get();
  std::string device;
};

// With no file in the directory the page must create one of full size, select memory 6 and draw
// the complete page.
TEST_F(MemoryPageTest, FirstOpeningCreatesTheFileAndPaintsThePage) {
  EXPECT_FALSE(rig.directory.Exists("VELMARO.MEM"));
  RunPage({});
  EXPECT_EQ(rig.directory.Read("VELMARO.MEM"), kEmptyFile);
  EXPECT_EQ(session->memory.memoryFileName, "VELMARO");
  EXPECT_EQ(session->memory.currentMemory, 6);
  // Leaving with Esc closes the file, unlike the exit on a repaint request tested further down.
  EXPECT_EQ(session->memory.file, nullptr);

  // String positions count from 0 and columns from 1, so position 1 here is column 2 on the
  // screen.
  std::string title(80, ' ');
  title.replace(1, 7, "VELMARO");
  title.replace(22, 28, "TS-940S LOCAL MEMORY CONTROL");
  title.replace(64, 14, "FILE = VELMARO");
  EXPECT_EQ(Row(1), title);
  // The literal is broken before FREQUENCY because F is a hexadecimal digit and would be read as
  // part of the \xCD escape; the FUNCTION KEYS title below is broken for the same reason. The left
  // box takes columns 1 to 58, the right one 59 to 80.
  EXPECT_EQ(Text(2, 1, 58), "\xD5\xCDMEM\xCD\xCD" "FREQUENCY\xCD\xCDMODE\xCD\xCD\xCDVFO" +
                                    std::string(6, '\xCD') + "COMMENT" + std::string(16, '\xCD') + "\xB8");
  EXPECT_EQ(Text(2, 59, 22), "\xD5\xCD" "FUNCTION KEYS:" + std::string(5, '\xCD') + "\xB8");
  EXPECT_EQ(Text(12, 59, 7), "\xDA\xC4NOTE\xC4");
  EXPECT_EQ(Text(19, 61, 15), "CURRENT STATUS:");
  EXPECT_EQ(Text(25, 1, 1), "\xD4");
  const std::vector<std::string> help = {"<F1>  = Save",      "<F2>  = Recall",           "<F3>  = Edit",
                                         "<F4>  = Mem Files", "<\x18\x19>  = Memory No.", "<Esc> = Exit"};
  for (std::size_t i = 0; i < help.size(); ++i) {
    EXPECT_EQ(Text(4 + static_cast<int>(i), 61, static_cast<int>(help[i].size())), help[i]);
  }
  EXPECT_EQ(Text(14, 61, 19), "Memories are local ");
  EXPECT_EQ(Text(15, 61, 19), "and are not stored ");
  EXPECT_EQ(Text(16, 61, 18), "in your TS-940S.  ");

  // An empty memory: its number and the two points of the frequency form.
  EXPECT_EQ(Shown(Text(8, 1, 58)), "\xB3  6        .   ." + std::string(40, ' ') + "\xB3");
  // Memory n stands in row n + 2, so the selected memory 6 is row 8. The bar runs from column 2 to
  // 57, inside the borders, and row 7 above it must keep its normal colour.
  EXPECT_EQ(Attribute(8, 2), Inverse());
  EXPECT_EQ(Attribute(8, 57), Inverse());
  EXPECT_EQ(Attribute(7, 2), 0x1F);
  EXPECT_EQ(Attribute(14, 61), Inverse());
}

// Three rows, including a comment of 25 characters that fills its column, and codes the list has
// no name for: mode 9 on this radio and VFO 7 leave their columns blank.
TEST_F(MemoryPageTest, ListRowsShowTheDisplayForms) {
  rig.directory.Write("VELMARO.MEM",
                      MemoryFile({{1, Record("00014250000", "0", "2", "twenty metres net")},
                                  {12, Record("00144200000", "1", "4", std::string(25, 'c'))},
                                  {22, Record("00003500000", "7", "9", "odd codes")}}));
  RunPage({});
  EXPECT_EQ(Text(3, 1, 58), "\xB3  1   14.250.00   USB    A    twenty metres net         \xB3");
  EXPECT_EQ(Text(14, 2, 56), " 12   144.200.00  FM     B    " + std::string(25, 'c') + " ");
  EXPECT_EQ(Text(24, 2, 56), " 22   3.500.00                odd codes                 ");
}

// Opens the page twice on a file other than the default one; name and selection have to live on in
// the session after the page is closed.
TEST_F(MemoryPageTest, EscAndReopeningKeepTheFileAndTheSelection) {
  rig.directory.Write("OTHER.MEM", MemoryFile({{3, Record("00021200000", "0", "3", "other file")}}));
  session->memory.memoryFileName = "OTHER";
  // "p" moves down like the arrow key, so three steps lead from memory 6 to 9.
  RunPage({kDown, kDown, "p"});
  EXPECT_EQ(session->memory.currentMemory, 9);
  RunPage({});
  EXPECT_EQ(session->memory.currentMemory, 9);
  EXPECT_EQ(Text(1, 65, 14), "FILE = OTHER  ");
  EXPECT_EQ(Text(5, 8, 11), "21.200.00  ");
  EXPECT_EQ(Attribute(11, 2), Inverse());
  EXPECT_FALSE(rig.directory.Exists("VELMARO.MEM"));
}

// Finds out which rows a move redraws by putting marks on the finished page: a mark that survives
// shows a row left alone. A plain step touches the old and the new row, a wrap between 1 and 22
// also row 21 and the frame.
TEST_F(MemoryPageTest, MovingRepaintsTheTwoRowsAndAWrapTheFrameAndMemories1_21_22) {
  struct Case {
    int from;
    std::string key;
    int to;
    std::vector<int> repainted;
    bool frame;
  };
  const std::vector<Case> cases = {
      {6, kDown, 7, {6, 7}, false},     {6, "p", 7, {6, 7}, false},         {7, kUp, 6, {6, 7}, false},
      {7, "h", 6, {6, 7}, false},       {22, kDown, 1, {1, 21, 22}, true}, {1, kUp, 22, {1, 21, 22}, true},
      {21, kDown, 22, {21, 22}, false}, {2, kUp, 1, {1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    session->memory.currentMemory = static_cast<std::int16_t>(c.from);
    // Marks on every row and the frame once the page stands, before the key.
    bool marked = false;
    // The first tick comes at 1 s, after the page was drawn and before the key at 1.5 s. The flag
    // limits it to one tick; marking again after the key would hide the repaint.
    rig.ticker.Arm([&] {
      if (marked) return;
      marked = true;
      // Column 57 is the last cell inside the list box and blank on a freshly drawn row.
      for (int row = 3; row <= 24; ++row) session->screen.PutText("#", 0, row, 57);
      session->screen.PutText("#", 0, 2, 30);
    });
    RunPage({c.key});
    EXPECT_EQ(session->memory.currentMemory, c.to);
    for (int n = 1; n <= 22; ++n) {
      const bool repainted = std::find(c.repainted.begin(), c.repainted.end(), n) != c.repainted.end();
      EXPECT_EQ(Text(n + 2, 57, 1), repainted ? " " : "#") << "memory " << n;
    }
    EXPECT_EQ(Text(2, 30, 1), c.frame ? "\xCD" : "#");
    EXPECT_EQ(Attribute(c.to + 2, 2), Inverse());
    EXPECT_NE(Attribute(c.from + 2, 2), Inverse());
  }
}

// Saves with F1 and types a comment. The record must take the receiving VFO's frequency as its own
// and that of the other VFO as the second one.
TEST_F(MemoryPageTest, SaveStoresTheRadioSettingAndAsksForTheComment) {
  sim::RadioState& radio = line().radio->state();
  // VFO B and CW differ from what the radio starts with, so default values cannot pass for saved
  // ones.
  radio.rxVfo = radio.txVfo = 1;
  radio.mode = 3;
  // Needed because the save takes the setting from the last status in the session; the poll at 1 s
  // puts it there before F1 comes.
  ArmPoll();
  RunPage({Function(1), "q", "r", "p", kEnter});
  const MemoryRecord expected = Record("00007050000", "1", "3", "qrp", "0", "00014195000");
  EXPECT_EQ(Bytes(Memory(6)), Bytes(expected));
  EXPECT_EQ(FileRecord(6), Bytes(expected));
  EXPECT_EQ(Text(8, 8, 22), "7.050.00    CW     B  ");
  EXPECT_EQ(Text(8, 32, 4), "qrp ");
  EXPECT_FALSE(session->rig.edit.wide);
  // The status box followed the radio meanwhile.
  EXPECT_EQ(Text(21, 61, 16), "Freq.: 7.050.00 ");
  EXPECT_EQ(Text(22, 61, 12), "VFO..: VFO B");
  EXPECT_EQ(Text(23, 61, 10), "MODE.: CW ");
  EXPECT_EQ(Tones(), std::vector<int>{});
}

// No poll is armed, so the frequency stays 0 and F1 must do nothing. Had a comment field opened,
// the "x" would have gone into it without the tone.
TEST_F(MemoryPageTest, SaveWithoutAFrequencyFromTheRadioSavesNothing) {
  session->rig.status.frequency = 0;
  RunPage({Function(1), "x"});
  EXPECT_EQ(rig.directory.Read("VELMARO.MEM"), kEmptyFile);
  // "x" reached the page, not a comment field.
  EXPECT_EQ(Tones(), std::vector<int>{725});
}

// Compares the exact order of commands as well as the state the radio ends up in, for models with
// an SP command and for the TS-950S, which is switched by FR and FT alone.
TEST_F(MemoryPageTest, RecallSendsTheMemoryInTheOrderOfTheModel) {
  struct Case {
    const char* name;
    int model;
    MemoryRecord memory;
    Commands commands;
    int rxVfo, txVfo;
  };
  // With split the other VFO is set up first and the memory's own VFO last, so the radio ends up
  // receiving on the latter. For "split on A" that is FN1, mode and frequency for B, SP1, then FN0
  // with frequency and mode for A. The mode is sent twice, once for each VFO.
  const std::vector<Case> cases = {
      {"A, no split", 1, Record("00014250000", "0", "2", "net"),
       {"SP0;", "FN0;", "FA00014250000;", "MD2;"}, 0, 0},
      {"B, no split", 9, Record("00003550000", "1", "3", "cw"),
       {"SP0;", "FN1;", "FB00003550000;", "MD3;"}, 1, 1},
      {"split on A", 1, Record("00014250000", "0", "1", "dx", "1", "00014300000"),
       {"FN1;", "MD1;", "FB00014300000;", "SP1;", "FN0;", "FA00014250000;", "MD1;"}, 0, 1},
      {"split on B", 9, Record("00007050000", "1", "3", "dx", "1", "00007150000"),
       {"FN0;", "MD3;", "FA00007150000;", "SP1;", "FN1;", "FB00007050000;", "MD3;"}, 1, 0},
      {"TS-950S A, no split", 8, Record("00014250000", "0", "2", "net"),
       {"FT0;", "FR0;", "FA00014250000;", "MD2;"}, 0, 0},
      {"TS-950S split on A", 8, Record("00014250000", "0", "1", "dx", "1", "00014300000"),
       {"FR1;", "MD1;", "FB00014300000;", "FR0;", "FA00014250000;", "MD1;", "FT1;"}, 0, 1},
      {"TS-950S split on B", 8, Record("00021200000", "1", "5", "dx", "1", "00021300000"),
       {"FR0;", "MD5;", "FA00021300000;", "FR1;", "FB00021200000;", "MD5;", "FT0;"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.model, "RADIO");
    sim::RadioState& radio = line().radio->state();
    radio = sim::RadioState{};
    // Starts the radio on the VFO opposite to the expected one and in mode 4, which no case asks
    // for, so the final state can only come from the recall.
    radio.rxVfo = radio.txVfo = 1 - c.rxVfo;
    radio.mode = 4;
    rig.directory.Write("VELMARO.MEM", MemoryFile({{6, c.memory}}));
    line().commands.clear();
    RunPage({Function(2)});
    EXPECT_EQ(TakeCommands(), c.commands);
    EXPECT_EQ(radio.rxVfo, c.rxVfo);
    EXPECT_EQ(radio.txVfo, c.txVfo);
    // Read as a decimal number in spite of the leading zeros: "00014250000" is 14250000, the form
    // in which the simulated radio keeps its VFOs.
    const std::int64_t own = std::stoll(c.memory.freqDigits());
    EXPECT_EQ(c.rxVfo == 0 ? radio.vfoA : radio.vfoB, own);
    if (c.memory.splitDigit() == "1") {
      EXPECT_EQ(c.rxVfo == 0 ? radio.vfoB : radio.vfoA, std::stoll(c.memory.otherFreqDigits()));
    }
    EXPECT_EQ(radio.mode, std::stoi(c.memory.modeDigit()));
  }
}

// A stored mode the radio cannot take (none, "0", a blank, another radio's
// mode) is not sent; the rest of the recall is.
TEST_F(MemoryPageTest, RecallSendsNoModeTheRadioDoesNotTake) {
  struct Case {
    const char* name;
    int model;
    std::string mode;
    Commands commands;
  };
  // What counts is the pair of radio and digit: 7 is left out on model 1 but sent on model 6,
  // where 6 is left out instead.
  const std::vector<Case> cases = {
      {"mode 0", 1, "0", {"SP0;", "FN0;", "FA00014250000;"}},
      {"blank mode", 1, " ", {"SP0;", "FN0;", "FA00014250000;"}},
      {"never written", 1, std::string(1, '\0'), {"SP0;", "FN0;", "FA00014250000;"}},
      {"CWN on the TS-940S", 1, "7", {"SP0;", "FN0;", "FA00014250000;"}},
      {"FSK on the TS-140S", 6, "6", {"SP0;", "FN0;", "FA00014250000;"}},
      {"CWN on the TS-140S", 6, "7", {"SP0;", "FN0;", "FA00014250000;", "MD7;"}},
      {"FSK-R on the TS-850S", 9, "9", {"SP0;", "FN0;", "FA00014250000;", "MD9;"}},
      {"mode 0 on the TS-950S", 8, "0", {"FT0;", "FR0;", "FA00014250000;"}},
      {"mode 7 on a radio without a name", 13, "7", {"SP0;", "FN0;", "FA00014250000;", "MD7;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.model, "RADIO");
    MemoryRecord record = Record("00014250000", "0", "2", "net");
    // Sets the digit apart from the other fields, so that a blank, a zero byte and a digit foreign
    // to the radio all take the same path.
    record.SetModeDigit(c.mode);
    rig.directory.Write("VELMARO.MEM", MemoryFile({{6, record}}));
    line().commands.clear();
    RunPage({Function(2)});
    EXPECT_EQ(TakeCommands(), c.commands);
  }
  // A split memory loses both of its mode commands.
  Connect(1, "TS-940S");
  // Seven commands would go out with a usable mode; with "0" the two MD commands drop out and the
  // other five keep their order.
  rig.directory.Write("VELMARO.MEM", MemoryFile({{6, Record("00014250000", "0", "0", "dx", "1", "00014300000")}}));
  line().commands.clear();
  RunPage({Function(2)});
  EXPECT_EQ(TakeCommands(), (Commands{"FN1;", "FB00014300000;", "SP1;", "FN0;", "FA00014250000;"}));
}

// The mode column names the mode as the radio does, up to five letters.
TEST_F(MemoryPageTest, ListRowsNameTheModeAsTheRadioDoes) {
  // Model 9 calls digit 7 CW-R and digit 9 FSK-R, so the names must come from the radio connected
  // and not from one fixed list.
  Connect(9, "TS-850S");
  rig.directory.Write("VELMARO.MEM", MemoryFile({{6, Record("00014250000", "0", "7", "cw reverse")},
                                                 {7, Record("00014080000", "1", "9", "rtty")}}));
  RunPage({});
  EXPECT_EQ(Text(8, 2, 40), "  6   14.250.00   CW-R   A    cw reverse");
  EXPECT_EQ(Text(9, 2, 40), "  7   14.080.00   FSK-R  B    rtty      ");
  // Edit takes the radio's names.
  RunPage({kDown, Function(3), kEnter, kDel, kDel, kDel, kDel, kDel, "c", "w", "-", "r", kEnter, kEnter, kEnter});
  // The five Del keys cleared the old name, FSK-R, before "cw-r" was typed. That the digit is now
  // 7 shows that the edit looks names up in the same list that the page displays.
  EXPECT_EQ(Memory(7).modeDigit(), "7");
}

// Enter acts as F2 here. The keys behind it come at the same moment, while the recall is still
// talking to the radio.
TEST_F(MemoryPageTest, EnterRecallsAndKeysTypedMeanwhileAreLost) {
  rig.directory.Write("VELMARO.MEM", MemoryFile({{6, Record("00014250000", "0", "2", "net")}}));
  for (const std::string& key : {kEnter, std::string("x"), std::string("y")}) {
    rig.keyboard.PressAt(rig.clock.now + 1, key);
  }
  RunPage({});
  EXPECT_EQ(TakeCommands(), (Commands{"SP0;", "FN0;", "FA00014250000;", "MD2;"}));
  // Had "x" or "y" been served after the recall, the tone for a key without a function would be in
  // the list.
  EXPECT_EQ(Tones(), std::vector<int>{});
}

// An unused memory has no frequency to send, so the recall answers with a tone and a note and
// leaves the radio alone.
TEST_F(MemoryPageTest, RecallOfAnEmptyMemorySendsNothing) {
  RunPage({Function(2)});
  EXPECT_EQ(TakeCommands(), Commands{});
  EXPECT_EQ(Tones(), std::vector<int>{900});
  EXPECT_EQ(Text(15, 61, 19), "Nothing in Memory! ");
  // The message has a single line; the standing note's first line must be blanked, or the two
  // would mix.
  EXPECT_EQ(Text(14, 61, 19), std::string(19, ' '));
}

// Walks through the four fields frequency, mode, VFO and comment; Enter alone keeps a field.
// Afterwards the table, the file and the row on the screen must agree.
TEST_F(MemoryPageTest, EditChangesTheFieldsAndStoresAMemoryInUse) {
  struct Case {
    const char* name;
    MemoryRecord before;
    std::vector<std::string> keys;
    MemoryRecord after;
    std::string row;  // columns 8 to 57
  };
  // In the second case "ssb" is no known mode and is stored as none, a VFO entry of "x" counts as
  // B, and "new" typed over "old comment" replaces three letters and keeps the rest. In the third,
  // 7.05 is completed to 7.050.00, while the split fields of the unused memory remain zero bytes.
  const std::vector<Case> cases = {
      {"kept as it was", Record("00014250000", "0", "2", "old comment"), {kEnter, kEnter, kEnter, kEnter},
       Record("00014250000", "0", "2", "old comment"),
       "14.250.00   USB    A    old comment"},
      {"mode outside the list, VFO x", Record("00014250000", "0", "2", "old comment"),
       {kEnter, "s", "s", "b", kEnter, "x", kEnter, "n", "e", "w", kEnter},
       Record("00014250000", "1", "", "new comment"), "14.250.00          B    new comment"},
      {"typed into an empty memory", MemoryRecord{},
       {"7", ".", "0", "5", kEnter, "c", "w", kEnter, "b", kEnter, "f", "o", "r", "t", "y", kEnter},
       Record("00007050000", "1", "3", "forty", std::string(1, '\0'), std::string(11, '\0')),
       "7.050.00    CW     B    forty"},
      {"split memory keeps its split", Record("00014250000", "0", "2", "dx", "1", "00014300000"),
       {"1", "4", ".", "2", "6", kEnter, "l", "s", "b", kEnter, "a", kEnter, kEnter},
       Record("00014260000", "0", "1", "dx", "1", "00014300000"), "14.260.00   LSB    A    dx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.directory.Write("VELMARO.MEM", MemoryFile({{6, c.before}}));
    // The lambda is called on the spot; it puts F3 in front of the keys of the case, which then
    // begin in the frequency field.
    RunPage([&] {
      std::vector<std::string> keys = {Function(3)};
      keys.insert(keys.end(), c.keys.begin(), c.keys.end());
      return keys;
    }());
    EXPECT_EQ(Bytes(Memory(6)), Bytes(c.after));
    EXPECT_EQ(FileRecord(6), Bytes(c.after));
    std::string row = c.row;
    // Padded to the 50 cells from column 8 to 57, so leftovers of a longer earlier text would be
    // noticed.
    row.resize(50, ' ');
    EXPECT_EQ(Shown(Text(8, 8, 50)), row);
    // The three input settings must be back in their state for the page, or the next input field
    // would inherit those of the edit.
    EXPECT_TRUE(session->rig.edit.inverse);
    EXPECT_FALSE(session->rig.edit.wide);
    EXPECT_FALSE(session->rig.edit.upperCase);
    EXPECT_EQ(Tones(), std::vector<int>{});
  }
}

// Names are typed in lower case and stored as the digits 1 to 7 in the order of this list.
TEST_F(MemoryPageTest, EveryModeNameStoresItsDigit) {
  const char* names[] = {"lsb", "usb", "cw", "fm", "am", "fsk", "cwn"};
  for (int digit = 1; digit <= 7; ++digit) {
    // The mode starts out empty, so nothing has to be deleted before the name is typed.
    rig.directory.Write("VELMARO.MEM", MemoryFile({{6, Record("00014250000", "0", "", "")}}));
    std::vector<std::string> keys = {Function(3), kEnter};
    for (const char* c = names[digit - 1]; *c != '\0'; ++c) keys.push_back(std::string(1, *c));
    keys.insert(keys.end(), {kEnter, kEnter, kEnter});
    RunPage(keys);
    EXPECT_EQ(Memory(6).modeDigit(), std::to_string(digit)) << names[digit - 1];
  }
}

// Four times Enter on an unused memory enters no frequency. That must not turn it into a used
// record, and the tone tells the user that nothing was stored.
TEST_F(MemoryPageTest, EditOfAnEmptyMemoryConfirmedWritesNothing) {
  RunPage({Function(3), kEnter, kEnter, kEnter, kEnter});
  EXPECT_EQ(Tones(), std::vector<int>{950});
  EXPECT_EQ(rig.directory.Read("VELMARO.MEM"), kEmptyFile);
  EXPECT_FALSE(Memory(6).InUse());
}

// Stops in the middle of an edit, where the note and the field marks are visible; a page left in
// the normal way has removed them already.
TEST_F(MemoryPageTest, EditShowsItsNoteAndMarksTheFieldInUse) {
  rig.directory.Write("VELMARO.MEM", MemoryFile({{6, Record("00014250000", "0", "2", "net")}}));
  rig.keyboard.PressAt(rig.clock.now + 1.5, Function(3));
  rig.keyboard.PressAt(rig.clock.now + 1.5, kEnter);
  // There is no Esc in the script, so after Enter has moved on to the mode field the page waits
  // for a key that never comes, and the exception leaves the screen as it stands.
  EXPECT_THROW(MemoryPage(*session), test::ScriptEnded);
  EXPECT_EQ(Text(14, 61, 19), "EDIT IN PROGRESS...");
  EXPECT_EQ(Text(15, 61, 19), "Enter new info or  ");
  // The three bytes draw the sign of the Enter key in code page 437: an arrow head, a line and a
  // corner.
  EXPECT_EQ(Text(16, 61, 19), "select \x11\xC4\xD9 to keep ");
  EXPECT_EQ(Text(8, 7, 1), ">");
  EXPECT_EQ(Text(8, 19, 1), ">");
  EXPECT_EQ(session->screen.cursor.row, 8);
  EXPECT_EQ(session->screen.cursor.column, 20);
}

// An unknown key is answered with a tone and a hint and has no other effect; other tests use the
// 725 tone to tell whether a key reached the page.
TEST_F(MemoryPageTest, AKeyWithoutAFunctionShowsTheNotice) {
  RunPage({"x"});
  EXPECT_EQ(Tones(), std::vector<int>{725});
  EXPECT_EQ(Text(14, 61, 19), "Input ignored, use ");
  EXPECT_EQ(Text(15, 61, 19), "a key shown above  ");
}

// A note must clear what it replaces: the hint after "x" is in the box when the move to memory 6
// brings up the split note, which is compared with its trailing blanks.
TEST_F(MemoryPageTest, ASplitMemoryNoteLeavesNothingOfAnEarlierNote) {
  rig.directory.Write("VELMARO.MEM",
                      MemoryFile({{6, Record("00014250000", "0", "2", "dx", "1", "00007050000")}}));
  session->memory.currentMemory = 5;
  RunPage({"x", kDown});
  EXPECT_EQ(Text(14, 60, 20), " Memory 6 is SPLIT  ");
  EXPECT_EQ(Text(15, 60, 20), " with VFO B on freq.");
  EXPECT_EQ(Text(16, 61, 19), "7.050.00 MHz.      ");
}

// "q" acts as PgDn, so the radio goes up by 10 Hz and back again. No poll is armed, so the
// frequency in the status box comes from the tuning itself.
TEST_F(MemoryPageTest, PgUpAndPgDnTuneIntoTheStatusBox) {
  RunPage({kPgUp, "q"});
  EXPECT_EQ(TakeCommands(), (Commands{"FA;", "FA00014195010;", "FA;", "FA00014195000;"}));
  EXPECT_EQ(Text(21, 68, 10), "14.195.00 ");
}

// The first tick asks for a repaint, and the page has to return at once to let its caller serve
// it. The Esc set for 5 s is then still in the queue, which proves that it was not what ended the
// page.
TEST_F(MemoryPageTest, ARepaintRequestEndsThePageAndTheFileStaysOpen) {
  rig.ticker.Arm([&] { session->rig.repaintPending = true; });
  rig.keyboard.PressAt(rig.clock.now + 5, kEsc);
  MemoryPage(*session);
  EXPECT_NE(session->memory.file, nullptr);
  EXPECT_FALSE(rig.keyboard.Empty());
}

// The name is typed in lower case but opens and shows as ABC. Memory 3 in row 5 proves that the
// records of that file were loaded.
TEST_F(MemoryPageTest, MemFilesOpensATypedName) {
  rig.directory.Write("ABC.MEM", MemoryFile({{3, Record("00021200000", "0", "3", "abc")}}));
  std::vector<std::string> keys = {Function(4)};
  for (const std::string& key : TypedName("abc")) keys.push_back(key);
  RunPage(keys);
  EXPECT_EQ(session->memory.memoryFileName, "ABC");
  EXPECT_EQ(Text(1, 65, 16), "FILE = ABC      ");
  EXPECT_EQ(Text(5, 8, 9), "21.200.00");
  // The list box of the chooser is gone: the list stands again.
  EXPECT_EQ(Text(2, 3, 3), "MEM");
}

// F4 opens the file the chooser shows or the path typed, and refuses a
// pattern. Each case in a directory of its own: the listing's order is the
// directory's.
TEST(MemoryPageFiles, TheChooserOpensTheFileItNames) {
  // The same record goes into every file of a case, so finding it in the list tells that the file
  // was opened.
  const std::string record = Bytes(Record("00021200000", "0", "3", "found"));
  struct Case {
    const char* what;
    std::vector<std::string> files;  // each holds memory 1 "found" at 21.200 MHz
    std::vector<std::string> keys;   // after F4
    std::string name;                // memoryFileName afterwards
    bool found;                      // memory 1 of that file is listed
    std::string note;                // the first line of the note box, or ""
  };
  auto typed = [](const std::string& text) { return TypedName(text); };
  const std::vector<Case> cases = {
      {"a listed name with two points", {"A.B.MEM"}, {kEnter}, "A.B", true, ""},
      {"a listed name in lower case with points", {"40m.cw.mem"}, {kEnter}, "40M.CW", true, ""},
      {"a listed name longer than its cell", {"contest-2024-cw.mem"}, {kEnter}, "CONTEST-2024-CW", true, ""},
      {"a typed path keeps its directories' case", {"Radio/Logs/field.mem"}, typed("Radio/Logs/field"),
       "Radio/Logs/FIELD", true, ""},
      {"a typed name of another case", {"Field.Mem"}, typed("field"), "FIELD", true, ""},
      {"a typed name with a star", {"AB.MEM"}, typed("a*"), "VELMARO", false, "CANNOT OPEN:"},
      {"a typed name with a question mark", {"AB.MEM"}, typed("a?"), "VELMARO", false, "CANNOT OPEN:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A rig for each case, made before the files are written, gives each one an empty directory
    // and a session with no earlier choice.
    test::TestRig rig;
    for (const std::string& file : c.files) {
      if (const std::size_t slash = file.rfind('/'); slash != std::string::npos) {
        // The path is relative, so this relies on the rig having made its own directory the
        // current one.
        std::filesystem::create_directories(file.substr(0, slash));
      }
      // One used record and 21 empty ones, 50 + 1050 = 1100 bytes, the full size of a memory file.
      rig.directory.Write(file, record + std::string(21 * 50, '\0'));
    }
    Session& session = *rig.session;
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    session.rig.modelIndex = 1;
    session.rig.modelName = "TS-940S";
    session.rig.port = "1";
    session.rig.status.vfo = Vfo::kA;
    session.rig.edit.wide = true;  // as every main-screen paint leaves it
    double at = rig.clock.now + 1.5;
    rig.keyboard.PressAt(at, Function(4));
    // The time is advanced inside the call, so the first key follows F4 by a quarter of a second.
    for (const std::string& key : c.keys) rig.keyboard.PressAt(at += 0.25, key);
    rig.keyboard.PressAt(at + 0.25, kEsc);
    MemoryPage(session);

    EXPECT_EQ(session.memory.memoryFileName, c.name);
    std::string line(9, ' ');
    session.screen.ReadText(line, 0, 3, 8, 9);
    // Compares two truth values, so the refused names are checked as well: there the record must
    // not be in the list.
    EXPECT_EQ(line == "21.200.00", c.found) << line;
    // With an empty note nothing is read and the comparison always holds, so a successful opening
    // makes no demand on the note box.
    std::string note(c.note.size(), ' ');
    session.screen.ReadText(note, 0, 13, 61, static_cast<int>(note.size()));
    EXPECT_EQ(note, c.note);
    // Nothing but the files of the case and the default file that stays open.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.directory.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find_first_of("*?"), std::string::npos) << name;
    }
  }
}

// Esc can leave the chooser at two places, the list and the name field, and a run is made for
// each. Only leaving from the list sounds the 1000 tone; a name typed halfway must not create a
// file.
TEST_F(MemoryPageTest, MemFilesLeftWithEscKeepsTheFile) {
  for (const std::string& end : {kEsc, std::string()}) {
    rig.tone.played.clear();
    std::vector<std::string> keys = {Function(4)};
    if (end.empty()) {
      keys.push_back(kEsc);  // in the list
    } else {
      for (const std::string& key : TypedName("abc", end)) keys.push_back(key);  // in the name field
    }
    RunPage(keys);
    EXPECT_EQ(session->memory.memoryFileName, "VELMARO");
    EXPECT_EQ(Text(1, 65, 16), "FILE = VELMARO  ");
    EXPECT_FALSE(rig.directory.Exists("ABC.MEM"));
    EXPECT_EQ(Tones(), end.empty() ? std::vector<int>{1000} : std::vector<int>{});
  }
}

// A choice that fails must leave the previous file open and its records in the table, so that
// later stores still go there.
TEST_F(MemoryPageTest, AChosenFileThatCannotBeOpenedKeepsThePreviousOne) {
  rig.directory.Write("VELMARO.MEM", MemoryFile({{6, Record("00014250000", "0", "2", "kept")}}));
  // A directory with the name of a memory file exists but cannot be opened as one, which gives a
  // real failure without a special file service.
  ASSERT_EQ(::mkdir((rig.directory.path() + "/BAD.MEM").c_str(), 0755), 0);
  std::vector<std::string> keys = {Function(4)};
  for (const std::string& key : TypedName("bad")) keys.push_back(key);
  keys.push_back(kDown);
  keys.push_back(kUp);
  keys.push_back(Function(3));
  // Keeps the first three fields and types "!" over the first letter of the comment. The comment
  // begins at byte 13 of the record, behind 11 digits of frequency, the VFO and the mode, so
  // "kept" must turn into "!ept" on the disk.
  for (const std::string& key : {kEnter, kEnter, kEnter, std::string("!"), kEnter}) keys.push_back(key);
  RunPage(keys);
  EXPECT_EQ(session->memory.memoryFileName, "VELMARO");
  EXPECT_EQ(Text(1, 65, 16), "FILE = VELMARO  ");
  EXPECT_EQ(Tones(), std::vector<int>{950});
  // The previous file stayed in use: the edit after the failed change reached it.
  EXPECT_EQ(FileRecord(6).substr(13, 5), "!ept ");
}

// The box names the file, the reason given by the system and the file still in use, each on a line
// of its own; the unused line between them must be blank.
TEST_F(MemoryPageTest, TheNoteBoxTellsWhyAChosenFileWasNotOpened) {
  ASSERT_EQ(::mkdir((rig.directory.path() + "/BAD.MEM").c_str(), 0755), 0);
  std::vector<std::string> keys = {Function(4)};
  for (const std::string& key : TypedName("bad")) keys.push_back(key);
  RunPage(keys);
  EXPECT_EQ(Text(13, 60, 20), " CANNOT OPEN:       ");
  EXPECT_EQ(Text(14, 60, 20), " BAD.MEM            ");
  EXPECT_EQ(Text(15, 60, 20), " Is a directory     ");
  EXPECT_EQ(Text(16, 60, 20), std::string(20, ' '));
  EXPECT_EQ(Text(17, 60, 20), " Kept VELMARO.MEM   ");
}

// Even the page's own file may fail to open. Moving and saving must go on working in the table,
// and the user has to be told that the disk has no copy.
TEST_F(MemoryPageTest, AFileThatCannotBeOpenedLeavesThePageUsable) {
  ASSERT_EQ(::mkdir((rig.directory.path() + "/VELMARO.MEM").c_str(), 0755), 0);
  ArmPoll();
  RunPage({kDown, Function(1), "d", "x", kEnter, kDown});
  EXPECT_EQ(session->memory.currentMemory, 8);
  EXPECT_EQ(Tones(), std::vector<int>{950});
  // The save went into the table only, and the page says so.
  EXPECT_TRUE(Memory(7).InUse());
  // The save brought up its own message, but the last move to memory 8 redraws the box, which now
  // shows the lasting state of the file.
  EXPECT_EQ(Text(13, 61, 19), "FILE NOT OPEN:     ");
  EXPECT_EQ(Text(14, 61, 19), "VELMARO.MEM        ");
  EXPECT_EQ(Text(15, 61, 19), "Is a directory     ");
}

// The same failure without a move after the save, so the message about the store itself is still
// in the box. It must not look like a success merely because the table took the record.
TEST_F(MemoryPageTest, AStoreIntoAFileNotOpenIsNotReportedAsDone) {
  ASSERT_EQ(::mkdir((rig.directory.path() + "/VELMARO.MEM").c_str(), 0755), 0);
  ArmPoll();
  RunPage({Function(1), "d", "x", kEnter});
  EXPECT_EQ(Tones(), std::vector<int>{950});
  EXPECT_EQ(Text(13, 61, 19), "NOT SAVED:         ");
  EXPECT_EQ(Text(14, 61, 19), "VELMARO.MEM        ");
  EXPECT_EQ(Text(15, 61, 19), "No memory file is  ");
  EXPECT_EQ(Text(16, 61, 19), "open               ");
}

// Real files whose writes fail with a full disk.
class FullDiskFiles : public PosixFiles {
 public:
  // Opens the file for real and wraps it. A failed opening is passed on as null with its own
  // message, so only writes behave differently.
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path, std::string& error) override {
    std::unique_ptr<RecordFile> real = PosixFiles::OpenRecordFile(path, error);
    if (real == nullptr) return nullptr;
    return std::make_unique<Full>(std::move(real), path);
  }

 private:
  // Passes reads on to the file it owns and turns writes away before they reach it, so the bytes
  // on the disk cannot change.
  class Full : public RecordFile {
   public:
    Full(std::unique_ptr<RecordFile> real, std::string path)
        : real_(std::move(real)), path_(std::move(path)) {}
    bool Read(std::size_t offset, std::size_t size, std::string& out, std::string& error) override {
      return real_->Read(offset, size, out, error);
    }
    bool Write(std::size_t, const std::string&, std::string& error) override {
      // Ends in the system's own text for a full disk, the part that the note box is expected to
      // show.
      error = "cannot write " + path_ + ": " + std::strerror(ENOSPC);
      return false;
    }

   private:
    std::unique_ptr<RecordFile> real_;
    std::string path_;
  };
};

// On a full disk a new memory file cannot get its records: the note box says
// so and no empty file is left in the directory, neither for the page's own
// file nor for a name chosen with Mem Files.
TEST_F(MemoryPageTest, AFullDiskLeavesNoEmptyMemoryFile) {
  // Declared before the run, so it is destroyed after the session that uses it.
  test::FailingFiles files;
  PageRun run(rig, files);
  // From here on RunPage and the screen helpers work on the second session. It has neither link
  // nor radio yet, so Connect must be called again.
  session = run.session.get();
  Connect(1, "TS-940S");
  // Creating a file needs its records written, so this one setting makes the default file and the
  // chosen one fail alike.
  files.writeFailure = ENOSPC;
  std::vector<std::string> keys = {Function(4)};
  for (const std::string& key : TypedName("new")) keys.push_back(key);
  RunPage(keys);
  EXPECT_EQ(Text(13, 60, 20), " CANNOT OPEN:       ");
  EXPECT_EQ(Text(14, 60, 20), " NEW.MEM            ");
  EXPECT_EQ(Text(15, 60, 20), " No space left on   ");
  EXPECT_EQ(session->memory.file, nullptr);
  EXPECT_FALSE(rig.directory.Exists("NEW.MEM"));
  EXPECT_FALSE(rig.directory.Exists("VELMARO.MEM"));
  // Goes through the whole directory, so a file left behind under some other spelling would be
  // found too.
  for (const auto& entry : std::filesystem::directory_iterator(rig.directory.path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".MEM")) << entry.path();
  }
}

// Here the file exists in full size, so it opens without a write and it is the save alone that
// fails.
TEST_F(MemoryPageTest, AFullDiskShowsThatTheMemoryWasNotSaved) {
  FullDiskFiles files;
  PageRun run(rig, files);
  session = run.session.get();
  Connect(1, "TS-940S");
  const std::string start = MemoryFile({{6, Record("00014250000", "0", "2", "net")}});
  // Written through the rig's directory and not through the failing service, which would refuse
  // it.
  rig.directory.Write("VELMARO.MEM", start);
  ArmPoll();
  RunPage({Function(1), "x", kEnter});
  EXPECT_EQ(Tones(), std::vector<int>{950});
  EXPECT_EQ(Text(13, 61, 19), "NOT SAVED:         ");
  // The box is 19 characters wide, and "No space left on device" has 23, so the text is broken
  // between words and goes on in the next line.
  EXPECT_EQ(Text(15, 61, 19), "No space left on   ");
  EXPECT_EQ(Text(16, 61, 19), "device             ");
  // Byte for byte the old content: the failed save must not have damaged the record it was meant
  // to replace.
  EXPECT_EQ(rig.directory.Read("VELMARO.MEM"), start);
  // The page goes on: the next key is served.
  RunPage({kDown});
  EXPECT_EQ(session->memory.currentMemory, 7);
}

}  // namespace
}  // namespace velmaro
