#pragma once
// The terminal renderer of page 0 with ncursesw.
//
// The cells are code page 437 characters with PC attributes; they are shown as
// Unicode (or the terminal's line-drawing set when no UTF-8 locale exists) in
// the terminal's colours, at the top left of the terminal. Input is not read
// through curses: the key reader takes standard input itself.

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/terminal/cells.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_output.h"

struct screen;

namespace velmaro {

// How many colours the renderer uses.
enum class ColorDepth { Mono, Eight, Sixteen };

// What a PC attribute looks like on the terminal. Colours are ANSI indexes
// (foreground 0-15, background 0-7); in Mono they are unused.
struct CellStyle {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool hidden = false;  // the character is not shown (black on black on a mono screen)
  bool operator==(const CellStyle&) const = default;
};

// The ANSI colour index of a PC colour number (0-15): blue and red, cyan and
// brown trade places.
int AnsiColor(int pcColor);
CellStyle StyleOf(std::uint8_t attribute, ColorDepth depth);

// A run of cells of one row, by index into the page, that differs.
struct CellRun {
  int index;
  int length;
  bool operator==(const CellRun&) const = default;
};
std::vector<CellRun> ChangedRuns(const CellPage& shown, const CellPage& wanted);

// The cursor shape the terminal is asked for: a PC cursor that covers at least
// half of its character cell is a block, a thinner one an underline.
enum class CursorShape { Block, Underline };
CursorShape ShapeOf(const CursorState& cursor);

// The notice shown instead of the page on a terminal that is too small.
std::string SmallTerminalNotice(int rows, int columns);

// On a terminal one row short of the page (80 x 24, the default of most
// terminal emulators) one row is left out that holds only frame lines and
// blanks, so that every text and field stays in sight: row 25 where it can
// go, else the lowest such row, never the cursor's. The row (1-25), 0 when the
// terminal has rows enough, -1 when no row can go (the notice instead).
int RowToLeaveOut(const CellPage& page, const CursorState& cursor, int terminalRows);

// The terminal's line-drawing character (an acsc letter) that stands in for a
// code page 437 character when no UTF-8 locale is available; 0 when none.
char LineDrawingFallback(std::uint8_t code);

class CursesTerminal : public Terminal {
 public:
  // Takes the terminal on the descriptors (alternate screen, keys unechoed);
  // throws FatalError when the terminal cannot be used.
  CursesTerminal(TerminalOptions::ColorMode colors, int inputFd, int outputFd);
  // The output's backlog, for the waiter to drain.
  WaitSource& Output() { return out_; }
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void Present(const CellPage& page, const CursorState& cursor) override;
  bool ShowsColors() const override { return showsColors_; }
  void SetDefaultColors(int foreground, int background) override;
  bool Hidden() override;

  // Rings the terminal's bell.
  void Bell();

  // Leaves the program's screen and puts the terminal modes back; Present
  // does nothing afterwards. Safe to call more than once.
  void Close();

  // The control sequences that leave and re-enter the program's screen, for
  // the signal handlers.
  std::string RestoreEscapes() const;
  std::string ReenterEscapes() const;

 private:
  void UpdateSize();
  // The terminal row (0-based) of a page row (1-based) with leftOut_ applied.
  int TerminalRow(int pageRow) const;
  void TakeSignals();
  void WriteRaw(const char* text);
  void ShowNotice();
  void Repaint(const CellPage& page, const std::vector<CellRun>& runs);
  void DrawCell(int index, const ScreenCell& cell);
  void PlaceCursor(const CursorState& cursor);
  void ShapeCursor(const CursorState& cursor);
  short PairFor(int foreground, int background);
  unsigned AttributesOf(const CellStyle& style, short& pair);

  screen* screen_ = nullptr;
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
  termios shell_{};
  int inputFd_;
  int outputFd_;
  TerminalOutput out_;
  bool closed_ = false;
  bool utf8_ = true;
  bool showsColors_ = false;
  ColorDepth depth_ = ColorDepth::Mono;
  std::map<int, short> pairs_;
  short nextPair_ = 1;
  std::uint8_t defaultAttribute_ = 0x07;

  CellPage shown_{};
  bool shownValid_ = false;        // false: the terminal shows something else
  CursorState presentedCursor_{};  // the cursor of the last Present that drew
  bool noticeShown_ = false;
  int leftOut_ = 0;      // the page row not shown, 0 when none
  CellPage lastPage_{};  // what the last Present was asked to show
  CursorState lastCursor_{};
  int cursorMode_ = -1;             // curses cursor visibility; -1 unknown
  int shapeShown_ = -1;             // DECSCUSR value sent; -1 none
  const char* setShape_ = nullptr;  // terminfo Ss, when the terminal has it
};

}  // namespace velmaro
