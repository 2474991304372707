#pragma once
// The terminal that shows page 0 of the text screen.

#include "platform/terminal/cells.h"

namespace velmaro {

// How the terminal of a real run is set up (the command line).
struct TerminalOptions {
  enum class ColorMode { Auto, Mono, Color } colors = ColorMode::Auto;
  bool sound = true;  // the terminal bell for tones; false: silent
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Brings the terminal up to date with the page and the cursor; writes only
  // the cells that differ from what the terminal already shows.
  virtual void Present(const CellPage& page, const CursorState& cursor) = 0;
  // Whether the terminal shows colours (after --mono, --color and NO_COLOR).
  virtual bool ShowsColors() const = 0;
  // Default colours (PC colour numbers) for clearing and plain output.
  virtual void SetDefaultColors(int foreground, int background) = 0;
  // Whether the page cannot be shown now (a terminal too small for it, a
  // notice in its place): the user sees nothing of it.
  virtual bool Hidden() { return false; }
};

}  // namespace velmaro
