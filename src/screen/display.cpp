/*
 * Derives the text mode and display flags from one colour query, so the two always agree.
 */
#include "screen/display.h"

#include "platform/terminal/cells.h"
#include "platform/terminal/terminal.h"

namespace velmaro {

DisplayInfo DetectDisplay(const Terminal& terminal) {
  DisplayInfo info;
  const bool colors = terminal.ShowsColors();
  info.mode = colors ? kColorTextMode : kMonochromeTextMode;
  info.columns = kScreenColumns;
  info.rows = kScreenRows;
  // The OR yields an int, hence the cast; colour gives 128 + 16 = 144.
  info.flags = colors ? static_cast<std::int16_t>(kColorDisplay | kVgaColor) : kVgaMonochrome;
  return info;
}

}  // namespace velmaro
