/*
 * Runs ChooseFile on scripted keys over a fixed list of names and checks the box, the highlight
 * and the name handed back. ListedFiles stands in for the directory, and a session of the
 * fixture's own is built over it with the rig's keyboard, clock and tone. Choose queues the keys
 * and resets name and result before each run. Taking a listed name leaves result at 1; a name
 * typed in the field in the bottom border adds that field's exit code. A script that runs dry
 * throws ScriptEnded, which leaves the list on the screen to be inspected.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "memory/memory_page.h"
#include "platform/terminal/key_codes.h"
#include "state/session.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using keys::Extended;

const std::string kEsc = "\x1b", kEnter = "\r";
const std::string kDown = Extended(keys::kDown), kUp = Extended(keys::kUp);
const std::string kLeft = Extended(keys::kLeft), kRight = Extended(keys::kRight);
const std::string kDel = Extended(keys::kDel);

// A directory of files in a fixed order.
class ListedFiles : public PosixFiles {
 public:
  // Directory and filter are both ignored and the names come back unsorted, so a test decides the
  // order of the cells and can hand over names that do not match the pattern.
  bool ListDirectory(const std::string&, const std::function<bool(const std::string&)>&,
                     std::vector<DirectoryEntry>& out, int& errorCode) override {
    out.clear();
    for (const std::string& name : names) out.push_back({name, true, false, name[0] == '.', false});
    errorCode = 0;
    return true;
  }
  bool FindEntry(const std::string& path, DirectoryEntry& entry, int& errorCode) override {
    for (const std::string& name : names) {
      // The whole path is compared, so a name typed with directories in front is reported as
      // ENOENT unless it is listed that way.
      if (name == path) {
        entry = {name, true, false, name[0] == '.', false};
        errorCode = 0;
        return true;
      }
    }
    errorCode = ENOENT;
    return false;
  }
  std::string CurrentDirectory() override { return directory; }
  std::vector<std::string> names;
  std::string directory = "/home/op/radio";
};

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.MEM", i);
    names.push_back(name);
  }
  return names;
}

class ChooseFileTest : public ::testing::Test {
 protected:
  ChooseFileTest() { session->rig.colors = ColorSchemeFor(true); }

  // Runs the chooser with the keys waiting; the name starts as VELMARO.
  void Choose(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) rig.keyboard.Press(key);
    name = "VELMARO";
    // A value the chooser would not produce: the expected 1 and 101 show that it sets result
    // itself and does not add to what it is given.
    result = -5;
    ChooseFile(*session, "*.MEM", "Memory", result, name);
  }

  std::string Text(int row, int col, int count) const {
    std::string text(static_cast<std::size_t>(count), ' ');
    session->screen.ReadText(text, 0, row, col, count);
    return text;
  }
  int Attribute(int row, int col) const { return session->screen.Cell(0, row, col).attribute; }
  // The cell whose name is highlighted: (row, col) of the name.
  std::pair<int, int> Highlighted() const {
    // Stays {0, 0} when nothing is highlighted. Names start at columns 5, 24 and 43; the highlight
    // runs from one cell before the name to twelve after its start, and the cell after that must
    // be back in the inverse colour.
    std::pair<int, int> found{0, 0};
    for (int row = 3; row <= 24; ++row) {
      for (int col : {5, 24, 43}) {
        if (Attribute(row, col - 1) == session->rig.colors.frame) {
          EXPECT_EQ(found, (std::pair<int, int>{0, 0})) << "two cells highlighted";
          found = {row, col};
          EXPECT_EQ(Attribute(row, col + 12), session->rig.colors.frame);
          EXPECT_EQ(Attribute(row, col + 13), session->rig.colors.inverse);
        }
      }
    }
    return found;
  }

  test::TestRig rig;
  ListedFiles files;
  // The order of these members matters: platform is built from rig and files, and session from
  // platform. Tests must look at this session, not at rig.session, which has other files.
  Platform platform{rig.terminal, rig.keyboard, rig.clock,  rig.waiter,
                    rig.tone,     files,        rig.links, rig.ticker};
  std::unique_ptr<Session> session = std::make_unique<Session>(platform, test::TestRig::DefaultOptions());
  std::string name;
  int result = 0;
};

TEST_F(ChooseFileTest, TheBoxListsTheNamesInThreeColumns) {
  // Names run across the row before going down. "notes.txt" does not match and takes no cell,
  // while "b.mem" matches in lower case.
  files.names = {"ABC.MEM", "notes.txt", "b.mem", "LONGER12.MEM", "D.MEM", "WAY_TOO_LONG.MEM"};
  EXPECT_THROW(Choose({}), test::ScriptEnded);
  EXPECT_EQ(Text(1, 1, 58), "\xD5\xCD\xCD Available Memory files: " + std::string(14, '\xCD') +
                                " <\x18\x19> " + std::string(9, '\xCD') + "\xB8");
  EXPECT_EQ(Text(25, 1, 21), "\xD4\xCD\xCD /home/op/radio \xCD\xCD");
  // A zero byte follows each name on the screen, so the expected strings are given their length;
  // without it they would end before that byte.
  EXPECT_EQ(Text(3, 5, 8), std::string("ABC.MEM\0", 8));
  EXPECT_EQ(Text(3, 24, 6), std::string("b.mem\0", 6));
  EXPECT_EQ(Text(3, 43, 13), std::string("LONGER12.MEM\0", 13));
  EXPECT_EQ(Text(4, 5, 6), std::string("D.MEM\0", 6));
  // A name longer than its cell: its start and a mark.
  EXPECT_EQ(Text(4, 24, 13), std::string("WAY_TOO_LON\xAF\0", 13));
  EXPECT_EQ(Text(4, 43, 13), std::string(13, ' '));
  EXPECT_EQ(Attribute(10, 30), session->rig.colors.inverse);
  EXPECT_EQ(Attribute(1, 30), session->rig.colors.frame);
  EXPECT_EQ(Highlighted(), (std::pair<int, int>{3, 5}));
  EXPECT_FALSE(session->screen.cursor.visible);
}

TEST_F(ChooseFileTest, ALongDirectoryShowsItsEndBeforeThePrompt) {
  files.directory = "/home/operator/radio/memories/contests/2024";
  EXPECT_THROW(Choose({}), test::ScriptEnded);
  // The last 31 characters of the directory, three points and a blank on either side make 36
  // columns, 4 to 39. Column 40 is where the prompt for more begins.
  EXPECT_EQ(Text(25, 4, 36), " ...or/radio/memories/contests/2024 ");
  EXPECT_EQ(Text(25, 40, 1), "\xCD");
}

TEST_F(ChooseFileTest, TheHighlightMovesAndWraps) {
  files.names = {"A.MEM", "B.MEM", "C.MEM", "D.MEM"};
  struct Case {
    std::vector<std::string> keys;
    std::pair<int, int> cell;
    std::string taken;  // empty: Enter asks for a name there
  };
  // Four names make two rows, with D alone in the second. Down from D goes to the top of the next
  // column, B, and Up from B goes back to D. Up or Left from the first cell wraps to the last cell
  // of the last row, though it is blank. Capital M, P, H and K act as right, down, up and left.
  const std::vector<Case> cases = {
      {{}, {3, 5}, "A"},
      {{kRight}, {3, 24}, "B"},
      {{kRight, kRight, kRight}, {4, 5}, "D"},
      {{kDown}, {4, 5}, "D"},
      {{kDown, kDown}, {3, 24}, "B"},
      {{kDown, kRight}, {4, 24}, ""},
      {{kUp}, {4, 43}, ""},
      {{kLeft}, {4, 43}, ""},
      {{kRight, kLeft}, {3, 5}, "A"},
      {{kRight, kUp}, {4, 5}, "D"},
      {{"M", "M"}, {3, 43}, "C"},
      {{"P"}, {4, 5}, "D"},
      {{"H"}, {4, 43}, ""},
      {{"K", "K"}, {4, 24}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    // The first run stops in the list to read the highlight; the second repeats the keys and
    // presses Enter. On a blank cell Enter opens the name field, so Esc is needed to leave it.
    EXPECT_THROW(Choose(c.keys), test::ScriptEnded);
    EXPECT_EQ(Highlighted(), c.cell);
    std::vector<std::string> keys = c.keys;
    keys.push_back(kEnter);
    if (c.taken.empty()) keys.push_back(kEsc);
    Choose(keys);
    if (c.taken.empty()) {
      EXPECT_EQ(result, 1 + 100);
      EXPECT_EQ(name, "VELMARO");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(name, c.taken);
    }
  }
}

TEST_F(ChooseFileTest, EscInTheListKeepsTheName) {
  files.names = {"ABC.MEM"};
  Choose({kRight, kEsc});
  EXPECT_EQ(result, 101);
  EXPECT_EQ(name, "VELMARO");
  EXPECT_EQ(rig.tone.Pitches(), std::vector<int>{1000});
}

TEST_F(ChooseFileTest, NamesAreCutAtTheirPointAndUpperCased) {
  files.names = {"abc.mem"};
  struct Case {
    std::vector<std::string> keys;
    std::string name;
    int result;
  };
  // The "x" opens the name field without being typed into it, and seven Dels clear the seven
  // letters of VELMARO.
  auto typed = [](const std::string& text, const std::string& end) {
    std::vector<std::string> keys = {"x"};
    for (int i = 0; i < 7; ++i) keys.push_back(kDel);
    for (char c : text) keys.push_back(std::string(1, c));
    keys.push_back(end);
    return keys;
  };
  // A name typed without the listed extension is cut at its first point, so "a.b.c" gives "A", but
  // a leading point does not cut: ".mem" stays whole. Esc, Alt and F2 keep the old name, whereas
  // Down takes the typed one as Enter does. Small "p" opens the field, and "new" then overwrites
  // the first three letters: "NEWMARO".
  const std::vector<Case> cases = {
      {{kEnter}, "ABC", 1},
      {typed("test.old", kEnter), "TEST", 2},
      {typed(".mem", kEnter), ".MEM", 2},
      {typed("a.b.c", kEnter), "A", 2},
      {typed("log", kDown), "LOG", 2},
      {typed("log", keys::Function(2)), "VELMARO", 1 + 1800},
      {typed("gone", kEsc), "VELMARO", 101},
      {typed("gone", keys::Alt('x')), "VELMARO", 401},
      {{"p", kEnter}, "VELMARO", 2},
      {{"p", "n", "e", "w", kEnter}, "NEWMARO", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    session->rig.edit.wide = true;
    Choose(c.keys);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(result, c.result);
    // An Alt key that ends the field may still be waiting and would run into the next case.
    while (!rig.keyboard.ReadKey().empty()) {
    }
  }
}

// The name the chooser hands back is the file it shows: a listed name with
// more points, a long one, a typed path whose directories keep their case.
TEST_F(ChooseFileTest, TheNameTakenIsTheFileShown) {
  files.names = {"A.B.MEM", "40m.cw.mem", "contest-2024-cw.mem", "x.mem.MEM", "LONGER12.MEM"};
  auto typed = [](const std::string& text) {
    std::vector<std::string> keys = {"x"};
    for (int i = 0; i < 7; ++i) keys.push_back(kDel);
    for (char c : text) keys.push_back(std::string(1, c));
    keys.push_back(kEnter);
    return keys;
  };
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::string name;
  };
  // The matching extension comes off once, at the end: "x.mem.MEM" gives "X.MEM". Points before it
  // survive, and upper case is applied after the last slash.
  const std::vector<Case> cases = {
      {"a listed name with two points", {kEnter}, "A.B"},
      {"a listed name in lower case with points", {kRight, kEnter}, "40M.CW"},
      {"a listed name longer than its cell", {kRight, kRight, kEnter}, "CONTEST-2024-CW"},
      {"a listed name with the extension twice", {kDown, kEnter}, "X.MEM"},
      {"a listed name of twelve characters", {kDown, kRight, kEnter}, "LONGER12"},
      {"a typed path keeps its directories' case", typed("Radio/Logs/field.mem"), "Radio/Logs/FIELD"},
      {"a typed path with points in a directory", typed("../old.dir/test.old"), "../old.dir/TEST"},
      {"a typed name with its extension", typed("40m.cw.mem"), "40M.CW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session->rig.edit.wide = true;
    Choose(c.keys);
    EXPECT_EQ(name, c.name);
    EXPECT_LT(result, 100);
    while (!rig.keyboard.ReadKey().empty()) {
    }
  }
  EXPECT_EQ(Text(3, 43, 13), std::string("contest-202\xAF\0", 13));
}

TEST_F(ChooseFileTest, TheNameFieldStandsInTheBottomBorder) {
  files.names = {};
  rig.keyboard.Press(kEnter);
  EXPECT_THROW(Choose({}), test::ScriptEnded);
  // The prompt takes 20 cells from column 27, so the name and the cursor start at column 47.
  EXPECT_EQ(Text(25, 27, 29), " Enter Memory name: VELMARO  ");
  EXPECT_EQ(session->screen.cursor.row, 25);
  EXPECT_EQ(session->screen.cursor.column, 47);
  EXPECT_TRUE(session->screen.cursor.visible);
  // No file matches: the first cell is blank.
  EXPECT_EQ(Text(3, 5, 12), std::string(12, ' '));
}

TEST_F(ChooseFileTest, AFullScreenfulAsksForMore) {
  // The smallest list that brings the prompt. Its last name is in row 23, the second column, one
  // cell short of a full 21 rows of three.
  files.names = Numbered(62);
  EXPECT_THROW(Choose({}), test::ScriptEnded);
  EXPECT_EQ(Text(25, 40, 11), "More (Y/N)?");
  EXPECT_EQ(Attribute(25, 40), 0x1F);
  EXPECT_TRUE(session->screen.cursor.visible);
  EXPECT_EQ(session->screen.cursor.column, 40);

  for (const std::string answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    // Either answer ends the listing; 63 cells were counted, so row 24 can be reached.
    EXPECT_THROW(Choose({answer, kUp}), test::ScriptEnded);
    EXPECT_EQ(Text(25, 40, 12), std::string(12, '\xCD'));
    EXPECT_EQ(Attribute(25, 40), session->rig.colors.frame);
    EXPECT_EQ(Text(23, 24, 8), std::string("F62.MEM\0", 8));
    EXPECT_EQ(Highlighted(), (std::pair<int, int>{24, 43}));
    while (!rig.keyboard.ReadKey().empty()) {
    }
  }

  // One name less fills no screenful.
  files.names = Numbered(61);
  rig.keyboard.Press(kUp);
  EXPECT_THROW(Choose({}), test::ScriptEnded);
  EXPECT_EQ(Highlighted(), (std::pair<int, int>{23, 43}));
}

TEST_F(ChooseFileTest, TheNextScreenfulOverwritesTheFirst) {
  files.names = Numbered(70);
  EXPECT_THROW(Choose({"Y"}), test::ScriptEnded);
  // The first screenful holds 63 names, so F64 to F70 go over F01 to F07. F08 is not overwritten
  // and stays visible beside F70.
  EXPECT_EQ(Text(3, 5, 8), std::string("F64.MEM\0", 8));
  EXPECT_EQ(Text(5, 5, 8), std::string("F70.MEM\0", 8));
  EXPECT_EQ(Text(5, 24, 8), std::string("F08.MEM\0", 8));
  EXPECT_EQ(Text(23, 43, 8), std::string("F63.MEM\0", 8));

  // The count stayed that of the first screenful: row 24, without names, can be reached.
  EXPECT_THROW(Choose({"Y", kUp}), test::ScriptEnded);
  EXPECT_EQ(Highlighted(), (std::pair<int, int>{24, 43}));
  // Row 24 is blank, so Enter asks for a name there instead of taking one.
  Choose({"Y", kUp, kEnter, kEsc});
  EXPECT_EQ(result, 101);

  // The second cell now stands for F65, not for the F02 it showed before.
  Choose({"Y", kRight, kEnter});
  EXPECT_EQ(name, "F65");
}

TEST_F(ChooseFileTest, TheStatusPollRunsWhileTheListWaits) {
  files.names = {"ABC.MEM"};
  int ticks = 0;
  rig.ticker.Arm([&] { ++ticks; });
  // Enter comes at 2.5 seconds, after two whole ones, hence two ticks.
  rig.keyboard.PressAt(rig.clock.now + 2.5, kEnter);
  Choose({});
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(name, "ABC");
}

}  // namespace
}  // namespace velmaro
