#include "screen/text_screen.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(TextScreen, PutTextKeepsAttributesAndWrapsToTheNextRow) {
  TextScreen screen;
  screen.PaintAttr(0, 1, 75, 0x1F, 3);
  screen.PutText("ABCDEFGHIJ", 0, 1, 75);
  EXPECT_EQ(screen.Cell(0, 1, 75), (ScreenCell{'A', 0x1F}));
  EXPECT_EQ(screen.Cell(0, 1, 78), (ScreenCell{'D', 0x07}));
  EXPECT_EQ(screen.Cell(0, 2, 4).character, 'J');
  screen.PutTextAttr("AB", 0, 1, 75, 0x70);
  EXPECT_EQ(screen.Cell(0, 1, 75), (ScreenCell{'A', 0x70}));
}

TEST(TextScreen, BadPagesAndZeroCountsChangeNothing) {
  TextScreen screen;
  const CellPage before = screen.Page(0);
  for (int page : {-1, 4, 9}) {
    screen.PutText("X", page, 1, 1);
    screen.PutTextAttr("X", page, 1, 1, 0x70);
    screen.PaintAttr(page, 1, 1, 0x70, 5);
  }
  screen.PaintAttr(0, 1, 1, 0x70, 0);
  EXPECT_EQ(screen.Page(0), before);
  std::string dest(13, ' ');
  screen.PutText("ABCDEFGHIJKLMN", 0, 3, 1);
  screen.ReadText(dest, 0, 3, 1, 12);
  EXPECT_EQ(dest, "ABCDEFGHIJKL ");
  std::string empty;
  screen.ReadText(empty, 0, 3, 1, 5);
  EXPECT_EQ(empty, "");
}

TEST(TextScreen, WritesPastTheLastCellAreDropped) {
  TextScreen screen;
  screen.PutText("XYZ", 0, 25, 79);
  EXPECT_EQ(screen.Cell(0, 25, 80).character, 'Y');
}

TEST(DrawFrame, SwapsCornersAndHandlesDegenerateAreas) {
  TextScreen a, b;
  a.DrawFrame(0x1F, 3, 0x70, 0, 11, 1, 4, 48);
  b.DrawFrame(0x1F, 3, 0x70, 0, 4, 1, 11, 48);
  EXPECT_EQ(a.Page(0), b.Page(0));
  EXPECT_EQ(a.Cell(0, 4, 1), (ScreenCell{213, 0x70}));
  EXPECT_EQ(a.Cell(0, 11, 48), (ScreenCell{190, 0x70}));
  EXPECT_EQ(a.Cell(0, 5, 2), (ScreenCell{' ', 0x1F}));

  TextScreen one;
  one.DrawFrame(0, 1, 0x70, 0, 5, 5, 5, 5);
  EXPECT_EQ(one.Cell(0, 5, 5).character, 218);
  EXPECT_EQ(one.Cell(0, 5, 6).character, ' ');

  TextScreen column;
  column.DrawFrame(0, 1, 0x70, 0, 2, 7, 5, 7);
  EXPECT_EQ(column.Cell(0, 2, 7).character, 218);
  EXPECT_EQ(column.Cell(0, 3, 7).character, 179);
  EXPECT_EQ(column.Cell(0, 5, 7).character, 192);

  TextScreen keep;
  keep.PutText("inside", 0, 3, 3);
  keep.DrawFrame(0, 219, 15, 0, 2, 2, 4, 20);
  EXPECT_EQ(keep.Cell(0, 3, 3).character, 'i');
  EXPECT_EQ(keep.Cell(0, 2, 2), (ScreenCell{219, 15}));
  EXPECT_EQ(keep.Cell(0, 4, 20), (ScreenCell{219, 15}));
}

}  // namespace
}  // namespace velmaro
