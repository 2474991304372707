#pragma once
// What start-up learns about the display: on a terminal, whether it shows colours.

#include <cstdint>

namespace velmaro {

class Terminal;

// Display flag bits of DisplayInfo::flags.
constexpr std::int16_t kColorDisplay = 128;
constexpr std::int16_t kVgaMonochrome = 32;
constexpr std::int16_t kVgaColor = 16;

// Video modes of the 80 x 25 text screen.
constexpr std::int16_t kColorTextMode = 3;
constexpr std::int16_t kMonochromeTextMode = 7;

struct DisplayInfo {
  std::int16_t mode = 0;
  std::int16_t columns = 0;
  std::int16_t rows = 0;
  std::int16_t videoMemoryKb = 0;
  std::int16_t flags = 0;
};

// The terminal counts as a VGA in the colour or the monochrome text mode,
// as it shows colours (after --mono, --color and NO_COLOR) or not.
DisplayInfo DetectDisplay(const Terminal& terminal);

}  // namespace velmaro
