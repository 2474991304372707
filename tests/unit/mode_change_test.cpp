/*
 * Runs the mode list and its box on a simulated radio line and checks both what the screen shows
 * and what is sent. A test sets the mode in use, queues its keys, then calls ChangeMode, which
 * returns once a key closes the list. The highlight is read afterwards from the cells left on
 * screen, and the commands are taken from the line's record.
 */
#include "page/mode_change.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::TestRig;
using Commands = std::vector<std::string>;

class ModeChangeTest : public ::testing::Test {
 protected:
  ModeChangeTest() {
    std::string error;
    session.link.channel = rig.links.Open("sim:1", error);
    state.modelIndex = 1;
  }
  std::vector<std::string> TakeCommands() {
    auto& line = *rig.links.Line("sim:1");
    // Copied before the clear, so that each case of a looping test sees its own commands alone.
    std::vector<std::string> texts = line.CommandTexts();
    line.commands.clear();
    return texts;
  }
  // The item of the list that is highlighted, 0 when none is.
  int Highlighted() const {
    // Ends as -1 when more than one item is highlighted, so a stale highlight fails the comparison
    // instead of passing as its item.
    int found = 0;
    for (int item = 1; item <= 7; ++item) {
      if (rig.Attribute(14 + item, 38) == state.colors.inverse) found = found == 0 ? item : -1;
    }
    return found;
  }

  // The mode in use as the status's mode digit gives it ("" for none known).
  void SetModeDigit(const std::string& digit) {
    // No mode and mode 0 are separate states: "" leaves the optional empty, while "0" stores a
    // ModeId of value 0.
    state.status.mode.reset();
    if (!digit.empty()) state.status.mode = static_cast<ModeId>(digit[0] - '0');
  }

  // Must stay declared before the two references below, which are bound through it in declaration
  // order.
  TestRig rig;
  Session& session = *rig.session;
  RigState& state = session.rig;
};

TEST_F(ModeChangeTest, TheListShowsEveryModeWithTheRadiosHighlighted) {
  SetModeDigit("2");
  rig.keyboard.Press("\r");
  ChangeMode(session);
  const char* items[] = {" LSB ", " USB ", " CW  ", " FM  ", " AM  ", " FSK ", " CWN "};
  for (int item = 1; item <= 7; ++item) EXPECT_EQ(rig.Text(14 + item, 38, 5), items[item - 1]);
  EXPECT_EQ(Highlighted(), 2);
  EXPECT_EQ(rig.Attribute(15, 38), state.colors.frame);
  EXPECT_EQ(TakeCommands(), (Commands{"MD2;"}));
}

// Mode 7 carries the name each radio gives it.
TEST_F(ModeChangeTest, TheSeventhItemIsNamedAsTheRadioNamesMode7) {
  const std::vector<std::pair<int, std::string>> radios = {
      {1, " CWN "}, {6, " CWN "}, {7, " CW-R"}, {9, " CW-R"}, {13, " CWN "}};
  for (const auto& [model, item] : radios) {
    SCOPED_TRACE(model);
    state.modelIndex = static_cast<std::int16_t>(model);
    SetModeDigit("7");
    rig.keyboard.Press("\r");
    ChangeMode(session);
    EXPECT_EQ(rig.Text(21, 38, 5), item);
    EXPECT_EQ(rig.Text(20, 38, 5), " FSK ");
    EXPECT_EQ(Highlighted(), 7);
    EXPECT_EQ(TakeCommands(), (Commands{"MD7;"}));
  }
}

TEST_F(ModeChangeTest, KeysMoveTheHighlightAroundAndOnlyEnterSends) {
  const std::string down = keys::Extended(keys::kDown), up = keys::Extended(keys::kUp);
  struct Case {
    const char* name;
    const char* modeDigit;
    std::vector<std::string> keys;
    int highlighted;  // when the list closes
    Commands commands;
  };
  // The highlight wraps at both ends, and having none counts as 0: Down gives 1, Up gives 7. With
  // mode 3, P, P, H goes 4, 5, 4, so Enter sends MD4.
  const Case cases[] = {
      {"Down on CWN comes to LSB", "7", {down, "\r"}, 1, {"MD1;"}},
      {"Up on LSB comes to CWN", "1", {up, "\r"}, 7, {"MD7;"}},
      {"Esc sends nothing", "3", {down, "\x1b"}, 4, {}},
      {"P and H act as Down and Up", "3", {"P", "P", "H", "\r"}, 4, {"MD4;"}},
      {"p ends the list", "3", {"p"}, 3, {}},
      {"h ends the list", "3", {"h"}, 3, {}},
      {"no mode: Down comes to LSB", "", {down, "\r"}, 1, {"MD1;"}},
      {"mode 0: Up comes to CWN", "0", {up, "\x1b"}, 7, {}},
      {"no mode: Enter sends MD0", "", {"\r"}, 0, {"MD0;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetModeDigit(c.modeDigit);
    for (const std::string& key : c.keys) rig.keyboard.Press(key);
    ChangeMode(session);
    EXPECT_EQ(Highlighted(), c.highlighted);
    EXPECT_EQ(TakeCommands(), c.commands);
  }
}

TEST_F(ModeChangeTest, TheListWaitsWithThePollRunning) {
  int polls = 0;
  rig.ticker.Arm([&] { ++polls; });
  SetModeDigit("2");
  // Enter comes midway between the third and fourth second, so the count does not hang on a key
  // and a poll falling together.
  rig.keyboard.PressAt(rig.clock.now + 3.5, "\r");
  ChangeMode(session);
  EXPECT_EQ(polls, 3);
}

TEST_F(ModeChangeTest, ShadowBoxFramesAndShadesRightAndBelow) {
  // The background must differ from attribute 7, or the checks for unshaded cells would fail.
  session.screen.Clear(15, 1);
  session.screen.PutText("abc", 0, 24, 35);
  DrawShadowBox(session, 34, 47, 13, 23);
  EXPECT_EQ(session.screen.Cell(0, 13, 34), (ScreenCell{213, state.colors.inverse}));
  EXPECT_EQ(session.screen.Cell(0, 23, 47), (ScreenCell{190, state.colors.inverse}));
  EXPECT_EQ(session.screen.Cell(0, 14, 40), (ScreenCell{' ', state.colors.frame}));
  // The right shadow is two columns wide, starts one row below the box's top and ends one row
  // below its bottom.
  for (int row = 14; row <= 24; ++row) {
    EXPECT_EQ(rig.Attribute(row, 48), 7);
    EXPECT_EQ(rig.Attribute(row, 49), 7);
  }
  EXPECT_NE(rig.Attribute(13, 48), 7);
  EXPECT_NE(rig.Attribute(14, 50), 7);
  // The lower shadow starts one column in from the left edge, so column 34 keeps its attribute.
  for (int col = 35; col <= 47; ++col) EXPECT_EQ(rig.Attribute(24, col), 7);
  EXPECT_NE(rig.Attribute(24, 34), 7);
  // The shadow keeps the characters under it.
  EXPECT_EQ(rig.Text(24, 35, 3), "abc");
}

}  // namespace
}  // namespace velmaro
