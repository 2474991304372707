/*
 * Checks the 25 by 80 text screen by writing text, attributes and frames and reading them back,
 * one cell at a time with Cell or a whole page with Page. Rows and columns count from 1, and an
 * untouched cell holds a space with attribute 0x07. Each test builds its own screens, so no state
 * passes between tests. The last test covers ReplaceChar, which works on a plain string.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

// From column 75, A to F fill the row up to column 80 and G to J take columns 1 to 4 of row 2.
// PaintAttr coloured only columns 75 to 77, so D in column 78 still has 0x07.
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
  // Twelve characters are read into a string of 13: the final space must survive although M stands
  // in the next cell.
  screen.PutText("ABCDEFGHIJKLMN", 0, 3, 1);
  screen.ReadText(dest, 0, 3, 1, 12);
  EXPECT_EQ(dest, "ABCDEFGHIJKL ");
  // The string's own size bounds the read, so nothing is appended to an empty one.
  std::string empty;
  screen.ReadText(empty, 0, 3, 1, 5);
  EXPECT_EQ(empty, "");
}

TEST(TextScreen, WritesPastTheLastCellAreDropped) {
  TextScreen screen;
  // Y takes the last cell of the page and Z has none left; Y still in column 80 shows that the row
  // did not scroll.
  screen.PutText("XYZ", 0, 25, 79);
  EXPECT_EQ(screen.Cell(0, 25, 80).character, 'Y');
}

TEST(DrawFrame, SwapsCornersAndHandlesDegenerateAreas) {
  TextScreen a, b;
  // The arguments are the fill attribute, style, frame attribute and page, then row and column of
  // two opposite corners. Here the rows 11 and 4 are swapped.
  a.DrawFrame(0x1F, 3, 0x70, 0, 11, 1, 4, 48);
  b.DrawFrame(0x1F, 3, 0x70, 0, 4, 1, 11, 48);
  EXPECT_EQ(a.Page(0), b.Page(0));
  EXPECT_EQ(a.Cell(0, 4, 1), (ScreenCell{213, 0x70}));
  EXPECT_EQ(a.Cell(0, 11, 48), (ScreenCell{190, 0x70}));
  EXPECT_EQ(a.Cell(0, 5, 2), (ScreenCell{' ', 0x1F}));

  // Where corners coincide, the top left one wins; a single column likewise takes its ends from
  // the left side.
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
  // A fill attribute of 0 leaves the inside alone, so the text written before the frame stays.
  keep.PutText("inside", 0, 3, 3);
  keep.DrawFrame(0, 219, 15, 0, 2, 2, 4, 20);
  EXPECT_EQ(keep.Cell(0, 3, 3).character, 'i');
  EXPECT_EQ(keep.Cell(0, 2, 2), (ScreenCell{219, 15}));
  EXPECT_EQ(keep.Cell(0, 4, 20), (ScreenCell{219, 15}));
}

TEST(DrawFrame, StylesGiveTheirSixCharacters) {
  struct Style {
    int style;
    std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
  };
  // Styles 1 to 4 choose line characters; the other values here serve as the character themselves,
  // by their low byte: 256 + 177 draws 177.
  const Style styles[] = {
      {1, 218, 191, 192, 217, 196, 179}, {2, 201, 187, 200, 188, 205, 186}, {3, 213, 184, 212, 190, 205, 179},
      {4, 214, 183, 211, 189, 196, 186}, {177, 177, 177, 177, 177, 177, 177}, {219, 219, 219, 219, 219, 219, 219},
      {0, 0, 0, 0, 0, 0, 0},             {256 + 177, 177, 177, 177, 177, 177, 177},
  };
  for (const Style& s : styles) {
    SCOPED_TRACE(s.style);
    TextScreen screen;
    screen.DrawFrame(0x1F, s.style, 0x70, 0, 2, 2, 4, 5);
    EXPECT_EQ(screen.Cell(0, 2, 2), (ScreenCell{s.topLeft, 0x70}));
    EXPECT_EQ(screen.Cell(0, 2, 3), (ScreenCell{s.horizontal, 0x70}));
    EXPECT_EQ(screen.Cell(0, 2, 5), (ScreenCell{s.topRight, 0x70}));
    EXPECT_EQ(screen.Cell(0, 3, 2), (ScreenCell{s.vertical, 0x70}));
    EXPECT_EQ(screen.Cell(0, 3, 3), (ScreenCell{' ', 0x1F}));
    EXPECT_EQ(screen.Cell(0, 3, 5), (ScreenCell{s.vertical, 0x70}));
    EXPECT_EQ(screen.Cell(0, 4, 2), (ScreenCell{s.bottomLeft, 0x70}));
    EXPECT_EQ(screen.Cell(0, 4, 4), (ScreenCell{s.horizontal, 0x70}));
    EXPECT_EQ(screen.Cell(0, 4, 5), (ScreenCell{s.bottomRight, 0x70}));
    // Nothing outside the frame.
    EXPECT_EQ(screen.Cell(0, 1, 1), (ScreenCell{' ', 0x07}));
    EXPECT_EQ(screen.Cell(0, 3, 6), (ScreenCell{' ', 0x07}));
    EXPECT_EQ(screen.Cell(0, 5, 2), (ScreenCell{' ', 0x07}));
  }
}

TEST(DrawFrame, TwoByTwoAndOneRowFrames) {
  TextScreen corners;
  corners.PutText("ab", 0, 3, 3);
  const CellPage before = corners.Page(0);
  corners.DrawFrame(0x1F, 3, 0x70, 0, 2, 2, 3, 3);
  EXPECT_EQ(corners.Cell(0, 2, 2).character, 213);
  EXPECT_EQ(corners.Cell(0, 2, 3).character, 184);
  EXPECT_EQ(corners.Cell(0, 3, 2).character, 212);
  EXPECT_EQ(corners.Cell(0, 3, 3).character, 190);
  // There is no inside to fill: only the four corners change, one of them over the a, while the b
  // beside the frame stays.
  int changed = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kPageCells); ++i)
    changed += corners.Page(0)[i] == before[i] ? 0 : 1;
  EXPECT_EQ(changed, 4);

  TextScreen row;
  row.DrawFrame(0x1F, 1, 0x70, 0, 5, 3, 5, 6);
  EXPECT_EQ(row.Cell(0, 5, 3).character, 218);
  EXPECT_EQ(row.Cell(0, 5, 4).character, 196);
  EXPECT_EQ(row.Cell(0, 5, 6).character, 191);
  EXPECT_EQ(row.Cell(0, 6, 3), (ScreenCell{' ', 0x07}));
}

TEST(ReplaceChar, EveryMatchAndOnlyTheLowByte) {
  // The literal is split so that the 5 is not read as part of the octal escape, and the length
  // keeps the zero bytes in the string.
  std::string text("1\0\0" "5\0", 5);
  ReplaceChar(text, 0, 48);
  EXPECT_EQ(text, "10050");
  ReplaceChar(text, 256 + '0', 'x');
  EXPECT_EQ(text, "1xx5x");
  ReplaceChar(text, 'q', 'z');
  EXPECT_EQ(text, "1xx5x");
}

}  // namespace
}  // namespace velmaro
