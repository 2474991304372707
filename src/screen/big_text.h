#pragma once
// Block characters five rows high, and the big frequency readout.

#include <array>
#include <cstdint>
#include <string_view>

#include "screen/color_scheme.h"

namespace velmaro {

class TextScreen;

struct Glyph {
  std::array<std::uint8_t, 25> rows;  // five rows of five codes, top row first
  std::uint8_t width;                 // each row contributes width + 1 codes
};

// The glyph of a character code, nullptr for codes without one.
const Glyph* BlockFont(int code);

void BigText(TextScreen& screen, int page, int row, int col, int attribute, std::string_view text);

// Draws the readout (the last 10 characters of the text) at row 6, column 13
// in the inverse attribute, then the stroke end caps (the panel border in the
// frame attribute). A readout of 1000 MHz and more (the last 11 characters,
// when the first of them is not a blank) starts at column 11.
void ShowBigFrequency(TextScreen& screen, const ColorScheme& colors, std::string_view text);

}  // namespace velmaro
