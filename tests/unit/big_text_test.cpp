#include "screen/big_text.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "screen/text_screen.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

struct ListedGlyph {
  char character;
  int width;
  std::array<int, 25> rows;
};

// The glyphs the program draws, code for code.
const ListedGlyph kListed[] = {
    {' ', 2, {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
    {'.', 1, {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 223, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
    {'0', 3, {201, 205, 187, 32, 32, 186, 32, 186, 32, 32, 186, 32, 186, 32, 32, 200, 205, 188, 32, 32, 32, 32, 32, 32, 32}},
    {'1', 1, {187, 32, 32, 32, 32, 186, 32, 32, 32, 32, 186, 32, 32, 32, 32, 202, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
    {'2', 3, {205, 205, 187, 32, 32, 201, 205, 188, 32, 32, 186, 32, 32, 32, 32, 200, 205, 205, 32, 32, 32, 32, 32, 32, 32}},
    {'3', 3, {205, 205, 187, 32, 32, 32, 205, 185, 32, 32, 32, 32, 186, 32, 32, 205, 205, 188, 32, 32, 32, 32, 32, 32, 32}},
    {'4', 3, {186, 32, 186, 32, 32, 200, 205, 185, 32, 32, 32, 32, 186, 32, 32, 32, 32, 186, 32, 32, 32, 32, 32, 32, 32}},
    {'5', 3, {201, 205, 205, 32, 32, 200, 205, 187, 32, 32, 32, 32, 186, 32, 32, 205, 205, 188, 32, 32, 32, 32, 32, 32, 32}},
    {'6', 3, {186, 32, 32, 32, 32, 204, 205, 187, 32, 32, 186, 32, 186, 32, 32, 200, 205, 188, 32, 32, 32, 32, 32, 32, 32}},
    {'7', 3, {205, 205, 187, 32, 32, 32, 32, 186, 32, 32, 32, 32, 186, 32, 32, 32, 32, 186, 32, 32, 32, 32, 32, 32, 32}},
    {'8', 3, {201, 205, 187, 32, 32, 204, 205, 185, 32, 32, 186, 32, 186, 32, 32, 200, 205, 188, 32, 32, 32, 32, 32, 32, 32}},
    {'9', 3, {201, 205, 187, 32, 32, 200, 205, 185, 32, 32, 32, 32, 186, 32, 32, 32, 32, 186, 32, 32, 32, 32, 32, 32, 32}},
    {'A', 3, {201, 205, 187, 32, 32, 186, 32, 186, 32, 32, 204, 205, 185, 32, 32, 202, 32, 202, 32, 32, 32, 32, 32, 32, 32}},
    {'E', 3, {201, 205, 205, 32, 32, 204, 205, 32, 32, 32, 186, 32, 32, 32, 32, 200, 205, 205, 32, 32, 32, 32, 32, 32, 32}},
    {'L', 3, {203, 32, 32, 32, 32, 186, 32, 32, 32, 32, 186, 32, 32, 32, 32, 202, 205, 205, 32, 32, 32, 32, 32, 32, 32}},
    {'M', 4, {201, 187, 201, 187, 32, 186, 200, 188, 186, 32, 186, 32, 32, 186, 32, 202, 32, 32, 202, 32, 32, 32, 32, 32, 32}},
    {'O', 3, {201, 205, 187, 32, 32, 186, 32, 186, 32, 32, 186, 32, 186, 32, 32, 200, 205, 188, 32, 32, 32, 32, 32, 32, 32}},
    {'R', 3, {203, 205, 187, 32, 32, 204, 203, 188, 32, 32, 186, 200, 187, 32, 32, 202, 32, 202, 32, 32, 32, 32, 32, 32, 32}},
    {'V', 4, {203, 32, 32, 203, 32, 186, 32, 32, 186, 32, 200, 187, 201, 188, 32, 32, 200, 188, 32, 32, 32, 32, 32, 32, 32}},
};

TEST(BlockFont, ListedGlyphsAreExact) {
  for (const ListedGlyph& listed : kListed) {
    SCOPED_TRACE(std::string(1, listed.character));
    const Glyph* glyph = BlockFont(listed.character);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->width, listed.width);
    for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(glyph->rows[i], listed.rows[i]) << "byte " << i;
  }
}

int ExpectedWidth(int code) {
  if (code == 38) return 0;
  for (int one : {33, 39, 40, 41, 44, 46, 49, 58, 59, 73, 105, 108}) {
    if (code == one) return 1;
  }
  for (int two : {32, 34, 60, 62, 106}) {
    if (code == two) return 2;
  }
  for (int four : {42, 47, 77, 86, 87}) {
    if (code == four) return 4;
  }
  return 3;
}

// Every glyph: the width given for its code, drawn with the strokes of the
// font, blank from its width on (the blank column that belongs to it), and
// no two characters alike except where the font means it.
TEST(BlockFont, All85GlyphsKeepTheStyle) {
  const std::set<int> strokes = {32, 185, 186, 187, 188, 200, 201, 202, 203, 204, 205, 206, 223};
  std::set<std::array<std::uint8_t, 25>> shapes;
  int glyphs = 0;
  for (int code = 0; code < 256; ++code) {
    const Glyph* glyph = BlockFont(code);
    const bool hasGlyph = (code >= 32 && code <= 90) || (code >= 97 && code <= 122);
    ASSERT_EQ(glyph != nullptr, hasGlyph) << code;
    if (!glyph) continue;
    ++glyphs;
    EXPECT_EQ(glyph->width, ExpectedWidth(code)) << code;
    bool drawn = false;
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) {
        const int cell = glyph->rows[static_cast<std::size_t>(r * 5 + c)];
        EXPECT_TRUE(strokes.contains(cell)) << code << " row " << r << " col " << c;
        if (c >= glyph->width) {
          EXPECT_EQ(cell, 32) << code << " row " << r << " col " << c;
        }
        drawn = drawn || cell != 32;
      }
    }
    // Only the blank and the ampersand (width 0: nothing but its blank column) draw nothing.
    EXPECT_EQ(drawn, code != ' ' && code != '&') << code;
    if (drawn) shapes.insert(glyph->rows);
  }
  EXPECT_EQ(glyphs, 85);
  // Digits 0 and O share their shape, as the listed glyphs have it.
  EXPECT_EQ(shapes.size(), 83u - 1u);
}

std::string Column(const TextScreen& screen, int col, int top) {
  std::string codes;
  for (int row = top; row < top + 5; ++row) codes += static_cast<char>(screen.Cell(0, row, col).character);
  return codes;
}

TEST(BigText, OneAndFullStop) {
  TextScreen screen;
  screen.PutTextAttr(std::string(80, 'x'), 0, 3, 1, 0x07);
  BigText(screen, 0, 2, 10, 0x70, "1.");
  EXPECT_EQ(Column(screen, 10, 2), "\xBB\xBA\xBA\xCA ");
  for (int row = 2; row < 7; ++row) {
    for (int col = 10; col <= 13; ++col) {
      EXPECT_EQ(screen.Cell(0, row, col).attribute, 0x70) << row << "," << col;
      if (col == 10 || (row == 5 && col == 12)) continue;
      EXPECT_EQ(screen.Cell(0, row, col).character, ' ') << row << "," << col;
    }
  }
  EXPECT_EQ(screen.Cell(0, 5, 12).character, 223);
  EXPECT_EQ(screen.Cell(0, 3, 14), (ScreenCell{'x', 0x07}));
}

TEST(BigText, EmptyTextAndCharactersWithoutGlyphs) {
  TextScreen screen;
  screen.PutTextAttr(std::string(80 * 6, 'x'), 0, 1, 1, 0x1F);
  const CellPage before = screen.Page(0);
  BigText(screen, 0, 1, 1, 0x70, "");
  EXPECT_EQ(screen.Page(0), before);

  // "[" and a control character: one-column gaps that keep their cells.
  BigText(screen, 0, 1, 1, 0x70, std::string("1[\x01") + "1");
  EXPECT_EQ(Column(screen, 1, 1), "\xBB\xBA\xBA\xCA ");
  EXPECT_EQ(screen.Cell(0, 1, 3), (ScreenCell{'x', 0x1F}));
  EXPECT_EQ(screen.Cell(0, 1, 4), (ScreenCell{'x', 0x1F}));
  EXPECT_EQ(Column(screen, 5, 1), "\xBB\xBA\xBA\xCA ");
}

TEST(BigText, WrapsOnlyWhenTheNextColumnIsPast77) {
  TextScreen nineteen;
  BigText(nineteen, 0, 1, 1, 0x70, std::string(19, '8'));
  EXPECT_EQ(Column(nineteen, 73, 1), "\xC9\xCC\xBA\xC8 ");
  EXPECT_EQ(nineteen.Cell(0, 6, 1).character, ' ');

  TextScreen twentyOne;
  BigText(twentyOne, 0, 1, 1, 0x70, std::string(21, '8'));
  EXPECT_EQ(Column(twentyOne, 77, 1), "\xC9\xCC\xBA\xC8 ");
  EXPECT_EQ(twentyOne.Cell(0, 1, 79).character, 187);
  EXPECT_EQ(Column(twentyOne, 1, 6), "\xC9\xCC\xBA\xC8 ");
  EXPECT_EQ(twentyOne.Cell(0, 6, 3).character, 187);
  EXPECT_EQ(twentyOne.Cell(0, 6, 5).character, ' ');
}

TEST(ShowBigFrequency, ReadoutAndEndCaps) {
  test::TestRig rig;
  Session& session = *rig.session;
  session.screen.PutTextAttr("ab", 0, 6, 11, 0x1F);
  session.screen.PutTextAttr(std::string(1, static_cast<char>(186)) + "c", 0, 9, 11, 0x1F);

  // The last ten characters are drawn.
  ShowBigFrequency(session.screen, session.rig.colors, "   14.795.00");

  TextScreen expected;
  for (int row = 6; row <= 10; ++row) expected.PutTextAttr("  ", 0, row, 11, 0x70);
  BigText(expected, 0, 6, 13, 0x70, " 14.795.00");
  // What a wider readout may have left after the glyphs is blanked.
  for (int row = 6; row <= 10; ++row) expected.PutTextAttr("  ", 0, row, 46, 0x70);
  for (int col : {18, 20}) {
    ASSERT_EQ(expected.Cell(0, 6, col).character, 186);
    expected.PutText(std::string(1, static_cast<char>(187)), 0, 6, col);
  }
  for (int col : {20, 26, 30}) {
    ASSERT_EQ(expected.Cell(0, 9, col).character, 186);
    expected.PutText(std::string(1, static_cast<char>(208)), 0, 9, col);
  }
  for (int row = 6; row <= 10; ++row) {
    for (int col = 11; col <= 46; ++col) {
      EXPECT_EQ(session.screen.Cell(0, row, col), expected.Cell(0, row, col)) << row << "," << col;
    }
  }
  // Columns 11-12 are the place of a readout of eleven characters: blanked.
  EXPECT_EQ(session.screen.Cell(0, 9, 11), (ScreenCell{' ', 0x70}));
  EXPECT_EQ(session.screen.Cell(0, 6, 11), (ScreenCell{' ', 0x70}));
  // Where the glyphs stand: 1 at 16, 4 at 18, 7 at 24, 9 at 28, 5 at 32, 0 at 38 and 42.
  EXPECT_EQ(session.screen.Cell(0, 6, 16).character, 187);
  EXPECT_EQ(session.screen.Cell(0, 6, 32).character, 201);
  EXPECT_EQ(session.screen.Cell(0, 6, 38).character, 201);
  EXPECT_EQ(session.screen.Cell(0, 6, 42).character, 201);
  EXPECT_EQ(session.screen.Cell(0, 9, 22).character, 223);
  EXPECT_EQ(session.screen.Cell(0, 9, 36).character, 223);
}

TEST(ShowBigFrequency, NoStrokeToCapWritesNothingMore) {
  test::TestRig rig;
  Session& session = *rig.session;
  session.screen.PaintAttr(0, 9, 11, 0x4E, 2);
  ShowBigFrequency(session.screen, session.rig.colors, "  2.2.2.  ");
  TextScreen expected;
  expected.PaintAttr(0, 9, 11, 0x4E, 2);
  for (int row = 6; row <= 10; ++row) expected.PutTextAttr("  ", 0, row, 11, session.rig.colors.inverse);
  BigText(expected, 0, 6, 13, session.rig.colors.inverse, "  2.2.2.  ");
  for (int row = 6; row <= 10; ++row) expected.PutTextAttr("     ", 0, row, 43, session.rig.colors.inverse);
  // Row 9 holds a stroke of the 2 (code 186 in its third row, not its fourth).
  EXPECT_EQ(session.screen.Page(0), expected.Page(0));
}

TEST(ShowBigFrequency, ClearsWhatAWiderReadoutLeftAndKeepsThePanelBorder) {
  test::TestRig rig;
  Session& session = *rig.session;
  const std::string border(1, static_cast<char>(179));
  for (int row = 6; row <= 10; ++row) session.screen.PutTextAttr(border, 0, row, 48, session.rig.colors.frame);

  // 438.800.00 takes 36 columns from column 13: its last blank column is the border's.
  ShowBigFrequency(session.screen, session.rig.colors, "438.800.00");
  for (int row = 6; row <= 10; ++row) {
    EXPECT_EQ(session.screen.Cell(0, row, 48), (ScreenCell{179, session.rig.colors.frame})) << row;
  }
  EXPECT_EQ(session.screen.Cell(0, 6, 45).character, 201);  // the last 0 stands at 45-47

  ShowBigFrequency(session.screen, session.rig.colors, "11.111.11 ");
  for (int row = 6; row <= 10; ++row) {
    for (int col = 13 + 21; col <= 47; ++col) {
      EXPECT_EQ(session.screen.Cell(0, row, col), (ScreenCell{' ', session.rig.colors.inverse})) << row << "," << col;
    }
  }
}

// Readouts of ten and eleven characters: every stroke of rows 6 and 9 gets its
// cap, up to column 47; eleven characters (1000 MHz and more) start at column
// 11 and a shorter readout after them leaves nothing of them in columns 11-12.
TEST(ShowBigFrequency, LongReadoutsAreCappedOnEveryDigit) {
  struct Case {
    const char* text;
    int start;  // the column of the first glyph
  };
  const Case cases[] = {
      {"438.444.44", 13},   // the last 4 stands at 45-48: strokes in 45 and 47
      {"144.476.94", 13},
      {"1246.149.74", 11},  // the TS-790A's 1.2 GHz band
      {"1299.999.99", 11},  // the widest: 38 columns, to the border
      {" 14.795.00", 13},
  };
  test::TestRig rig;
  Session& session = *rig.session;
  const int inverse = session.rig.colors.inverse;
  const std::string border(1, static_cast<char>(179));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (int row = 6; row <= 10; ++row) session.screen.PutTextAttr(border, 0, row, 48, session.rig.colors.frame);
    ShowBigFrequency(session.screen, session.rig.colors, c.text);

    TextScreen expected;
    for (int row = 6; row <= 10; ++row) expected.PutTextAttr(std::string(37, ' '), 0, row, 11, inverse);
    BigText(expected, 0, 6, c.start, inverse, c.text);
    for (int row : {6, 9}) {
      for (int col = 11; col <= 47; ++col) {
        if (expected.Cell(0, row, col).character == 186) {
          expected.PutText(std::string(1, static_cast<char>(row == 6 ? 187 : 208)), 0, row, col);
        }
      }
    }
    for (int row = 6; row <= 10; ++row) {
      for (int col = 11; col <= 47; ++col) {
        EXPECT_EQ(session.screen.Cell(0, row, col), expected.Cell(0, row, col)) << row << "," << col;
      }
      EXPECT_EQ(session.screen.Cell(0, row, 48), (ScreenCell{179, session.rig.colors.frame})) << row;
    }
  }
}

}  // namespace
// The widest readout (99.999 GHz) starts left of the long one so that it
// ends at the border; a shorter one after it leaves nothing of it behind.
TEST(ShowBigFrequency, TheWidestReadoutEndsAtTheBorderAndGoesWhole) {
  test::TestRig rig;
  Session& session = *rig.session;
  const int inverse = session.rig.colors.inverse;
  for (int row = 6; row <= 10; ++row) session.screen.PutTextAttr(std::string(40, ' '), 0, row, 8, inverse);
  ShowBigFrequency(session.screen, session.rig.colors, "99999.999.9");
  TextScreen expected;
  for (int row = 6; row <= 10; ++row) expected.PutTextAttr(std::string(40, ' '), 0, row, 8, inverse);
  BigText(expected, 0, 6, 9, inverse, "99999.999.9");
  for (int col = 9; col <= 12; ++col) EXPECT_EQ(session.screen.Cell(0, 7, col), expected.Cell(0, 7, col)) << col;
  EXPECT_EQ(session.screen.Cell(0, 7, 48).character, 179);

  ShowBigFrequency(session.screen, session.rig.colors, " 14.195.00");
  for (int row = 6; row <= 10; ++row) {
    for (int col = 8; col <= 12; ++col) EXPECT_EQ(session.screen.Cell(0, row, col).character, ' ') << row << "," << col;
  }
}

}  // namespace velmaro
