#include "platform/terminal/curses_terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process/process.h"
#include "platform/process/terminal_signals.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_capability.h"

// Last: curses defines macros with common names.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace velmaro {

namespace {

constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// DECSCUSR shapes; the PC cursor blinks.
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;
constexpr int kTerminalDefaultShape = 0;

// Stand-ins from the terminal's line-drawing set (acsc letters) when no UTF-8
// locale exists: double lines become single ones, shades and blocks the
// nearest block.
struct Fallback {
  std::uint8_t code;
  char acs;
};
constexpr Fallback kLineDrawing[] = {
    {4, '`'},   {7, '~'},   {16, '+'},  {17, ','},  {24, '-'},  {25, '.'},  {26, '+'},  {27, ','},  {30, '-'},
    {31, '.'},  {156, '}'}, {176, 'h'}, {177, 'a'}, {178, 'a'}, {179, 'x'}, {180, 'u'}, {181, 'u'}, {182, 'u'},
    {183, 'k'}, {184, 'k'}, {185, 'u'}, {186, 'x'}, {187, 'k'}, {188, 'j'}, {189, 'j'}, {190, 'j'}, {191, 'k'},
    {192, 'm'}, {193, 'v'}, {194, 'w'}, {195, 't'}, {196, 'q'}, {197, 'n'}, {198, 't'}, {199, 't'}, {200, 'm'},
    {201, 'l'}, {202, 'v'}, {203, 'w'}, {204, 't'}, {205, 'q'}, {206, 'n'}, {207, 'v'}, {208, 'v'}, {209, 'w'},
    {210, 'w'}, {211, 'm'}, {212, 'm'}, {213, 'l'}, {214, 'l'}, {215, 'n'}, {216, 'n'}, {217, 'j'}, {218, 'l'},
    {219, '0'}, {220, '0'}, {221, '0'}, {222, '0'}, {223, '0'}, {227, '{'}, {241, 'g'}, {242, 'z'}, {243, 'y'},
    {248, 'f'}, {249, '~'}, {250, '~'}, {254, '0'},
};

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// A terminfo string, or nullptr when the terminal lacks it.
const char* Capability(const char* name) {
  char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void Append(std::string& text, const char* capability) {
  if (capability != nullptr) text += capability;
}

bool NoColorAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

}  // namespace

int AnsiColor(int pcColor) { return kAnsiOrder[pcColor & 7] + (pcColor & 8); }

CellStyle StyleOf(std::uint8_t attribute, ColorDepth depth) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (depth == ColorDepth::Mono) {
    // As a monochrome adapter reads the byte.
    int low = foreground & 7;
    style.hidden = low == 0 && background == 0;
    style.reverse = background == 7 && low <= 1;
    style.underline = low == 1 && background == 0;
    style.bold = (foreground & 8) != 0;
    return style;
  }
  style.background = AnsiColor(background);
  if (depth == ColorDepth::Sixteen) {
    style.foreground = AnsiColor(foreground);
  } else {
    style.foreground = AnsiColor(foreground & 7);
    style.bold = (foreground & 8) != 0;
  }
  return style;
}

std::vector<CellRun> ChangedRuns(const CellPage& shown, const CellPage& wanted) {
  std::vector<CellRun> runs;
  for (int row = 0; row < kScreenRows; ++row) {
    int col = 0;
    while (col < kScreenColumns) {
      const auto index = static_cast<std::size_t>(row * kScreenColumns + col);
      if (shown[index] == wanted[index]) {
        ++col;
        continue;
      }
      int start = col;
      while (col < kScreenColumns && !(shown[static_cast<std::size_t>(row * kScreenColumns + col)] ==
                                       wanted[static_cast<std::size_t>(row * kScreenColumns + col)])) {
        ++col;
      }
      runs.push_back({row * kScreenColumns + start, col - start});
    }
  }
  return runs;
}

CursorShape ShapeOf(const CursorState& cursor) {
  int cellHeight = cursor.shapeEnd > 7 ? 14 : 8;
  int covered = cursor.shapeEnd - cursor.shapeStart + 1;
  // A start below the end wraps round on the PC and covers the cell.
  if (covered <= 0 || covered * 2 >= cellHeight) return CursorShape::Block;
  return CursorShape::Underline;
}

