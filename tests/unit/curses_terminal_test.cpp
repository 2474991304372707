/*
 * Checks the terminal renderer in two layers. The functions that turn PC attributes, page
 * differences, cursor shapes and line-drawing codes into terminal terms are compared with fixed
 * expectations; then a CursesTerminal runs on a pseudo-terminal and its output bytes are read from
 * the other end. That last test depends on order: each Present is judged against the page and
 * cursor left by the one before, and the output is drained in between so that a read shows the
 * effect of one call.
 */
#include "platform/terminal/curses_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace velmaro {
namespace {

TEST(AnsiColor, PcOrderToAnsiOrder) {
  // PC colours keep blue in bit 0 and red in bit 2, ANSI the reverse, so those two bits swap while
  // green and the intensity bit stay: 3 (011) becomes 6 (110), and 9 becomes 12.
  const int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColor(pc), kAnsi[pc]) << "PC colour " << pc;
}

struct StyleCase {
  int attribute;
  CellStyle sixteen;  // a terminal of 16 colours or more
  CellStyle eight;    // a terminal of 8 colours
  CellStyle mono;
};

// Takes colours already in ANSI order, so the blue background of attribute 0x1F is written 4, not
// 1.
CellStyle Colors(int foreground, int background, bool bold = false, bool blink = false) {
  CellStyle style;
  style.foreground = foreground;
  style.background = background;
  style.bold = bold;
  style.blink = blink;
  return style;
}

// Lets the table name just the flags that are set. The conversion leaves both colours at the
// CellStyle defaults, so a mono style is also expected to carry no colours of its own.
struct Mono {
  bool bold = false, blink = false, reverse = false, underline = false, hidden = false;
  operator CellStyle() const {
    CellStyle style;
    style.bold = bold;
    style.blink = blink;
    style.reverse = reverse;
    style.underline = underline;
    style.hidden = hidden;
    return style;
  }
};

// The low four bits are the foreground, the next three the background, the top bit blink. With
// eight colours a bright foreground becomes its base colour plus bold: 0x4E has foreground 14,
// ANSI 11, shown as 3 and bold. In mono a background of 7 turns into reverse, a blue foreground on
// black into underline, and 0x00 into hidden; 0x71 is blue too, but gets reverse alone.
const StyleCase kStyles[] = {
    {0x07, Colors(7, 0), Colors(7, 0), Mono{}},
    {0x1F, Colors(15, 4), Colors(7, 4, true), Mono{.bold = true}},
    {0x70, Colors(0, 7), Colors(0, 7), Mono{.reverse = true}},
    {0x71, Colors(4, 7), Colors(4, 7), Mono{.reverse = true}},
    {0x79, Colors(12, 7), Colors(4, 7, true), Mono{.bold = true, .reverse = true}},
    {0x9F, Colors(15, 4, false, true), Colors(7, 4, true, true), Mono{.bold = true, .blink = true}},
    {0x97, Colors(7, 4, false, true), Colors(7, 4, false, true), Mono{.blink = true}},
    {0x17, Colors(7, 4), Colors(7, 4), Mono{}},
    {0x01, Colors(4, 0), Colors(4, 0), Mono{.underline = true}},
    {0x09, Colors(12, 0), Colors(4, 0, true), Mono{.bold = true, .underline = true}},
    {0x00, Colors(0, 0), Colors(0, 0), Mono{.hidden = true}},
    {0x4E, Colors(11, 1), Colors(3, 1, true), Mono{.bold = true}},
    {0x36, Colors(3, 6), Colors(3, 6), Mono{}},
    {0xF0, Colors(0, 7, false, true), Colors(0, 7, false, true), Mono{.blink = true, .reverse = true}},
};

TEST(StyleOf, Table) {
  for (const StyleCase& c : kStyles) {
    auto attribute = static_cast<std::uint8_t>(c.attribute);
    EXPECT_EQ(StyleOf(attribute, ColorDepth::Sixteen), c.sixteen) << "attribute " << c.attribute;
    EXPECT_EQ(StyleOf(attribute, ColorDepth::Eight), c.eight) << "attribute " << c.attribute;
    EXPECT_EQ(StyleOf(attribute, ColorDepth::Mono), c.mono) << "attribute " << c.attribute;
  }
}

TEST(ChangedRuns, OnlyTheCellsThatDiffer) {
  CellPage shown{};
  CellPage wanted = shown;
  EXPECT_TRUE(ChangedRuns(shown, wanted).empty());

  wanted[0].character = 'A';                           // row 1, column 1
  wanted[5].attribute = 0x1F;                          // an attribute alone counts
  wanted[6].character = 'B';
  wanted[kScreenColumns - 1].character = 'C';          // the end of row 1 ...
  wanted[kScreenColumns].character = 'D';              // ... and the start of row 2 are two runs
  wanted[kPageCells - 1].character = 'E';
  // Each run is its first cell and its length. Cells 5 and 6 join although one differs in
  // attribute and the other in character; 79 and 80 are neighbours in the page but stay apart,
  // because a run ends with its row.
  std::vector<CellRun> expected = {{0, 1}, {5, 2}, {79, 1}, {80, 1}, {kPageCells - 1, 1}};
  EXPECT_EQ(ChangedRuns(shown, wanted), expected);
}

