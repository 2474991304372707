#pragma once
// The cell model that the terminal shows: 25 rows of 80 cells, each a code
// page 437 character and a PC text attribute.

#include <array>
#include <cstdint>

namespace velmaro {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kPageCells = kScreenRows * kScreenColumns;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
struct ScreenCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

using CellPage = std::array<ScreenCell, kPageCells>;

// Rows and columns count from 1, as everywhere in the program.
struct CursorState {
  bool visible = true;
  int row = 1;
  int column = 1;
  int shapeStart = 0;  // scan lines of the PC cursor: 0-7 colour, 0-13 mono
  int shapeEnd = 7;
  bool operator==(const CursorState&) const = default;
};

}  // namespace velmaro
