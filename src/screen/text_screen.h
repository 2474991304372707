#pragma once
// The text-screen model: four pages of 25 x 80 cells, page 0 shown, and the
// primitives that every page of the program draws with.

#include <array>
#include <string>
#include <string_view>

#include "platform/terminal/cells.h"

namespace velmaro {

constexpr int kScreenPages = 4;

struct FrameChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
FrameChars FrameStyle(int style);

class TextScreen {
 public:
  TextScreen();

  void PutText(std::string_view text, int page, int row, int col);
  void PutTextAttr(std::string_view text, int page, int row, int col, int attribute);
  void PaintAttr(int page, int row, int col, int attribute, int count);
  void ReadText(std::string& dest, int page, int row, int col, int count) const;
  void DrawFrame(int fillAttribute, int style, int frameAttribute, int page, int top, int left,
                 int bottom, int right);
  // Fills page 0 with blanks in the given colours (PC colour numbers).
  void Clear(int foreground, int background);

  const ScreenCell& Cell(int page, int row, int col) const;
  const CellPage& Page(int page) const { return pages_[static_cast<std::size_t>(page)]; }

  CursorState cursor;
  void ShowCursor(int row, int col) {
    cursor.visible = true;
    cursor.row = row;
    cursor.column = col;
  }
  void HideCursor() { cursor.visible = false; }

 private:
  // Writes cell number index of the page; cells past the end are dropped.
  ScreenCell* CellAt(int page, int index);

  std::array<CellPage, kScreenPages> pages_;
};

void ReplaceChar(std::string& text, int fromCode, int toCode);

}  // namespace velmaro
