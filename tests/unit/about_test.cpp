#include "about/about.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/big_text.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::TestRig;

constexpr char kBlock = static_cast<char>(219);
constexpr char kDouble = static_cast<char>(205);
constexpr char kSingle = static_cast<char>(179);

class AboutTest : public ::testing::Test {
 protected:
  AboutTest() { rig.keyboard.PressAt(rig.clock.now + 5, "q"); }

  // Shows the page; the terminal as it was while the page waited for its key.
  void Show() {
    ShowAbout(session);
    waiting = rig.terminal.shown;
  }
  std::string Shown(int row, int col, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += static_cast<char>(waiting[static_cast<std::size_t>((row - 1) * 80 + col - 1 + i)].character);
    return text;
  }
  int ShownAttribute(int row, int col) const {
    return waiting[static_cast<std::size_t>((row - 1) * 80 + col - 1)].attribute;
  }

  TestRig rig;
  Session& session = *rig.session;
  CellPage waiting{};
};

TEST_F(AboutTest, LayoutWhileWaitingForTheKey) {
  session.screen.ShowCursor(5, 5);
  Show();
  EXPECT_FALSE(rig.terminal.shownCursor.visible);
  const ColorScheme colors;

  // The outer frame in inverse, filled with blanks in frame.
  EXPECT_EQ(Shown(1, 1, 3), "\xD5" + std::string(2, kDouble));
  EXPECT_EQ(Shown(1, 80, 1), "\xB8");
  EXPECT_EQ(Shown(24, 1, 1), std::string(1, kSingle));
  EXPECT_EQ(Shown(25, 1, 1), "\xD4");
  EXPECT_EQ(Shown(25, 80, 1), "\xBE");
  EXPECT_EQ(ShownAttribute(1, 1), colors.inverse);
  EXPECT_EQ(ShownAttribute(25, 80), colors.inverse);
  EXPECT_EQ(ShownAttribute(2, 2), colors.frame);
  EXPECT_EQ(ShownAttribute(24, 79), colors.frame);

  // The block frame: full blocks in 15, filled in inverse.
  EXPECT_EQ(Shown(3, 13, 56), std::string(56, kBlock));
  EXPECT_EQ(Shown(10, 13, 56), std::string(56, kBlock));
  for (int row = 4; row <= 9; ++row) {
    EXPECT_EQ(Shown(row, 13, 1), std::string(1, kBlock));
    EXPECT_EQ(Shown(row, 68, 1), std::string(1, kBlock));
  }
  EXPECT_EQ(ShownAttribute(3, 13), 15);
  EXPECT_EQ(ShownAttribute(10, 68), 15);
  EXPECT_EQ(ShownAttribute(5, 14), colors.inverse);

  // The name in block letters from row 4, column 30.
  TextScreen name;
  BigText(name, 0, 4, 30, colors.inverse, "VELMARO");
  for (int row = 4; row <= 7; ++row) {
    for (int col = 30; col <= 59; ++col) {
      EXPECT_EQ(waiting[static_cast<std::size_t>((row - 1) * 80 + col - 1)], name.Cell(0, row, col))
          << row << "," << col;
    }
  }

  EXPECT_EQ(Shown(8, 35, 12), "Version 1.02");
  EXPECT_EQ(ShownAttribute(8, 35), colors.inverse);
  EXPECT_EQ(Shown(12, 6, 68), "VELMARO provides computer control of Kenwood radios using the IF232C");
  EXPECT_EQ(Shown(13, 6, 10), "interface.");
  EXPECT_EQ(ShownAttribute(12, 6), colors.frame);
  EXPECT_EQ(Shown(25, 29, 28), " HIT ANY KEY to run VELMARO ");
  EXPECT_EQ(ShownAttribute(25, 29), colors.inverse);
  EXPECT_EQ(Shown(25, 27, 2), std::string(2, kDouble));
}

// Notice lines stand where they belong, inside the frame they are written on,
// at most 69 characters long.
TEST_F(AboutTest, NoticeLinesFitTheirPlaces) {
  Show();
  struct Place {
    int row, col, lastColumn;
  };
  const Place places[] = {{9, 20, 67},  {13, 6, 79},  {14, 6, 79}, {16, 32, 79}, {17, 32, 79},
                          {18, 32, 79}, {20, 6, 79},  {21, 6, 79}, {22, 6, 79},  {23, 6, 79}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.row);
    std::string line = Shown(place.row, place.col, 80 - place.col + 1);
    // The frame on the right ends the line.
    line = line.substr(0, line.find_first_of("\xB3\xDB"));
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_FALSE(line.empty());
    EXPECT_LE(static_cast<int>(line.size()), 69);
    EXPECT_LE(place.col + static_cast<int>(line.size()) - 1, place.lastColumn);
  }
  EXPECT_EQ(Shown(9, 68, 1), std::string(1, kBlock));
}

TEST_F(AboutTest, KeyEndsThePageAndTheBorderComesBack) {
  int polls = 0;
  rig.ticker.Arm([&polls] { ++polls; });
  Show();
  EXPECT_TRUE(rig.keyboard.Empty());
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(rig.Text(25, 27, 30), std::string(30, kDouble));
  for (int col = 27; col <= 56; ++col) EXPECT_EQ(rig.Attribute(25, col), session.rig.colors.inverse) << col;
  EXPECT_EQ(rig.Text(25, 1, 1), "\xD4");
}

TEST_F(AboutTest, MonochromeSchemeAndTheSameBlockFrame) {
  session.rig.colors = ColorSchemeFor(false);
  Show();
  EXPECT_EQ(ShownAttribute(1, 1), 0x71);
  EXPECT_EQ(ShownAttribute(2, 2), 0x17);
  EXPECT_EQ(ShownAttribute(3, 13), 15);
  EXPECT_EQ(ShownAttribute(25, 29), 0x71);
}

// The page covers the title bar: a keyed transmitter shows where the title
// bar has it, and goes when a client's transmitter is put back to receive
// while the page waits for its key.
TEST_F(AboutTest, TheTransmitterWhileThePageIsShown) {
  const ColorScheme colors;
  session.rig.transmitting = true;
  Show();
  EXPECT_EQ(Shown(2, 35, 12), "TRANSMITTING");
  EXPECT_EQ(ShownAttribute(2, 35), colors.alert);

  // The server's work while the page waits releases the transmitter (the
  // page serves clients with the radio free, at the step boundary).
  rig.ticker.SetStepWork({[this] { session.rig.transmitting = false; }, [] {}});
  rig.keyboard.PressAt(rig.clock.now + 5, "q");
  Show();
  EXPECT_EQ(Shown(2, 35, 12), std::string(12, ' '));
  EXPECT_EQ(ShownAttribute(2, 35), colors.frame);
}

}  // namespace
}  // namespace velmaro