// The smallest terminal that shows every text: 80 x 24 leaves out one row
// of frame lines.
std::string SmallTerminalNotice(int rows, int columns) {
  return "Please enlarge the terminal to " + std::to_string(kScreenColumns) + " x " + std::to_string(kScreenRows - 1) +
         " (it is " + std::to_string(columns) + " x " + std::to_string(rows) + ")";
}

namespace {

// Blanks and the box-drawing characters of code page 437 (179-218).
bool OnlyFrameOrBlank(const CellPage& page, int row) {
  for (int col = 0; col < kScreenColumns; ++col) {
    const std::uint8_t c = page[static_cast<std::size_t>((row - 1) * kScreenColumns + col)].character;
    if (c != 0 && c != ' ' && c != 255 && (c < 179 || c > 218)) return false;
  }
  return true;
}

}  // namespace

int RowToLeaveOut(const CellPage& page, const CursorState& cursor, int terminalRows) {
  if (terminalRows >= kScreenRows) return 0;
  if (terminalRows < kScreenRows - 1) return -1;
  for (int row = kScreenRows; row >= 1; --row) {
    if (cursor.visible && cursor.row == row) continue;
    if (OnlyFrameOrBlank(page, row)) return row;
  }
  return -1;
}

char LineDrawingFallback(std::uint8_t code) {
  for (const Fallback& fallback : kLineDrawing) {
    if (fallback.code == code) return fallback.acs;
  }
  return 0;
}

CursesTerminal::CursesTerminal(TerminalOptions::ColorMode colors, int inputFd, int outputFd)
    : inputFd_(inputFd), outputFd_(outputFd), out_(outputFd) {
  // Frames need a UTF-8 character type; C.UTF-8 stands in for a locale
  // without one, and the line-drawing set when even that is missing.
  std::setlocale(LC_ALL, "");
  if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  utf8_ = LocaleIsUtf8();
  // Numbers in files and on the screen keep the decimal point whatever the
  // user's locale writes ("0.5", never "0,5").
  std::setlocale(LC_NUMERIC, "C");

  RequireCursorAddressing(outputFd_);
  tcgetattr(inputFd_, &shell_);
  output_ = out_.Stream();
  input_ = fdopen(dup(inputFd_), "r");
  if (output_ != nullptr && input_ != nullptr) screen_ = newterm(nullptr, output_, input_);
  if (screen_ == nullptr) {
    if (input_ != nullptr) std::fclose(input_);
    const char* term = std::getenv("TERM");
    throw FatalError{std::string("cannot use the terminal \"") + (term != nullptr ? term : "") +
                         "\" (set TERM to the terminal's type)",
                     1};
  }
  set_term(screen_);
  // LINES and COLUMNS in the environment may be stale; the terminal knows.
  UpdateSize();
  nonl();
  noecho();
  cbreak();
  intrflush(stdscr, FALSE);
  // The key reader owns the input: curses neither looks for typed-ahead keys
  // in the middle of an update (a poll of the terminal each time) nor breaks
  // one off for them.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);

  // The key reader takes the bytes as they come: no lines, no echo, no flow
  // control or translation, and a read returns at once. Signals stay on, so
  // Ctrl+C ends the program and Ctrl+Z stops it.
  termios modes = shell_;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  modes.c_lflag |= ISIG;
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  tcsetattr(inputFd_, TCSANOW, &modes);
  def_prog_mode();
  terminal_signals::SetProgramModes(modes);

  bool terminalColors = has_colors();
  if (colors == TerminalOptions::ColorMode::Color) {
    showsColors_ = true;
  } else if (colors == TerminalOptions::ColorMode::Mono) {
    showsColors_ = false;
  } else {
    showsColors_ = terminalColors && !NoColorAsked();
  }
  if (showsColors_ && terminalColors) {
    start_color();
    depth_ = COLORS >= 16 ? ColorDepth::Sixteen : ColorDepth::Eight;
  }

  setShape_ = Capability("Ss");
  terminal_signals::SetEscapes(RestoreEscapes(), ReenterEscapes());
}

