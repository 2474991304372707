/*
 * Runs EditField on scripted keys and checks the text, the exit code, the tones and the screen.
 * Edit queues the keys, sets the field's options and returns the edited text, while the exit code
 * is added to result. When the script runs dry before an exit key, ScriptEnded breaks out of the
 * field, which lets a test look at the screen and cursor in mid-edit. Keyboard, tones and screen
 * belong to one rig per test, so successive Edit calls see what earlier ones left behind.
 */
#include "screen/edit_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using keys::Extended;

const std::string kEnter = "\r", kEsc = "\x1b", kTab = "\t", kBackspace = "\b";
const std::string kUp = Extended(keys::kUp), kDown = Extended(keys::kDown);
const std::string kLeft = Extended(keys::kLeft), kRight = Extended(keys::kRight);
const std::string kHome = Extended(keys::kHome), kEnd = Extended(keys::kEnd);
const std::string kIns = Extended(keys::kIns), kDel = Extended(keys::kDel);
const std::string kPgUp = Extended(keys::kPgUp), kPgDn = Extended(keys::kPgDn);

constexpr int kRow = 10, kCol = 20;
// Thirteen cells of double line, the length read back from column 35 of row 25. The ten-character
// label below stands inside that stretch, at columns 36 to 45.
const std::string kBorder(13, '\xCD');
const std::string kLabel = "\xB5 Insert \xC6";

// The cases name these fields in designated initialisers, which must follow the order of
// declaration.
struct Options {
  bool wide = false;
  bool upper = false;
  bool inverse = false;
};

class EditFieldTest : public ::testing::Test {
 protected:
  // Presses the keys, then edits text at (row, col); result starts at 1.
  std::string Edit(std::string text, const std::vector<std::string>& keys, Options options = {},
                   int col = kCol) {
    for (const std::string& key : keys) rig.keyboard.Press(key);
    RigState& state = rig.session->rig;
    state.edit.wide = options.wide;
    state.edit.upperCase = options.upper;
    state.edit.inverse = options.inverse;
    // Starting from 1 instead of 0 shows that EditField adds its code to result: Esc gives 101, Up
    // gives 0.
    result = 1;
    // The text is edited in place in Edit's own copy. If ScriptEnded is thrown, that copy is lost
    // and just the screen is left to check.
    EditField(rig.session->screen, rig.session->platform, rig.session->rig.colors, rig.session->rig.edit, kRow, col,
              result, text);
    return text;
  }

  test::TestRig rig;
  int result = 0;
};

