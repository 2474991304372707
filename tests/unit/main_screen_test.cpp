/*
 * Paints the main screen of a session into the simulated terminal and compares rows, colours,
 * session flags and radio commands with fixed expectations. Start prepares the session but paints
 * nothing, so a test can first arrange the notice, the radio's answers or the cursor, and then
 * call PaintMainScreen, PaintLowerScreen or ShowTransmitting. The rig hands back rows as code page
 * 437 bytes, which Utf8 converts so that the expected screens can stand in the source as readable
 * text. Painting polls the radio, so what the status fields show comes from the simulated radio's
 * answers.
 */
#include "core/main_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/cp437.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::TestRig;

// Converts one screen row to UTF-8, byte by byte through Unicode. The border byte 0xCD, for
// example, is U+2550 and comes out as the three bytes E2 95 90.
std::string Utf8(const TestRig& rig, int row) {
  std::string out;
  for (char c : rig.Row(row)) {
    // The cast to an unsigned byte matters where char is signed: 0xCD would otherwise arrive as a
    // negative number.
    char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(c));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Three bytes are the longest form needed, as code page 437 has no character above U+FFFF.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// The main screen after a paint, on a radio of the model on COM1 (the
// simulated radio: VFO A 14.195.00 MHz USB, VFO B 7.050.00 MHz).
class MainScreenTest : public ::testing::Test {
 protected:
  // Builds the session and opens its link, but leaves the painting to the test. Calling it again
  // replaces the rig, which ends the previous session.
  void Start(int model, const std::string& port = "1", const std::string& notice = "") {
    SessionOptions options = TestRig::DefaultOptions();
    options.startupNotice = notice;
    device = "sim:" + std::to_string(model);
    // Both ports get the same device, so the commands can be read from one line whichever port a
    // test names.
    options.com1Device = device;
    options.com2Device = device;
    rig = std::make_unique<TestRig>(options);
    session = rig->session.get();
    std::string error;
    session->link.channel = rig->links.Open(device, error);
    session->rig.modelIndex = static_cast<std::int16_t>(model);
    // The same name for all models, so the receiver's second row equals the one in the
    // transceiver's table.
    session->rig.modelName = "TS-940S";
    session->rig.port = port;
  }
  test::SimLine& line() { return *rig->links.Line(device); }
  std::string Row(int row) const { return Utf8(*rig, row); }
  // The attributes of a row: f for frame, i for inverse, a for alert, ? otherwise.
  std::string Attributes(int row) const {
    // Turns the colours of a row into 80 letters, so a whole row can be compared as one string.
    // Colours are tested in the order frame, inverse, alert; the first match decides if two of
    // them have the same value.
    const ColorScheme& colors = session->rig.colors;
    std::string letters;
    for (int col = 1; col <= 80; ++col) {
      const int attribute = rig->Attribute(row, col);
      letters += attribute == colors.frame ? 'f' : attribute == colors.inverse ? 'i' : attribute == colors.alert ? 'a' : '?';
    }
    return letters;
  }

  std::unique_ptr<TestRig> rig;
  Session* session = nullptr;
  std::string device;
};

// Row n of the screen is entry n - 1. The time 12:16:40 is part of the table, so the rig's clock
// has to read exactly that when the screen is painted.
const char* const kTransceiverScreen[25] = {
    "╒════════════════════ VELMARO Kenwood Radio Control V1.02 ═════════════════════╕",
    "│ TS-940S @ COM1:                                                     12:16:40 │",
    "╘══════════════════════════════════════════════════════════════════════════════╛",
    "╒══════════════════════════════════════════════╕╒══════════════════════════════╕",
    "│                                              ││                              │",
    "│ VFO A     ╗ ╗ ╗   ╗ ╔═╗ ╔══   ╔═╗ ╔═╗        ││    VFO A:  14.195.00  Mhz.   │",
    "│           ║ ╚═╣   ║ ╚═╣ ╚═╗   ║ ║ ║ ║        ││    VFO B:   7.050.00  Mhz.   │",
    "│           ║   ║   ║   ║   ║   ║ ║ ║ ║        ││                              │",
    "│           ╩   ╨ ▀ ╩   ╨ ══╝ ▀ ╚═╝ ╚═╝        ││    RIT: off                  │",
    "│                                              ││                              │",
    "╘══════════════════════════════════════════════╛╘══════════════════════════════╛",
    "╒══════════════════════════════════════════════════════════════════════════════╕",
    "│  <A>  VFO A Frequency Enter          │   <M>  MODE Change from:  USB         │",
    "│  <B>  VFO B Frequency Enter          │                                       │",
    "│                                      │   <R>  RIT On/Off                     │",
    "│  <=>  VFO A = VFO B                  │   <X>  XIT On/Off                     │",
    "│  <V>  VFO A/B Switch                 │   <Z>  ZERO RIT/XIT                   │",
    "│  <S>  Split VFO On/Off               │                                       │",
    "│                                      │   <P>  Program SCAN Control           │",
    "│  <D>  DOWN 1 Mhz  /  <U>  UP 1 Mhz   │   <O>  Local MEMORY Control           │",
    "│  <L>  LOCK Frequency On/Off          │                                       │",
    "│  <0-9 . F1 F2 F4 F5>  BAND Keys      │   <I>  Select RADIO on I/O port COM2  │",
    "│  <PgUp-PgDn>  Tune VFO Frequency     │                                       │",
    "│  <Space Bar>  Transmit/Receive       │   <Esc>  EXIT VELMARO Program         │",
    "╘══════════════════════════════════════════════════════════════════════════════╛",
};

// The receiver: no transmit, RIT, XIT or zero help; "RIT: off" stays.
const std::map<int, const char*> kReceiverRows = {
    {15, "│                                      │                                       │"},
    {16, "│  <=>  VFO A = VFO B                  │                                       │"},
    {17, "│  <V>  VFO A/B Switch                 │                                       │"},
    {24, "│                                      │   <Esc>  EXIT VELMARO Program         │"},
};

// Compares the full screen of a transceiver in text and colour, then the state and the commands a
// paint leaves behind.
TEST_F(MainScreenTest, TransceiverLayout) {
  Start(1);
  // Switched on first, so that finding it hidden later proves that the paint did it.
  session->screen.ShowCursor(24, 77);
  PaintMainScreen(*session);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), kTransceiverScreen[row - 1]) << "row " << row;

  const std::string f = "f", i = "i";
  auto run = [](char letter, int count) { return std::string(static_cast<std::size_t>(count), letter); };
  // The title of 37 characters begins in column 22: 21 + 37 + 22 makes the 80 columns.
  EXPECT_EQ(Attributes(1), run('f', 21) + run('i', 37) + run('f', 22));
  EXPECT_EQ(Attributes(2), run('f', 80));
  EXPECT_EQ(Attributes(4), run('f', 80));
  for (int row = 5; row <= 10; ++row) {
    // Two boxes side by side: 1 + 46 + 2 + 30 + 1 cells, with the insides inverse and the four
    // border cells in the frame colour.
    EXPECT_EQ(Attributes(row), "f" + run('i', 46) + "ff" + run('i', 30) + "f") << "row " << row;
  }
  EXPECT_EQ(Attributes(11), run('f', 80));
  // The inverse cells, columns 67 to 71, are the field of the current mode in the help line.
  EXPECT_EQ(Attributes(13), run('f', 66) + run('i', 5) + run('f', 9));
  for (int row = 14; row <= 25; ++row) EXPECT_EQ(Attributes(row), run('f', 80)) << "row " << row;

  const RigState& state = session->rig;
  EXPECT_TRUE(state.mainScreenActive);
  EXPECT_TRUE(state.edit.wide);
  EXPECT_EQ(state.otherPort, "2");
  EXPECT_FALSE(session->screen.cursor.visible);
  // The forced poll (status, other VFO, lock), then the lock once more.
  EXPECT_EQ(line().CommandTexts(), (std::vector<std::string>{"IF;", "FB;", "LK;", "LK;"}));
  // The dash stands for no status shown yet; a different text means that the forced poll filled
  // the fields.
  EXPECT_NE(state.lastStatus, "-");
}