TEST(ChangedRuns, AWholeRow) {
  CellPage shown{};
  CellPage wanted = shown;
  for (int col = 0; col < kScreenColumns; ++col)
    wanted[static_cast<std::size_t>(2 * kScreenColumns + col)].character = '#';
  std::vector<CellRun> expected = {{2 * kScreenColumns, kScreenColumns}};
  EXPECT_EQ(ChangedRuns(shown, wanted), expected);
}

TEST(ShapeOf, BlockOrUnderline) {
  struct Case {
    int start, end;
    CursorShape shape;
  };
  // Scan lines from start to end: one or two lines at the bottom, such as 6-7, make an underline,
  // while the four of 4-7 already count as a block. A start beyond the end, as in 6-2, gives a
  // block as well.
  const Case kCases[] = {
      {0, 7, CursorShape::Block},     {0, 13, CursorShape::Block},     {6, 7, CursorShape::Underline},
      {11, 12, CursorShape::Underline}, {4, 7, CursorShape::Block},    {7, 7, CursorShape::Underline},
      {6, 2, CursorShape::Block},
  };
  for (const Case& c : kCases) {
    CursorState cursor;
    cursor.shapeStart = c.start;
    cursor.shapeEnd = c.end;
    EXPECT_EQ(ShapeOf(cursor), c.shape) << c.start << "-" << c.end;
  }
}

TEST(SmallTerminalNotice, AsksForTheSize) {
  // The arguments are rows, then columns; the text puts columns first.
  EXPECT_EQ(SmallTerminalNotice(20, 60), "Please enlarge the terminal to 80 x 24 (it is 60 x 20)");
}

TEST(LineDrawingFallback, FramesAndBlocks) {
  // The results are letters of the VT100 line-drawing set, which has single lines only, so double
  // 205 and single 196 share one letter. A result of 0 means the code has no substitute.
  EXPECT_EQ(LineDrawingFallback(205), 'q');
  EXPECT_EQ(LineDrawingFallback(196), 'q');
  EXPECT_EQ(LineDrawingFallback(179), 'x');
  EXPECT_EQ(LineDrawingFallback(186), 'x');
  EXPECT_EQ(LineDrawingFallback(213), 'l');
  EXPECT_EQ(LineDrawingFallback(190), 'j');
  EXPECT_EQ(LineDrawingFallback(219), '0');
  EXPECT_EQ(LineDrawingFallback(177), 'a');
  EXPECT_EQ(LineDrawingFallback('A'), 0);
}

// The renderer on a pty of its own; what it writes is read back from the
// other side.
class PtyRenderer {
 public:
  PtyRenderer() {
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    // Without this, the read in Written would wait forever once the output is drained.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // Must precede the constructor below, so that curses picks its terminal description
    // independently of the environment the tests run in.
    setenv("TERM", "xterm-256color", 1);
    terminal = std::make_unique<CursesTerminal>(TerminalOptions::ColorMode::Color, slave_, slave_);
  }
  ~PtyRenderer() {
    // Closed by hand while the descriptors are still open: the member itself is destroyed only
    // after this body, when both are gone.
    terminal->Close();
    close(slave_);
    close(master_);
  }
  // A copy would close the same two descriptors a second time.
  PtyRenderer(const PtyRenderer&) = delete;
  PtyRenderer& operator=(const PtyRenderer&) = delete;

  // What the renderer wrote since the last call.
  std::string Written() {
    std::string bytes;
    char buffer[4096];
    // A result of -1 is the usual end here, meaning nothing is waiting; several buffers' worth is
    // collected if needed.
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }

  std::unique_ptr<CursesTerminal> terminal;

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(CursesTerminal, WritesOnlyWhatChanged) {
  PtyRenderer pty;
  CellPage page{};
  CursorState cursor;
  cursor.row = 5;
  cursor.column = 10;
  pty.terminal->Present(page, cursor);
  // The first Present must write even for an all-zero page; reading it here also empties the pty
  // for the next check.
  EXPECT_FALSE(pty.Written().empty());

  pty.terminal->Present(page, cursor);
  EXPECT_EQ(pty.Written(), "") << "nothing changed";

  // A cursor that moves, or hides, is still shown when no cell changed.
  cursor.column = 11;
  pty.terminal->Present(page, cursor);
  EXPECT_FALSE(pty.Written().empty()) << "the cursor moved";
  cursor.visible = false;
  pty.terminal->Present(page, cursor);
  EXPECT_FALSE(pty.Written().empty()) << "the cursor was hidden";

  page[kScreenColumns + 77].character = '7';
  pty.terminal->Present(page, cursor);
  EXPECT_NE(pty.Written().find('7'), std::string::npos);
  // The changed cell now belongs to what is shown, so presenting it again writes nothing.
  pty.terminal->Present(page, cursor);
  EXPECT_EQ(pty.Written(), "");
}

}  // namespace
}  // namespace velmaro
