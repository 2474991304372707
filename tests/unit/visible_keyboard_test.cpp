/*
 * Runs table-driven checks on two rules of the terminal layer, with fakes for the clock, keyboard,
 * screen and tone. The first test wraps a scripted keyboard in VisibleKeyboard, reads it until it
 * is empty and compares the keys that came through and the tones played. The second builds a page
 * of cells from row texts and asks RowToLeaveOut which row to give up. Its answer is a row counted
 * from 1, 0 when the whole page fits, or -1 when leaving out one row is no solution.
 */
#include "platform/terminal/visible_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/key_codes.h"
#include "support/fakes.h"

namespace velmaro {
namespace {

using test::FakeClock;
using test::FakeKeyboard;
using test::FakeTerminal;
using test::FakeTone;

// The test changes the field after VisibleKeyboard has been built on this terminal, so a case
// passes only if Hidden() is asked again at the time of reading.
class HidingTerminal : public FakeTerminal {
 public:
  bool Hidden() override { return hidden; }
  bool hidden = false;
};

// While the page is hidden every key is refused with a tone and none reaches
// a page, Alt combinations included; once it is shown again keys pass.
TEST(VisibleKeyboard, KeysReachOnlyAPageInSight) {
  struct Case {
    const char* name;
    bool hidden;
    std::vector<std::string> keys;
    std::vector<std::string> read;
    int tones;
  };
  const Case cases[] = {
      {"shown: keys pass", false, {" ", "l", keys::Extended(keys::kPgUp)}, {" ", "l", keys::Extended(keys::kPgUp)}, 0},
      {"hidden: every key refused", true, {" ", "l", "\x1b", keys::Extended(keys::kPgUp), "y"}, {}, 5},
      {"hidden: Alt refused too", true, {keys::Alt('d')}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    FakeKeyboard keys(clock);
    HidingTerminal terminal;
    FakeTone tone(clock);
    VisibleKeyboard visible(keys, terminal, tone);
    terminal.hidden = c.hidden;
    for (const std::string& key : c.keys) keys.Press(key);
    EXPECT_EQ(visible.Peek().character == 0 && visible.Peek().scan == 0 && visible.Peek().shift == 0, c.hidden);
    std::vector<std::string> read;
    // An empty string means no key is waiting, which ends the loop. When hidden, it ends at once
    // with nothing read.
    for (std::string key = visible.ReadKey(); !key.empty(); key = visible.ReadKey()) read.push_back(key);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(tone.Pitches(), std::vector<int>(static_cast<std::size_t>(c.tones), 750));
    // Shown again: a key pressed now is read.
    terminal.hidden = false;
    // Reading "u" first shows that the refused keys were used up, not kept back until the page
    // came into sight.
    keys.Press("u");
    EXPECT_EQ(visible.ReadKey(), "u");
  }
}

CellPage PageWithRows(const std::vector<std::pair<int, std::string>>& rows) {
  CellPage page{};
  for (ScreenCell& cell : page) cell = {static_cast<std::uint8_t>(' '), 0x07};
  for (const auto& [row, text] : rows) {
    // Text beyond column 80 is cut, since it would run on into the next row's cells.
    for (std::size_t i = 0; i < text.size() && i < 80; ++i) {
      page[static_cast<std::size_t>((row - 1) * 80) + i].character = static_cast<std::uint8_t>(text[i]);
    }
  }
  return page;
}

std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// One row short of the page, a row of frame lines and blanks only is left
// out: row 25 first, else the lowest; never a row with text or the cursor.
TEST(RowToLeaveOut, OnlyAFrameLineGoes) {
  const std::string border = "\xD4" + Repeat('\xCD', 78) + "\xBE";
  std::vector<std::pair<int, std::string>> allText;
  for (int row = 1; row <= 25; ++row) allText.push_back({row, "text " + std::to_string(row)});
  std::vector<std::pair<int, std::string>> textButTwelve = allText;
  textButTwelve[11].second = "\xB3" + Repeat(' ', 78) + "\xB3";
  // Copied after row 12 became a frame row, so two rows may go here, 12 and 20. With the cursor on
  // row 20 the answer moves from 20 to 12.
  std::vector<std::pair<int, std::string>> textButTwelveAndTwenty = textButTwelve;
  textButTwelveAndTwenty[19].second = border;
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;  // rows not listed are blank
    int terminalRows;
    CursorState cursor;
    int leftOut;
  };
  CursorState hidden;
  CursorState onTwenty;
  onTwenty.visible = true;
  onTwenty.row = 20;
  onTwenty.column = 5;
  const Case cases[] = {
      {"25 rows: nothing left out", allText, 25, hidden, 0},
      {"a larger terminal", allText, 60, hidden, 0},
      {"24 rows, a blank page: row 25", {}, 24, hidden, 25},
      {"24 rows, the bottom border", {{1, "title"}, {25, border}}, 24, hidden, 25},
      {"24 rows, a label on the bottom border", {{1, "x"}, {25, border.substr(0, 30) + "Insert"}}, 24, hidden, 24},
      {"24 rows, text everywhere but a frame row", textButTwelve, 24, hidden, 12},
      {"the lowest frame row", textButTwelveAndTwenty, 24, hidden, 20},
      {"never the cursor's row", textButTwelveAndTwenty, 24, onTwenty, 12},
      {"24 rows, text everywhere: the notice", allText, 24, hidden, -1},
      {"23 rows: the notice", {}, 23, hidden, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RowToLeaveOut(PageWithRows(c.rows), c.cursor, c.terminalRows), c.leftOut);
  }
}

}  // namespace
}  // namespace velmaro