CursesTerminal::~CursesTerminal() { Close(); }

// Control sequences of our own go out after what curses has buffered.
void CursesTerminal::WriteRaw(const char* text) {
  if (text == nullptr) return;
  std::fflush(output_);
  out_.Write(text);
}

void CursesTerminal::Close() {
  if (closed_ || screen_ == nullptr) return;
  closed_ = true;
  set_term(screen_);
  if (setShape_ != nullptr && shapeShown_ >= 0) WriteRaw(tiparm(setShape_, kTerminalDefaultShape));
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  // The restored terminal must reach a terminal that reads; one that does
  // not gets a second, then the program ends regardless.
  out_.Drain(1.0);
  std::fclose(input_);
  tcsetattr(inputFd_, TCSADRAIN, &shell_);
}

void CursesTerminal::Bell() {
  if (closed_) return;
  const char* bell = Capability("bel");
  WriteRaw(bell != nullptr ? bell : "\a");
}

std::string CursesTerminal::RestoreEscapes() const {
  // CAN first: it ends a control sequence that a signal cut short.
  std::string text = "\x18";
  Append(text, Capability("sgr0"));
  Append(text, Capability("op"));
  if (setShape_ != nullptr) Append(text, tiparm(setShape_, kTerminalDefaultShape));
  Append(text, Capability("cnorm"));
  Append(text, Capability("rmcup"));
  return text;
}

std::string CursesTerminal::ReenterEscapes() const {
  std::string text;
  Append(text, Capability("smcup"));
  return text;
}

void CursesTerminal::SetDefaultColors(int foreground, int background) {
  auto attribute = static_cast<std::uint8_t>(((background & 7) << 4) | (foreground & 15));
  if (attribute == defaultAttribute_) return;
  defaultAttribute_ = attribute;
  // The area outside the page takes the new colours at the next Present.
  shownValid_ = false;
  noticeShown_ = false;
}

void CursesTerminal::UpdateSize() {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != LINES || size.ws_col != COLS) resizeterm(size.ws_row, size.ws_col);
}

void CursesTerminal::TakeSignals() {
  if (terminal_signals::TakeResized()) {
    UpdateSize();
    clearok(curscr, TRUE);
    shownValid_ = false;
    noticeShown_ = false;
  }
  if (terminal_signals::TakeContinued()) {
    // What the terminal showed is gone, and so is what we told it.
    clearok(curscr, TRUE);
    shownValid_ = false;
    noticeShown_ = false;
    cursorMode_ = -1;
    shapeShown_ = -1;
  }
}

bool CursesTerminal::Hidden() {
  if (closed_) return false;
  TakeSignals();
  return COLS < kScreenColumns || RowToLeaveOut(lastPage_, lastCursor_, LINES) < 0;
}

int CursesTerminal::TerminalRow(int pageRow) const {
  return leftOut_ > 0 && pageRow > leftOut_ ? pageRow - 2 : pageRow - 1;
}

