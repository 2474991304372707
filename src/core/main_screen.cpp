#include "core/main_screen.h"

#include <string>
#include <string_view>

#include "controls/controls_page.h"
#include "core/band_keys.h"
#include "core/status_poll.h"
#include "radio/radio_text.h"
#include "radio/session_radio.h"
#include "radio/transmit_watch.h"
#include "screen/positions.h"
#include "state/band_stack.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kFrameStyle = 3;
constexpr char kDivider = static_cast<char>(179);

// The title lies on the top border, centred: column 40 less half its length.
constexpr std::string_view kTitle = " VELMARO Kenwood Radio Control V" VELMARO_VERSION " ";
// On a radio of another make, behind Hamlib: the program's own title.
constexpr std::string_view kOtherTitle = " VELMARO Radio Control V" VELMARO_VERSION " ";
constexpr int TitleColumn(std::string_view title) { return 40 - static_cast<int>(title.size()) / 2; }

struct Label {
  int row;
  int col;
  std::string_view text;
};

// The fixed labels of the right panel.
constexpr Label kPanelLabels[] = {
    {6, 54, "VFO A:             Mhz."},
    {7, 54, "VFO B:             Mhz."},
    {9, 54, "RIT: off"},
};

struct HelpLine {
  int row;
  int col;
  std::string_view text;
  bool transmitterOnly;  // not drawn for the receiver
  // The feature the key needs: a radio without it has no such line.
  bool RadioFeatures::*needs = nullptr;
};

// The key help: the left column, then the groups of the right column in the
// order the paint draws them. The mode line and the port line carry a value.
constexpr HelpLine kLeftHelp[] = {
    {13, 4, "<A>  VFO A Frequency Enter", false},
    {14, 4, "<B>  VFO B Frequency Enter", false},
    {16, 4, "<=>  VFO A = VFO B", false},
    {17, 4, "<V>  VFO A/B Switch", false, &RadioFeatures::vfoSelect},
    {18, 4, "<S>  Split VFO On/Off", false, &RadioFeatures::split},
    {20, 4, "<D>  DOWN 1 Mhz  /  <U>  UP 1 Mhz", false},
    {21, 4, "<L>  LOCK Frequency On/Off", false, &RadioFeatures::lock},
    {23, 4, "<PgUp-PgDn>  Tune VFO Frequency", false},
    {24, 4, "<Space Bar>  Transmit/Receive", true, &RadioFeatures::ptt},
};
constexpr HelpLine kRitXitHelp[] = {
    {15, 44, "<R>  RIT On/Off", true, &RadioFeatures::rit},
    {16, 44, "<X>  XIT On/Off", true, &RadioFeatures::xit},
    {17, 44, "<Z>  ZERO RIT/XIT", true, &RadioFeatures::offsetStep},
};
constexpr HelpLine kPageHelp[] = {
    {19, 44, "<P>  Program SCAN Control", false},
    {20, 44, "<O>  Local MEMORY Control", false},
};
// The band keys (core/band_keys.h), on every radio that tunes to a band.
constexpr HelpLine kBandHelp = {22, 4, "<0-9 . F1 F2 F4 F5>  BAND Keys", false};
// The radio's controls page, on a radio that has any of its controls.
constexpr HelpLine kControlsHelp = {21, 44, "<C>  Radio CONTROLS Page", false};
constexpr HelpLine kExitHelp = {24, 44, "<Esc>  EXIT VELMARO Program", false};
constexpr Label kModeHelp = {13, 44, "<M>  MODE Change from:"};
// The text ends in COM because PaintLowerScreen appends the digit of the other port to it.
constexpr Label kPortHelp = {22, 44, "<I>  Select RADIO on I/O port COM"};
constexpr int kDividerColumn = 40, kDividerTop = 13, kDividerBottom = 24;

bool HasAnyBand(const RadioCaps& caps) {
  for (std::size_t band = 0; band < kBandCount; ++band) {
    if (RadioHasBand(caps, band)) return true;
  }
  return false;
}

// A receiver (the R5000): no transmit, split, RIT or XIT.
bool IsReceiver(Session& session) { return SessionRadio(session).Caps().receiverOnly; }