TEST_F(MainScreenTest, ReceiverLayout) {
  Start(5);
  PaintMainScreen(*session);
  for (int row = 1; row <= 25; ++row) {
    // Rows without an entry of their own must match the transceiver's screen, so a help line that
    // vanishes from the receiver by mistake is noticed as well.
    auto replaced = kReceiverRows.find(row);
    EXPECT_EQ(Row(row), replaced != kReceiverRows.end() ? replaced->second : kTransceiverScreen[row - 1])
        << "row " << row;
  }
}

// Port 1 offers port 2, while both 2 and 3 offer port 1, so the choice is not a plain swap of two
// names.
TEST_F(MainScreenTest, PortKeyNamesTheOtherPort) {
  const std::pair<std::string, std::string> cases[] = {{"1", "2"}, {"2", "1"}, {"3", "1"}};
  for (const auto& [port, other] : cases) {
    Start(1, port);
    PaintMainScreen(*session);
    EXPECT_EQ(session->rig.otherPort, other);
    EXPECT_EQ(rig->Text(22, 44, 34), "<I>  Select RADIO on I/O port COM" + other);
    EXPECT_EQ(rig->Text(2, 3, 16), "TS-940S @ COM" + port + ": ");
  }
}

TEST_F(MainScreenTest, StatusFlagsAndLockAreShownAfterAPaint) {
  Start(1);
  // Answers in place of the radio for the two queries that carry flags; FB falls through to the
  // simulated radio, which supplies the other VFO as usual.
  line().answerOverride = [](const std::string& command) -> std::optional<std::string> {
    // Split, transmitting, RIT and XIT on, offset +0.50 kHz (500 Hz).
    if (command == "IF") return "IF00014195000     +05001100012001000 ;";
    if (command == "LK") return "LK1;";
    return std::nullopt;
  };
  PaintMainScreen(*session);
  const RigState& state = session->rig;
  EXPECT_TRUE(state.splitOn && state.transmitting && state.ritOn && state.xitOn && state.lockOn);
  EXPECT_EQ(state.offsetText, "+0.50");
  EXPECT_EQ(rig->Text(7, 3, 5), "SPLIT");
  EXPECT_EQ(rig->Text(8, 3, 4), "LOCK");
  EXPECT_EQ(rig->Text(9, 54, 21), "RIT: +0.50 KHz.  <\x1b\x1a>");
  EXPECT_EQ(rig->Text(10, 54, 10), "XIT: +0.50");
  EXPECT_EQ(rig->Text(2, 35, 12), "TRANSMITTING");
  EXPECT_EQ(rig->Attribute(2, 35), state.colors.alert);
  // Column 46 is the last of the 12 cells that begin at column 35; testing both ends shows that
  // the whole word has the alert colour.
  EXPECT_EQ(rig->Attribute(2, 46), state.colors.alert);
  EXPECT_EQ(rig->Attribute(7, 3), state.colors.inverse);
}