void CursesTerminal::Present(const CellPage& page, const CursorState& cursor) {
  if (closed_) return;
  // Output was dropped: the terminal shows something else now.
  if (out_.TakeLost()) {
    shownValid_ = false;
    clearok(curscr, TRUE);
  }
  // A terminal that does not take what it was sent is not sent more: the
  // screen lags behind until it reads again.
  out_.Flush();
  if (out_.Backlog() > TerminalOutput::kLagBacklog) return;
  TakeSignals();
  lastPage_ = page;
  lastCursor_ = cursor;
  const int leaveOut = RowToLeaveOut(page, cursor, LINES);
  if (leaveOut < 0 || COLS < kScreenColumns) {
    if (!noticeShown_) ShowNotice();
    return;
  }
  // Another row left out moves the rows below it: draw everything again.
  if (leaveOut != leftOut_) {
    leftOut_ = leaveOut;
    shownValid_ = false;
  }
  std::vector<CellRun> runs;
  if (shownValid_) {
    runs = ChangedRuns(shown_, page);
    // If no cell changed and the cursor stays, there is nothing to tell curses.
    if (runs.empty() && cursor == presentedCursor_) return;
  } else {
    short pair = 0;
    unsigned attributes = AttributesOf(StyleOf(defaultAttribute_, depth_), pair);
    bkgdset(' ' | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
    erase();
    for (int row = 0; row < kScreenRows; ++row) runs.push_back({row * kScreenColumns, kScreenColumns});
  }
  // If no cell changed and the cursor stays, nothing is written.
  for (const CellRun& run : runs) {
    for (int index = run.index; index < run.index + run.length; ++index)
      DrawCell(index, page[static_cast<std::size_t>(index)]);
  }
  shown_ = page;
  shownValid_ = true;
  noticeShown_ = false;
  PlaceCursor(cursor);
  refresh();
  ShapeCursor(cursor);
  presentedCursor_ = cursor;
  out_.FlushStream();
}

void CursesTerminal::ShowNotice() {
  short pair = 0;
  unsigned attributes = AttributesOf(StyleOf(defaultAttribute_, depth_), pair);
  bkgdset(' ' | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
  erase();
  mvaddnstr(0, 0, SmallTerminalNotice(LINES, COLS).c_str(), COLS);
  if (cursorMode_ != 0) {
    curs_set(0);
    cursorMode_ = 0;
  }
  refresh();
  noticeShown_ = true;
  shownValid_ = false;
  out_.FlushStream();
}

void CursesTerminal::DrawCell(int index, const ScreenCell& cell) {
  if (leftOut_ > 0 && index / kScreenColumns + 1 == leftOut_) return;
  int row = TerminalRow(index / kScreenColumns + 1);
  int col = index % kScreenColumns;
  CellStyle style = StyleOf(cell.attribute, depth_);
  short pair = 0;
  unsigned attributes = AttributesOf(style, pair);
  if (utf8_) {
    wchar_t text[2] = {style.hidden ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(cell.character)), L'\0'};
    cchar_t shown;
    setcchar(&shown, text, attributes, pair, nullptr);
    mvadd_wch(row, col, &shown);
    return;
  }
  chtype character = '?';
  if (style.hidden || cell.character == 0 || cell.character == 255) {
    character = ' ';
  } else if (char acs = LineDrawingFallback(cell.character); acs != 0) {
    character = NCURSES_ACS(acs);
  } else if (cell.character >= 32 && cell.character < 127) {
    character = cell.character;
  }
  mvaddch(row, col, character | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
}

void CursesTerminal::PlaceCursor(const CursorState& cursor) {
  int mode = cursor.visible ? 1 : 0;
  // After a stop the terminal's cursor may differ from what curses believes.
  if (cursorMode_ == -1) curs_set(1 - mode);
  if (mode != cursorMode_) {
    curs_set(mode);
    cursorMode_ = mode;
  }
  if (!cursor.visible) return;
  move(TerminalRow(std::clamp(cursor.row, 1, kScreenRows)), std::clamp(cursor.column, 1, kScreenColumns) - 1);
}

void CursesTerminal::ShapeCursor(const CursorState& cursor) {
  if (setShape_ == nullptr || !cursor.visible) return;
  int shape = ShapeOf(cursor) == CursorShape::Block ? kBlinkingBlock : kBlinkingUnderline;
  if (shape == shapeShown_) return;
  WriteRaw(tiparm(setShape_, shape));
  shapeShown_ = shape;
}

short CursesTerminal::PairFor(int foreground, int background) {
  int key = foreground * 8 + background;
  if (auto found = pairs_.find(key); found != pairs_.end()) return found->second;
  // Pairs are made as the attributes turn up; a terminal with few pairs
  // shows the rest in its default colours.
  if (nextPair_ >= COLOR_PAIRS || foreground >= COLORS) return 0;
  short pair = nextPair_++;
  init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
  pairs_[key] = pair;
  return pair;
}

unsigned CursesTerminal::AttributesOf(const CellStyle& style, short& pair) {
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  if (style.underline) attributes |= A_UNDERLINE;
  pair = depth_ == ColorDepth::Mono ? 0 : PairFor(style.foreground, style.background);
  return static_cast<unsigned>(attributes);
}

}  // namespace velmaro