void WriteHelp(Session& session, const HelpLine& line) {
  if (line.transmitterOnly && IsReceiver(session)) return;
  // A key the radio lacks (or stopped answering for) has no line; blanks
  // take away one drawn before. The Kenwood link (the radios with a second
  // port to switch to) keeps its fixed help, the receiver's by the rule above.
  const RadioFeatures& has = SessionRadio(session).Caps().has;
  if (line.needs != nullptr && !has.otherPort && !(has.*line.needs)) {
    session.screen.PutText(std::string(line.text.size(), ' '), 0, line.row, line.col);
    return;
  }
  session.screen.PutText(line.text, 0, line.row, line.col);
}

// The other port's key, where the radio has one (the Kenwood link).
void WritePortHelp(Session& session) {
  RigState& rig = session.rig;
  rig.otherPort = rig.port == "1" ? "2" : "1";
  const std::string text = std::string(kPortHelp.text) + rig.otherPort;
  const bool has = SessionRadio(session).Caps().has.otherPort;
  session.screen.PutText(has ? text : std::string(text.size(), ' '), 0, kPortHelp.row, kPortHelp.col);
}

// The row of the bottom border, which holds the notices.
constexpr int kStartupNoticeRow = 25;

void PutBottomNotice(Session& session, std::string text) {
  if (text.empty()) return;
  // An 80-character text is cut to 71 characters plus the dots, which makes 74. The two blanks
  // added next bring it to 76, so it covers columns 3 to 78 and the corners of the border stay
  // visible.
  if (text.size() > kBottomNoticeWidth) text = text.substr(0, kBottomNoticeWidth - 3) + "...";
  text = " " + text + " ";
  // The cut above keeps the text below 80 characters, so this unsigned subtraction cannot wrap. An
  // odd remainder goes to the right: 7 characters start at column 37, with 36 columns free before
  // them and 37 after.
  const int column = 1 + static_cast<int>((80 - text.size()) / 2);
  session.screen.PutTextAttr(text, 0, kStartupNoticeRow, column, session.rig.colors.inverse);
}

// A notice of start-up (a directory where nothing can be saved) stands in
// the bottom border for as long as the main screen is shown.
void ShowStartupNotice(Session& session) { PutBottomNotice(session, session.options.startupNotice); }

}  // namespace

void PaintTitleBar(Session& session) {
  session.rig.mainScreenActive = true;
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  screen.DrawFrame(colors.frame, kFrameStyle, colors.frame, 0, 1, 1, 3, 80);
  const std::string_view title = ThroughHamlib(session) ? kOtherTitle : kTitle;
  screen.PutTextAttr(title, 0, 1, TitleColumn(title), colors.inverse);
  screen.PutText(session.platform.clock.TimeOfDay(), 0, fields::kClock.row, fields::kClock.col);
}

void PaintMainScreen(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  const ColorScheme& colors = rig.colors;
  rig.mainScreenActive = true;

  PaintTitleBar(session);
  // The radio identified is named at once, before its status is read.
  if (!SessionRadio(session).Caps().name.empty()) ShowRadioTitle(session);
  screen.DrawFrame(colors.inverse, kFrameStyle, colors.frame, 0, 4, 1, 11, 48);
  screen.DrawFrame(colors.inverse, kFrameStyle, colors.frame, 0, 4, 49, 11, 80);
  for (const Label& label : kPanelLabels) screen.PutText(label.text, 0, label.row, label.col);

  PaintLowerScreen(session);
}