// Separates the two paints: a mark in row 5 must survive a lower repaint, while one in row 18 must
// be overwritten.
TEST_F(MainScreenTest, LowerScreenLeavesTheUpperRowsToThePoll) {
  Start(1);
  PaintMainScreen(*session);
  session->screen.PutText("mark", 0, 5, 20);
  session->screen.PutText("junk", 0, 18, 50);
  // Put into the opposite of what the paint leaves, so the checks below cannot pass on the values
  // of the first paint.
  session->rig.edit.wide = false;
  session->screen.ShowCursor(24, 77);
  line().commands.clear();
  PaintLowerScreen(*session);
  EXPECT_EQ(rig->Text(5, 20, 4), "mark");
  EXPECT_EQ(Row(18), kTransceiverScreen[17]);
  EXPECT_TRUE(session->rig.edit.wide);
  EXPECT_FALSE(session->screen.cursor.visible);
  EXPECT_EQ(line().CommandTexts(), (std::vector<std::string>{"IF;", "FB;", "LK;", "LK;"}));
}

// A notice of start-up stands in the bottom border, centred, through every
// repaint of the lower screen; a long one is cut to fit the border.
TEST_F(MainScreenTest, AStartupNoticeStandsInTheBottomBorder) {
  Start(1, "1", "settings and memories are not saved: cannot write in /srv (Read-only file system)");
  PaintMainScreen(*session);
  EXPECT_EQ(Row(25), "╘═ settings and memories are not saved: cannot write in /srv (Read-only fi... ═╛");
  // The cut notice fills 76 cells including its blank at each end, and two frame cells stay on
  // either side.
  EXPECT_EQ(Attributes(25), "ff" + std::string(76, 'i') + "ff");
  // Wipes the border, so the notice can only reappear if the lower repaint draws it again.
  session->screen.PutText(std::string(80, ' '), 0, 25, 1);
  PaintLowerScreen(*session);
  EXPECT_EQ(Row(25), "╘═ settings and memories are not saved: cannot write in /srv (Read-only fi... ═╛");

  Start(1, "1", "short");
  PaintMainScreen(*session);
  std::string border = "╘";
  // The blanks belong to the notice, which makes " short " 7 cells wide. Of the 78 cells between
  // the corners 71 are left over: 35 go to the left, so the text starts in column 37, and the odd
  // one goes to the right.
  for (int col = 2; col <= 79; ++col) border += col >= 37 && col <= 43 ? std::string(1, " short "[col - 37]) : "═";
  EXPECT_EQ(Row(25), border + "╛");
}

// Works on a screen that was never painted, so column 47, right behind the word, must still have
// the attribute of an untouched cell.
TEST_F(MainScreenTest, ShowTransmitting) {
  Start(1);
  ShowTransmitting(*session);
  EXPECT_EQ(rig->Text(2, 35, 12), "TRANSMITTING");
  EXPECT_EQ(rig->Attribute(2, 35), 0x9F);
  EXPECT_EQ(rig->Attribute(2, 47), 0x07);
}

}  // namespace
}  // namespace velmaro
