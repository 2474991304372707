/*
 * Keeps the screen as arrays of character and attribute cells in memory; nothing here sends them
 * to a terminal. The drawing methods turn a row and column into a linear cell number and write
 * through CellAt, which yields null outside the page, so stray output is dropped. Since cells are
 * numbered straight through the page, text that passes column 80 goes on in the next row. Clear
 * works on page 0 alone.
 */
#include "screen/text_screen.h"

#include <algorithm>
#include <utility>

namespace velmaro {

namespace {

bool ValidPage(int page) { return page >= 0 && page < kScreenPages; }

// Row 1, column 1 is cell 0 and row 2, column 3 is 80 + 2 = 82. Nothing is checked here: row 1,
// column 81 gives 80, the first cell of row 2.
int CellIndex(int row, int col) { return (row - 1) * kScreenColumns + (col - 1); }

}  // namespace

FrameChars FrameStyle(int style) {
  switch (style) {
    case 1: return {218, 191, 192, 217, 196, 179};
    case 2: return {201, 187, 200, 188, 205, 186};
    case 3: return {213, 184, 212, 190, 205, 179};
    case 4: return {214, 183, 211, 189, 196, 186};
    default: {
      // Any other style is itself the character for all six parts: 42 draws the frame in
      // asterisks.
      auto c = static_cast<std::uint8_t>(style & 0xFF);
      return {c, c, c, c, c, c};
    }
  }
}

TextScreen::TextScreen() {
  for (auto& page : pages_) page.fill(ScreenCell{' ', 0x07});
}

ScreenCell* TextScreen::CellAt(int page, int index) {
  if (!ValidPage(page) || index < 0 || index >= kPageCells) return nullptr;
  return &pages_[static_cast<std::size_t>(page)][static_cast<std::size_t>(index)];
}

// Unlike CellAt, this checks nothing: page, row and column must be in range.
const ScreenCell& TextScreen::Cell(int page, int row, int col) const {
  return pages_[static_cast<std::size_t>(page)][static_cast<std::size_t>(CellIndex(row, col))];
}

void TextScreen::PutText(std::string_view text, int page, int row, int col) {
  int index = CellIndex(row, col);
  for (char c : text) {
    // The index advances even when a cell is dropped, so the remaining characters keep their
    // places.
    if (ScreenCell* cell = CellAt(page, index++)) cell->character = static_cast<std::uint8_t>(c);
  }
}

void TextScreen::PutTextAttr(std::string_view text, int page, int row, int col, int attribute) {
  int index = CellIndex(row, col);
  for (char c : text) {
    if (ScreenCell* cell = CellAt(page, index++)) {
      *cell = ScreenCell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(attribute & 0xFF)};
    }
  }
}

void TextScreen::PaintAttr(int page, int row, int col, int attribute, int count) {
  int index = CellIndex(row, col);
  for (int i = 0; i < count; ++i) {
    if (ScreenCell* cell = CellAt(page, index++)) cell->attribute = static_cast<std::uint8_t>(attribute & 0xFF);
  }
}

void TextScreen::ReadText(std::string& dest, int page, int row, int col, int count) const {
  if (!ValidPage(page)) return;
  // dest is never lengthened: its size on entry limits the read, so the caller sizes it first.
  int n = std::min<int>(count, static_cast<int>(dest.size()));
  int index = CellIndex(row, col);
  for (int i = 0; i < n; ++i, ++index) {
    if (index < 0 || index >= kPageCells) continue;
    dest[static_cast<std::size_t>(i)] =
        static_cast<char>(pages_[static_cast<std::size_t>(page)][static_cast<std::size_t>(index)].character);
  }
}

void TextScreen::DrawFrame(int fillAttribute, int style, int frameAttribute, int page, int top,
                           int left, int bottom, int right) {
  if (!ValidPage(page)) return;
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  const FrameChars chars = FrameStyle(style);
  const auto frame = static_cast<std::uint8_t>(frameAttribute & 0xFF);
  const auto fill = static_cast<std::uint8_t>(fillAttribute & 0xFF);
  auto put = [&](int row, int col, std::uint8_t c) {
    if (ScreenCell* cell = CellAt(page, CellIndex(row, col))) *cell = ScreenCell{c, frame};
  };
  auto edgeRow = [&](int row, std::uint8_t leftChar, std::uint8_t rightChar) {
    put(row, left, leftChar);
    // A frame one column wide keeps its left corner; the right one would overwrite it.
    if (left == right) return;
    for (int col = left + 1; col < right; ++col) put(row, col, chars.horizontal);
    put(row, right, rightChar);
  };

  edgeRow(top, chars.topLeft, chars.topRight);
  if (top == bottom) return;
  for (int row = top + 1; row < bottom; ++row) {
    put(row, left, chars.vertical);
    if (left == right) continue;
    // A fill attribute of 0 leaves the cells inside the frame as they were.
    if (fill != 0) {
      for (int col = left + 1; col < right; ++col) {
        if (ScreenCell* cell = CellAt(page, CellIndex(row, col))) *cell = ScreenCell{' ', fill};
      }
    }
    put(row, right, chars.vertical);
  }
  edgeRow(bottom, chars.bottomLeft, chars.bottomRight);
}

void TextScreen::Clear(int foreground, int background) {
  // The background keeps three bits, so bit 7 stays clear: foreground 14 on background 1 gives 16
  // + 14 = 30.
  const auto attribute = static_cast<std::uint8_t>(((background & 7) << 4) | (foreground & 15));
  pages_[0].fill(ScreenCell{' ', attribute});
}

void ReplaceChar(std::string& text, int fromCode, int toCode) {
  // Both codes become char before the comparison, so those above 127 match even where char is
  // signed.
  const char from = static_cast<char>(fromCode & 0xFF);
  const char to = static_cast<char>(toCode & 0xFF);
  for (char& c : text) {
    if (c == from) c = to;
  }
}

}  // namespace velmaro