void PaintLowerScreen(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  const ColorScheme& colors = rig.colors;

  screen.HideCursor();
  screen.DrawFrame(colors.frame, kFrameStyle, colors.frame, 0, 12, 1, 25, 80);
  for (const HelpLine& line : kLeftHelp) WriteHelp(session, line);
  if (HasAnyBand(SessionRadio(session).Caps())) WriteHelp(session, kBandHelp);
  for (int row = kDividerTop; row <= kDividerBottom; ++row) {
    screen.PutText(std::string_view(&kDivider, 1), 0, row, kDividerColumn);
  }

  screen.PutText(kModeHelp.text, 0, kModeHelp.row, kModeHelp.col);
  ShowModeField(session);

  if (!IsReceiver(session)) {
    rig.splitOn = rig.status.split.value_or(false);
    rig.transmitting = rig.status.transmitting.value_or(false);
    rig.ritOn = rig.status.rit.value_or(false);
    rig.xitOn = rig.status.xit.value_or(false);
  }
  for (const HelpLine& line : kRitXitHelp) WriteHelp(session, line);
  for (const HelpLine& line : kPageHelp) WriteHelp(session, line);
  if (RadioHasControls(SessionRadio(session))) WriteHelp(session, kControlsHelp);

  WritePortHelp(session);
  WriteHelp(session, kExitHelp);
  ShowStartupNotice(session);

  ForceStatusRedraw(rig);
  StatusPoll(session, OnKey::kFinish);

  ReadLock(session);

  rig.offsetText = OffsetDisplay(rig.status.ritOffset);
  if (rig.xitOn) screen.PutText("XIT: " + OffsetDisplay(rig.status.xitOffset), 0, fields::kXit.row, fields::kXit.col);
  if (rig.ritOn || OffsetWithoutSwitch(SessionRadio(session).Caps())) {
    screen.PutText(rig.offsetText + " KHz.  <\x1b\x1a>", 0, fields::kRit.row, fields::kRit.col);
  }
  if (rig.splitOn) screen.PutText("SPLIT", 0, fields::kSplit.row, fields::kSplit.col);
  if (rig.lockOn) screen.PutText("LOCK", 0, fields::kLock.row, fields::kLock.col);
  if (rig.transmitting) ShowTransmitting(session);

  rig.edit.wide = true;
}

// The whole border row is drawn again before the text, so a shorter notice leaves nothing of a
// longer one behind. It uses the same frame style and colour as the lower frame, so the row still
// joins its sides.
void ShowBottomNotice(Session& session, const std::string& text) {
  const FrameChars frame = FrameStyle(kFrameStyle);
  std::string border(80, static_cast<char>(frame.horizontal));
  border.front() = static_cast<char>(frame.bottomLeft);
  border.back() = static_cast<char>(frame.bottomRight);
  session.screen.PutTextAttr(border, 0, kStartupNoticeRow, 1, session.rig.colors.frame);
  PutBottomNotice(session, text);
}

void PaintKeyHelp(Session& session) {
  for (const HelpLine& line : kLeftHelp) WriteHelp(session, line);
  for (const HelpLine& line : kRitXitHelp) WriteHelp(session, line);
  WritePortHelp(session);
}

bool ThroughHamlib(const Session& session) {
  const HamlibChoice& hamlib = session.options.hamlib;
  return hamlib.model > 0 || !hamlib.server.empty();
}

std::string RadioTitleText(Session& session) {
  // A running rigctld is named by the server used; a radio on a port by the port.
  const std::string& server = session.options.hamlib.server;
  std::string title =
      SessionRadio(session).Caps().name + " @ " + (server.empty() ? "COM" + session.rig.port : server) + ": ";
  // It stops short of the transmit field that follows it on the row.
  const std::size_t width = fields::kTransmitting.col - fields::kRadioTitle.col - 1;
  if (title.size() > width) title.resize(width);
  return title;
}

void ShowRadioTitle(Session& session) {
  session.screen.PutText(RadioTitleText(session), 0, fields::kRadioTitle.row, fields::kRadioTitle.col);
}

void ShowTransmitKeyer(Session& session) {
  RigState& rig = session.rig;
  if (!rig.mainScreenActive || rig.statusHidden) return;
  if (rig.transmission) {
    session.screen.PutText(KeyerText(*rig.transmission, session.platform.clock.Now(), fields::kKeyerWidth), 0,
                           fields::kKeyer.row, fields::kKeyer.col);
    rig.keyerShown = true;
  } else if (rig.keyerShown) {
    session.screen.PutText(std::string(fields::kKeyerWidth, ' '), 0, fields::kKeyer.row, fields::kKeyer.col);
    rig.keyerShown = false;
  }
}

// Draws the word only; rig.transmitting is the caller's to set. ToggleTransmit wipes it with
// twelve blanks, the length of this word.
void ShowTransmitting(Session& session) {
  session.screen.PutTextAttr("TRANSMITTING", 0, fields::kTransmitting.row, fields::kTransmitting.col,
                             session.rig.colors.alert);
}

}  // namespace velmaro
