#include "about/about.h"

#include <string>
#include <string_view>

#include "screen/big_text.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kOuterStyle = 3;
constexpr int kBlockStyle = 219;        // every border cell a full block
constexpr int kBlockBorderAttribute = 15;  // bright white on black

constexpr std::string_view kPrompt = " HIT ANY KEY to run VELMARO ";
constexpr int kPromptRow = 25, kPromptColumn = 29;
// The stretch of the bottom border that the prompt covered, put back after the key.
constexpr int kBorderRepairColumn = 27, kBorderRepairCount = 30;
constexpr char kBorderLine = static_cast<char>(205);

struct Line {
  int row;
  int col;
  std::string_view text;
};

// Rows 8 and 9 lie on the block frame's fill, the others on the outer fill.
constexpr Line kLines[] = {
    {8, 35, "Version " VELMARO_VERSION},
    {9, 24, "Copyright (C) the VELMARO authors"},
    {12, 6, "VELMARO provides computer control of Kenwood radios using the IF232C"},
    {13, 6, "interface.  It runs in a terminal on Linux and other POSIX systems,"},
    {14, 6, "through a serial port, a USB serial adapter or a network bridge."},
    {16, 32, "This program comes with NO WARRANTY of"},
    {17, 32, "any kind, to the extent the law allows."},
    {18, 32, "Use it at your own risk."},
    {20, 6, "Copying, changing and sharing it are covered by the licence that"},
    {21, 6, "comes with its source code.  For the options run velmaro --help;"},
    {22, 6, "README.md explains the keys, the files and how to connect a radio."},
    {23, 6, "To try every key without a radio, start velmaro --simulate."},
};

// The page covers the title bar: a keyed transmitter shows where the title
// bar has it, in the same look.
void ShowTransmitter(Session& session) {
  const ColorScheme& colors = session.rig.colors;
  const ScreenPosition at = fields::kTransmitting;
  if (session.rig.transmitting) {
    session.screen.PutTextAttr("TRANSMITTING", 0, at.row, at.col, colors.alert);
  } else {
    session.screen.PutTextAttr(std::string(12, ' '), 0, at.row, at.col, colors.frame);
  }
}

}  // namespace

void ShowAbout(Session& session) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;

  screen.HideCursor();
  screen.DrawFrame(colors.frame, kOuterStyle, colors.inverse, 0, 1, 1, 25, 80);
  screen.DrawFrame(colors.inverse, kBlockStyle, kBlockBorderAttribute, 0, 3, 13, 10, 68);
  BigText(screen, 0, 4, 30, colors.inverse, "VELMARO");
  for (const Line& line : kLines) screen.PutText(line.text, 0, line.row, line.col);
  screen.PutTextAttr(kPrompt, 0, kPromptRow, kPromptColumn, colors.inverse);

  // The key only ends the page; the status poll does not run while it
  // waits, but the network clients are served and their settings carried
  // out (the page stays as it is, but for a client's transmitter).
  struct Hidden {
    bool& flag;
    explicit Hidden(bool& f) : flag(f) { flag = true; }
    ~Hidden() { flag = false; }
  } hidden(session.rig.statusHidden);
  Platform& platform = session.platform;
  ShowTransmitter(session);
  while (platform.keyboard.ReadKey().empty()) {
    platform.ticker.ServiceStepWork();
    ShowTransmitter(session);
    platform.waiter.Wait(kNever, &platform.keyboard, nullptr);
  }

  screen.PutText(std::string(kBorderRepairCount, kBorderLine), 0, kPromptRow, kBorderRepairColumn);
}

}  // namespace velmaro