TEST_F(EditFieldTest, ExitKeysAddTheirCodes) {
  struct Case {
    std::string key;
    int code;
  };
  // Home, Left and Backspace leave the field with code 0 when pressed at its first position;
  // elsewhere Left and Backspace edit. The function keys count down by hundreds: F1 gives 1900,
  // F10 gives 1000.
  const std::vector<Case> cases = {
      {kEsc, 100},  {kEnter, 1},    {kTab, 1},      {kDown, 1},      {kUp, -1},
      {kPgUp, 500}, {kPgDn, 600},   {kHome, 0},     {kLeft, 0},      {kBackspace, 0},
      {keys::Function(1), 1900},    {keys::Function(2), 1800},       {keys::Function(3), 1700},
      {keys::Function(10), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    EXPECT_EQ(Edit("14.195.00  ", {c.key}), "14.195.00");
    EXPECT_EQ(result, 1 + c.code);
    EXPECT_TRUE(rig.keyboard.Empty());
  }
}

TEST_F(EditFieldTest, EditingCases) {
  struct Case {
    const char* name;
    std::string entry;
    std::vector<std::string> keys;
    Options options;
    std::string text;
    std::vector<int> tones;
  };
  // Without wide, the field is as long as the entry, blanks included. In a field of three blanks,
  // C lands on the last position and sounds 3000, then D replaces it and sounds again: "ABD". An
  // empty entry gives one position, so B replaces A. After End on a full "ABC" two Backspaces take
  // C and B, and X makes "AX". The letters H, P, K, M, O, S and R share their codes with the
  // second byte of extended keys and must still be typed as letters.
  const std::vector<Case> cases = {
      {"overwrite keeps the rest", "7.050.00 ", {"1", "2", kEnter}, {}, "12050.00", {}},
      {"trailing blank dropped, position kept", "", {"A", "B", " ", "C", kEnter}, {.wide = true}, "ABC", {}},
      {"a blank followed by a character stays", "", {"A", "X", "B", kLeft, kLeft, " ", kEnter},
       {.wide = true}, "A B", {}},
      {"full field replaces its last character", "   ", {"A", "B", "C", "D", kEnter}, {}, "ABD",
       {3000, 3000}},
      {"insert into a full field is refused", "ABC", {kIns, "X", "Y", kEnter}, {}, "ABC", {3000, 3000}},
      {"insert in the middle", "AC ", {kRight, kIns, "B", kEnter}, {}, "ABC", {}},
      {"insert at the last position is refused", "AB ", {kRight, kRight, kIns, "C", kEnter}, {}, "AB",
       {3000}},
      {"left and right move", "ABC", {kRight, kRight, kLeft, "X", kEnter}, {}, "AXC", {}},
      {"right stops after the text", "AB", {kRight, kRight, kRight, kRight, "C", kEnter}, {.wide = true},
       "ABC", {}},
      {"end goes past the text", "AB", {kEnd, "C", kEnter}, {.wide = true}, "ABC", {}},
      {"del removes at the cursor", "ABC", {kRight, kDel, kEnter}, {}, "AC", {}},
      {"del after the text does nothing", "AB", {kEnd, kDel, kEnter}, {.wide = true}, "AB", {}},
      {"backspace removes before the cursor", "ABC", {kEnd, kBackspace, kBackspace, "X", kEnter}, {}, "AX",
       {}},
      {"letters of scan codes in the table are typed", "", {"H", "P", "K", "M", "O", "S", "R", kEnter},
       {.wide = true}, "HPKMOSR", {}},
      {"control characters are typed", "", {"\x01", kEnter}, {.wide = true}, "\x01", {}},
      {"an unknown extended key is not typed", "AB", {Extended(133), kEnter}, {}, "AB", {}},
      {"upper case", "", {"c", "w", kEnter}, {.wide = true, .upper = true}, "CW", {}},
      {"width 0 behaves as width 1", "", {"A", "B", kEnter}, {}, "B", {3000, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one rig, so earlier tones would be counted again.
    rig.tone.played.clear();
    EXPECT_EQ(Edit(c.entry, c.keys, c.options), c.text);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(rig.tone.Pitches(), c.tones);
  }
}

TEST_F(EditFieldTest, FullFieldShowsTheMarkerAndKeepsTheCursorOnTheLastPosition) {
  rig.keyboard.Type("ABC");
  EXPECT_THROW(Edit("   ", {}), test::ScriptEnded);
  // The marker stands in the cell just after the three positions, outside the field, while the
  // cursor waits on the third.
  EXPECT_EQ(rig.Text(kRow, kCol, 4), "ABC\x11");
  EXPECT_EQ(rig.session->screen.cursor.column, kCol + 2);
  EXPECT_TRUE(rig.session->screen.cursor.visible);
}

TEST_F(EditFieldTest, BlanksAfterDelAndBackspaceClearTheFreedCells) {
  EXPECT_EQ(Edit("ABC", {kRight, kRight, kDel, kEnter}), "AB");
  EXPECT_EQ(rig.Text(kRow, kCol, 3), "AB ");
  EXPECT_EQ(Edit("ABCD", {kEnd, kBackspace, kBackspace, kEnter}), "AB");
  EXPECT_EQ(rig.Text(kRow, kCol, 4), "AB  ");
}

// A blank typed over the last characters shortens the text by more than one
// character: the cells of the longer text are blanked all the same.
TEST_F(EditFieldTest, AShorterTextLeavesNothingOfALongerOne) {
  struct Case {
    std::string text;
    std::vector<std::string> keys;
    std::string result, shown;
  };
  // In the first case the blank replaces C, and the two blanks before it become trailing ones too:
  // the text shrinks from five characters to two, so three cells need clearing.
  const Case cases[] = {
      {"AB  C", {kEnd, kLeft, " ", kEnter}, "AB", "AB   "},
      {"14.195.00", {kEnd, kLeft, kLeft, " ", " ", kEnter}, "14.195.", "14.195.  "},
      {"7.0 5", {kEnd, kLeft, " ", kHome}, "7.0", "7.0  "},
      {"ABC  ", {kDel, kEnter}, "BC", "BC   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The longer text is put on the screen first, so that a cell left uncleared would show.
    rig.session->screen.PutText(c.text, 0, kRow, kCol);
    EXPECT_EQ(Edit(c.text, c.keys, {.wide = true}), c.result);
    EXPECT_EQ(rig.Text(kRow, kCol, static_cast<int>(c.shown.size())), c.shown);
  }
}

TEST_F(EditFieldTest, DrawsInTheFieldAttributeOnlyAfterAKey) {
  rig.session->screen.PutTextAttr(std::string(12, ' '), 0, kRow, kCol, 0x07);
  // With no key pressed the text is written but the cells keep their old attribute 0x07. In the
  // loop below, moving right is enough to recolour the text's nine cells; the tenth stays 0x07.
  EXPECT_THROW(Edit("14.195.00", {}, {.inverse = true}), test::ScriptEnded);
  EXPECT_EQ(rig.Text(kRow, kCol, 9), "14.195.00");
  EXPECT_EQ(rig.Attribute(kRow, kCol), 0x07);

  for (bool inverse : {false, true}) {
    EXPECT_EQ(Edit("14.195.00", {kRight, kEnter}, {.inverse = inverse}), "14.195.00");
    const int expected = inverse ? rig.session->rig.colors.inverse : rig.session->rig.colors.frame;
    EXPECT_EQ(rig.Attribute(kRow, kCol), expected);
    EXPECT_EQ(rig.Attribute(kRow, kCol + 8), expected);
    EXPECT_EQ(rig.Attribute(kRow, kCol + 9), 0x07);
  }
}

TEST_F(EditFieldTest, UpperCaseShowsAtOnceAndIsClearedOnExit) {
  rig.keyboard.Type("lsb");
  EXPECT_THROW(Edit("", {}, {.wide = true, .upper = true, .inverse = true}), test::ScriptEnded);
  EXPECT_EQ(rig.Text(kRow, kCol, 3), "LSB");

  EXPECT_EQ(Edit("", {"u", kEnter}, {.wide = true, .upper = true, .inverse = true}), "U");
  // Leaving by Enter turns upperCase off and keeps the other two options, so a caller has to ask
  // for upper case again before the next field.
  const RigState& state = rig.session->rig;
  EXPECT_FALSE(state.edit.upperCase);
  EXPECT_TRUE(state.edit.inverse);
  EXPECT_TRUE(state.edit.wide);
}

TEST_F(EditFieldTest, AltLeavesTheKeyWaitingAndTheOptionsAsTheyStand) {
  const std::string altX = keys::Alt('x');
  // Alt ends the edit with code 400 but is not taken from the keyboard: it is read back below,
  // ahead of the Enter behind it. The trailing blanks are still dropped, and the label stays.
  EXPECT_EQ(Edit("AB  ", {kIns, "C", altX, kEnter}, {.upper = true}), "CAB");
  EXPECT_EQ(result, 1 + 400);
  EXPECT_TRUE(rig.session->rig.edit.upperCase);
  EXPECT_EQ(rig.Text(25, 36, 10), kLabel);
  EXPECT_EQ(rig.keyboard.ReadKey(), altX);
  EXPECT_EQ(rig.keyboard.ReadKey(), kEnter);
}

TEST_F(EditFieldTest, PeekKeyLeavesTheKeyWaiting) {
  EXPECT_EQ(PeekKey(rig.platform).scan, 0);
  EXPECT_EQ(PeekKey(rig.platform).character, 0);
  rig.keyboard.Press(keys::Alt('d'));
  rig.keyboard.Press(kEsc);
  const KeyPeek alt = PeekKey(rig.platform);
  EXPECT_EQ(alt.shift & kShiftAlt, kShiftAlt);
  // Scan codes are those of the PC keyboard: 32 is the D key, 1 is Esc.
  EXPECT_EQ(alt.scan, 32);
  EXPECT_EQ(rig.keyboard.ReadKey(), keys::Alt('d'));
  const KeyPeek esc = PeekKey(rig.platform);
  EXPECT_EQ(esc.shift, 0);
  EXPECT_EQ(esc.scan, 1);
  EXPECT_EQ(esc.character, 27);
  EXPECT_EQ(rig.keyboard.ReadKey(), kEsc);
}

TEST_F(EditFieldTest, InsertLabelAndItsErase) {
  struct Case {
    std::vector<std::string> keys;
    bool labelStays;
  };
  const std::vector<Case> cases = {
      {{kIns, kEnter}, false},         {{kIns, kEsc}, false},  {{kIns, keys::Function(4)}, false},
      {{kIns, kHome}, true},           {{kIns, kBackspace}, true},
      {{kIns, kLeft}, true},           {{kEnter}, false},
  };
  for (const Case& c : cases) {
    // The row of x tells a restored border from cells nobody touched. The last case shows that
    // Enter draws the border over all 13 cells even when the label was not shown.
    rig.session->screen.PutText(std::string(20, 'x'), 0, 25, 30);
    Edit("AB", c.keys);
    EXPECT_EQ(rig.Text(25, 35, 13), c.labelStays ? "x" + kLabel + "xx" : kBorder);
  }
  // Ins twice: the label comes and goes while editing.
  rig.session->screen.PutText(std::string(20, 'x'), 0, 25, 30);
  rig.keyboard.Press(kIns);
  EXPECT_THROW(Edit("AB", {}), test::ScriptEnded);
  EXPECT_EQ(rig.Text(25, 36, 10), kLabel);
  // Home leaves the label standing, so the border must come from the second Ins. It also shows
  // that insert mode starts off in each edit: had it stayed on from the run above, two presses
  // would end with the label visible.
  Edit("AB", {kIns, kIns, kHome});
  EXPECT_EQ(rig.Text(25, 35, 13), kBorder);
}

TEST_F(EditFieldTest, AWideFieldEndsAtColumn80) {
  rig.session->screen.PutText("next", 0, kRow + 1, 1);
  // Columns 75 to 80 give six positions: F fills the last and sounds, G replaces it and sounds
  // again. The text in the next row would show any character or marker written past the edge.
  EXPECT_EQ(Edit("", {"A", "B", "C", "D", "E", "F", "G", kEnter}, {.wide = true}, 75), "ABCDEG");
  EXPECT_EQ(rig.tone.Pitches(), (std::vector<int>{3000, 3000}));
  EXPECT_EQ(rig.Text(kRow, 75, 6), "ABCDEG");
  EXPECT_EQ(rig.Text(kRow + 1, 1, 4), "next");
  EXPECT_EQ(rig.session->screen.cursor.column, 80);

  // Moving right or to the end never takes the cursor past the edge.
  rig.keyboard.Press(kEnd);
  EXPECT_THROW(Edit("ABCDEF", {}, {.wide = true}, 75), test::ScriptEnded);
  EXPECT_EQ(rig.session->screen.cursor.column, 80);
  EXPECT_EQ(Edit("ABCDEF", {kEnd, "X", kEnter}, {.wide = true}, 75), "ABCDEX");
  EXPECT_EQ(rig.Text(kRow + 1, 1, 4), "next");
}

// A wide field holds 60 characters: the 60th sounds the tone and keeps the
// cursor on it, a 61st replaces it. At column 21 the 60 positions end on
// column 80; a field further right ends at the screen edge (59 at column 22).
TEST_F(EditFieldTest, AWideFieldIsSixtyCharactersUpToTheScreenEdge) {
  struct Case {
    int col;
    int width;
  };
  // The width is the smaller of 60 and 81 - col: column 22 leaves 59.
  const Case cases[] = {{1, 60}, {kCol, 60}, {21, 60}, {22, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    std::string typed;
    for (int i = 0; i < c.width - 1; ++i) typed += static_cast<char>('A' + i % 26);
    std::vector<std::string> keys;
    for (char k : typed) keys.emplace_back(1, k);

    // One short of the width: no tone, the cursor after the text.
    rig.tone.played.clear();
    rig.keyboard.Type(typed);
    EXPECT_THROW(Edit("", {}, {.wide = true}, c.col), test::ScriptEnded);
    EXPECT_TRUE(rig.tone.played.empty());
    EXPECT_EQ(rig.session->screen.cursor.column, c.col + c.width - 1);

    // The last position: the tone, and the character that follows replaces it.
    std::vector<std::string> full = keys;
    full.insert(full.end(), {"#", "$", kEnter});
    EXPECT_EQ(Edit("", full, {.wide = true}, c.col), typed + "$");
    EXPECT_EQ(rig.tone.Pitches(), (std::vector<int>{3000, 3000}));
    EXPECT_EQ(rig.Text(kRow, c.col, c.width), typed + "$");

    // In insert mode the field takes characters up to its last position.
    rig.tone.played.clear();
    // The filler is one short of the width, so "#" would land on the last position. Insert mode
    // refuses it there with a single tone, where overwriting accepted it.
    std::vector<std::string> inserted = {kIns};
    inserted.insert(inserted.end(), keys.begin(), keys.end());
    inserted.insert(inserted.end(), {"#", kEnter});
    EXPECT_EQ(Edit("", inserted, {.wide = true}, c.col), typed);
    EXPECT_EQ(rig.tone.Pitches(), (std::vector<int>{3000}));
  }
}

TEST_F(EditFieldTest, TheStatusPollRunsWhileTheFieldWaits) {
  int ticks = 0;
  // Hiding the cursor on each tick checks that the field puts it back.
  rig.ticker.Arm([&] {
    ++ticks;
    rig.session->screen.HideCursor();
  });
  // Three whole seconds pass before the keys arrive at 3.5, hence three ticks.
  rig.keyboard.PressAt(rig.clock.now + 3.5, "7");
  rig.keyboard.PressAt(rig.clock.now + 3.5, kEnter);
  EXPECT_EQ(Edit("  ", {}), "7");
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(rig.session->screen.cursor.visible);
  EXPECT_EQ(rig.session->screen.cursor.row, kRow);
  EXPECT_EQ(rig.session->screen.cursor.column, kCol + 1);
}

}  // namespace
}  // namespace velmaro
