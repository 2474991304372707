#include "scan/scan_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/vfo_ops.h"
#include "platform/terminal/key_codes.h"
#include "radio/freq_text.h"
#include "radio/radio_text.h"
#include "radio/session_radio.h"
#include "screen/big_text.h"
#include "screen/edit_field.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

// The page's border and its "SCANNING" marker keep these attributes on colour
// and monochrome displays alike.
constexpr int kBorderAttribute = 23;
constexpr int kScanningAttribute = 151;
constexpr int kBorderStyle = 177;  // a frame of medium-shade characters
constexpr int kTop = 13, kLeft = 3, kBottom = 24, kRight = 78;
constexpr int kMarkerCol = 9;
const std::string kScanningMarker = " SCANNING ";
const std::string kBorderRepair(10, static_cast<char>(kBorderStyle));

constexpr int kRefusalTone = 750;
// The unit labels stand at column 55; a value shows in the columns before.
constexpr int kUnitCol = 55;

// Scan texts are read as fixed-point numbers with nine decimals: frequencies
// in units of 10^-9 MHz (one millihertz), the pause in 10^-9 seconds. All
// frequency arithmetic is exact integer arithmetic in these units.
using Fixed = std::int64_t;
constexpr int kDecimals = 9;
constexpr Fixed kUnit = 1'000'000'000;
constexpr Fixed kPerHertz = kUnit / 1'000'000;
// Whole parts beyond this are held at it, so that sums cannot overflow.
constexpr Fixed kLargestWhole = 1'000'000'000;

// The number a text begins with, after leading blanks (0 when it begins with
// none), in units of 10^-decimals; further decimals are dropped.
Fixed ScaledValue(std::string_view text, int decimals) {
  std::size_t i = 0;
  auto isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool anyDigit = false;
  Fixed whole = 0;
  for (; isDigit(); ++i) {
    whole = std::min(whole * 10 + (text[i] - '0'), kLargestWhole);
    anyDigit = true;
  }
  Fixed fraction = 0;
  int places = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; isDigit(); ++i) {
      if (places < decimals) {
        fraction = fraction * 10 + (text[i] - '0');
        ++places;
      }
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0;
  Fixed scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  for (; places < decimals; ++places) fraction *= 10;
  const Fixed value = whole * scale + fraction;
  return negative ? -value : value;
}

Fixed ValueOf(std::string_view text) { return ScaledValue(text, kDecimals); }

// A frequency as a megahertz text: the whole megahertz without leading zeros
// (none below 1 MHz), then the decimals without trailing zeros (.50001, 14.1).
std::string MegahertzText(Fixed megahertz) {
  std::string text = megahertz < 0 ? "-" : "";
  const Fixed magnitude = megahertz < 0 ? -megahertz : megahertz;
  if (magnitude / kUnit != 0) text += std::to_string(magnitude / kUnit);
  if (const Fixed fraction = magnitude % kUnit; fraction != 0) {
    char digits[kDecimals + 2];
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(fraction));
    std::string decimals = digits;
    decimals.erase(decimals.find_last_not_of('0') + 1);
    text += "." + decimals;
  }
  return text;
}

struct Bound {
  bool applies;
  Fixed value;
  const char* replacement;
};
constexpr Bound kNoBound{false, 0, ""};

// One parameter of the page: its key, its field and the limits an edit is
// held to. Increment and pause are written back one column further right.
struct ScanField {
  const char* key;
  std::string ScanSettings::*text;
  int row;
  int col;
  const char* writeBackPrefix;
  Bound below;
  Bound above;
  const char* unit;  // the label at column 55
};

const ScanField kFields[] = {
    {"L", &ScanSettings::lower, 15, 46, "", {true, kUnit * 3 / 100, "0.030"}, kNoBound, "(MHz)"},
    {"U", &ScanSettings::upper, 16, 46, "", kNoBound, {true, kUnit * 30, "30.0"}, "(MHz)"},
    {"I", &ScanSettings::increment, 17, 50, " ", {true, kUnit / 100, ".01"}, {true, kUnit * 150, "150"}, "(kHz)"},
    {"P", &ScanSettings::pause, 18, 46, " ", {true, kUnit / 4, "0.25"}, {true, kUnit * 10, "10.0"}, "(sec)"},
};
const ScanField& kLowerField = kFields[0];
const ScanField& kUpperField = kFields[1];

// Where a value may stand on its row: from its field up to the column
// before the page's right border.
constexpr int kLastValueCol = kRight - 1;

// Shows a value at col of the field's row: cut before the page's border,
// with the unit label after it when it ends before the label, and blanks up
// to the border, so that nothing of a longer text stays on the screen.
void ShowValue(TextScreen& screen, int row, int col, const std::string& value, const char* unit) {
  const std::size_t place = static_cast<std::size_t>(kLastValueCol + 1 - col);
  std::string text = value.substr(0, std::min(value.size(), place));
  const std::size_t valueArea = static_cast<std::size_t>(kUnitCol - col);
  if (text.size() <= valueArea) {
    text.resize(valueArea, ' ');
    text += unit;
  }
  text.resize(place, ' ');
  screen.PutText(text, 0, row, col);
}

// Writes a parameter back at its field after an edit.
void WriteParameter(TextScreen& screen, const ScanField& field, const std::string& value) {
  ShowValue(screen, field.row, field.col, field.writeBackPrefix + value, field.unit);
}

// The characters that the configuration file's line cannot hold: its field
// separator and control characters (line ends among them).
bool FitsTheConfigurationLine(char c) {
  return c != ',' && static_cast<unsigned char>(c) >= 32 && c != 127;
}

struct PageText {
  int row;
  int col;
  const char* text;
};

const PageText kPageTexts[] = {
    {15, 24, "<L>  Lower SCAN Freq: "},
    {16, 24, "<U>  Upper SCAN Freq: "},
    {17, 24, "<I>  SCAN Increment Freq: "},
    {18, 24, "<P>  SCAN Pause Time: "},
    {20, 24, "<Space Bar>  Start/Stop SCAN"},
    {22, 24, "<Esc>  EXIT SCAN CONTROL PAGE"},
};

// On a radio with an S-meter the page has a band chart: the stop level's
// field above the four settings, the keys on one line, the chart below.
const ScanField kStopField = {"S", nullptr, 14, 46, "", kNoBound, kNoBound, "(S-meter)"};
const PageText kChartTexts[] = {
    {14, 24, "<S>  SCAN Stop above: "},
    {19, 6, "<Space Bar>  Start/Stop SCAN   <T>  Tune STRONGEST   <Esc>  EXIT"},
};
constexpr int kChartTop = 20, kChartBottom = 23, kChartLeft = kLeft + 1;
constexpr int kChartLevels = 2 * (kChartBottom - kChartTop + 1);  // half a row a level
constexpr int kMarked = 3;                                        // the strongest columns marked
constexpr unsigned char kFullBlock = 219, kLowerHalf = 220, kFloorMark = 95;
constexpr int kSNineDb = 54;  // S0 is 54 dB below S9, 6 dB an S-unit

// The S-meter as the radio reports it: one of its meters, or its STRENGTH level.
bool HasSMeter(const RadioCaps& caps) {
  const LevelCaps* strength = caps.FindLevel("STRENGTH");
  return caps.meters.sMeter || (strength != nullptr && strength->read);
}

bool HasChart(Session& session) { return HasSMeter(SessionRadio(session).Caps()); }

// An S-meter reading as the radio's scale names it: S0 to S9, then S9+dB.
std::string SMeterText(int decibels) {
  if (decibels > 0) return "S9+" + std::to_string(decibels);
  return "S" + std::to_string(std::clamp(9 + static_cast<int>(std::lround(decibels / 6.0)), 0, 9));
}

// The stop level typed ("S7", "7", "S9+10", "+10", "OFF"): dB from S9, none for OFF.
std::optional<int> StopLevelOf(std::string_view text) {
  std::string level;
  for (char c : text) {
    if (c != ' ') level += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (!level.empty() && level[0] == 'S') level.erase(0, 1);
  if (level.empty() || level == "OFF" || level == "FF") return std::nullopt;
  int units = 9;
  std::size_t at = 0;
  if (level[0] >= '0' && level[0] <= '9') {
    units = level[0] - '0';
    at = 1;
  }
  int over = 0;
  if (at < level.size()) {
    if (level[at] != '+' || units != 9 || at + 1 >= level.size()) return std::nullopt;
    for (std::size_t i = at + 1; i < level.size(); ++i) {
      if (level[i] < '0' || level[i] > '9' || over > 99) return std::nullopt;
      over = over * 10 + (level[i] - '0');
    }
  } else if (at == 0) {
    return std::nullopt;
  }
  return (units - 9) * 6 + over;
}

// The stop level as the field shows it once typed: its S-meter form, or OFF.
std::string StopLevelText(std::string_view typed) {
  const std::optional<int> level = StopLevelOf(typed);
  return level ? SMeterText(*level) : "OFF";
}

// The height of a column: S1-S2 the lowest level, S9 the fifth, then one a 20 dB.
int ChartHeight(int decibels) {
  if (decibels <= -kSNineDb) return 0;
  if (decibels <= 0) return std::clamp((decibels + kSNineDb + 11) / 12, 1, 5);
  return std::clamp(5 + (decibels + 19) / 20, 6, kChartLevels);
}

int ColumnOf(const ScanChart& chart, Hertz hertz) {
  if (chart.high <= chart.low) return 0;
  const Hertz place = (hertz - chart.low) * (kChartColumns - 1) / (chart.high - chart.low);
  return static_cast<int>(std::clamp<Hertz>(place, 0, kChartColumns - 1));
}

// The columns of the strongest readings, strongest first (at most kMarked).
std::vector<int> StrongestColumns(const ScanChart& chart) {
  std::vector<int> columns;
  for (int i = 0; i < kChartColumns; ++i) {
    if (chart.columns[static_cast<std::size_t>(i)].reading) columns.push_back(i);
  }
  std::stable_sort(columns.begin(), columns.end(), [&chart](int a, int b) {
    return *chart.columns[static_cast<std::size_t>(a)].reading > *chart.columns[static_cast<std::size_t>(b)].reading;
  });
  if (columns.size() > static_cast<std::size_t>(kMarked)) columns.resize(kMarked);
  return columns;
}

// The chart: a bar a column, the strongest in the alert colour, and the
// strongest's frequency and reading in the bottom border.
void DrawChart(Session& session, const ScanChart& chart) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  const std::vector<int> strongest = StrongestColumns(chart);
  for (int i = 0; i < kChartColumns; ++i) {
    const ChartColumn& column = chart.columns[static_cast<std::size_t>(i)];
    const bool marked = std::find(strongest.begin(), strongest.end(), i) != strongest.end();
    const int height = column.reading ? ChartHeight(*column.reading) : 0;
    for (int row = kChartBottom; row >= kChartTop; --row) {
      const int below = 2 * (kChartBottom - row);  // levels under this row
      unsigned char cell = ' ';
      if (height >= below + 2) {
        cell = kFullBlock;
      } else if (height == below + 1) {
        cell = kLowerHalf;
      } else if (row == kChartBottom && column.reading) {
        cell = kFloorMark;  // read, and nothing there
      }
      screen.PutTextAttr(std::string(1, static_cast<char>(cell)), 0, row, kChartLeft + i,
                         marked && height > 0 ? colors.alert : colors.frame);
    }
  }
  std::string border(kRight - kLeft - 1, static_cast<char>(kBorderStyle));
  screen.PutTextAttr(border, 0, kBottom, kLeft + 1, kBorderAttribute);
  // The range the columns span, at the chart's left end.
  if (chart.high > chart.low) {
    const std::string range = " " + FrequencyDisplay(chart.low) + " - " + FrequencyDisplay(chart.high) + " ";
    screen.PutTextAttr(range, 0, kBottom, kLeft + 2, colors.inverse);
  }
  if (!strongest.empty()) {
    const ChartColumn& best = chart.columns[static_cast<std::size_t>(strongest.front())];
    const std::string text = " Strongest: " + FrequencyDisplay(best.hertz) + "  " + SMeterText(*best.reading) + " ";
    screen.PutTextAttr(text, 0, kBottom, kRight - 2 - static_cast<int>(text.size()), colors.inverse);
  }
}

void DrawScanPage(Session& session, const ScanSettings& settings) {
  TextScreen& screen = session.screen;
  screen.DrawFrame(session.rig.colors.frame, kBorderStyle, kBorderAttribute, 0, kTop, kLeft, kBottom,
                   kRight);
  screen.PutTextAttr(" PROGRAM SCAN CONTROL -", 0, kTop, 44, session.rig.colors.inverse);
  const bool chart = HasChart(session);
  for (const PageText& line : kPageTexts) {
    if (!chart || line.row < 19) screen.PutText(line.text, 0, line.row, line.col);
  }
  if (chart) {
    for (const PageText& line : kChartTexts) screen.PutText(line.text, 0, line.row, line.col);
    ShowValue(screen, kStopField.row, kStopField.col, session.chart.stopLevel, kStopField.unit);
    DrawChart(session, session.chart);
  }
  // The values of the file stand right after their labels, at their fields.
  for (const ScanField& field : kFields) ShowValue(screen, field.row, field.col, settings.*field.text, field.unit);
}

void ApplyLimits(const ScanField& field, std::string& text) {
  const Fixed value = ValueOf(text);
  if (field.below.applies && value < field.below.value) text = field.below.replacement;
  if (field.above.applies && value > field.above.value) text = field.above.replacement;
}

void EditText(Session& session, const ScanField& field, std::string& text) {
  TextScreen& screen = session.screen;
  // A long text typed into the field runs over the unit label, the page's
  // border and what lies beyond it: those cells are put back afterwards.
  std::vector<ScreenCell> row;
  for (int col = field.col; col <= kScreenColumns; ++col) row.push_back(screen.Cell(0, field.row, col));
  // The editor's exit code is not looked at: whatever it hands back is used.
  int result = 1;
  EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, field.row, field.col, result, text);
  std::erase_if(text, [](char c) { return !FitsTheConfigurationLine(c); });
  ApplyLimits(field, text);
  for (int col = field.col; col <= kScreenColumns; ++col) {
    const ScreenCell& cell = row[static_cast<std::size_t>(col - field.col)];
    screen.PutTextAttr(std::string(1, static_cast<char>(cell.character)), 0, field.row, col, cell.attribute);
  }
  WriteParameter(screen, field, text);
}

void EditParameter(Session& session, ScanSettings& settings, const ScanField& field) {
  EditText(session, field, settings.*field.text);
}

const ScanField* FieldForKey(const std::string& key) {
  for (const ScanField& field : kFields) {
    if (key == field.key) return &field;
  }
  return nullptr;
}

// Reads a waiting key, upper-cased when it is a plain character, again and
// again until there is one; empty when the link-failure dialog has asked for
// a repaint meanwhile. Extended keys keep their scan code: upper-cased, Alt+F10
// (a zero and "q") would pass for PgDn.
std::string WaitForPageKey(Session& session) {
  Platform& platform = session.platform;
  for (;;) {
    std::string key = ReadWaitingKey(platform);
    if (session.rig.repaintPending) return {};
    if (key.size() == 1) return UpperCase(key);
    if (!key.empty()) return key;
    WaitForActivity(platform);
  }
}

// Waits for a key until the end of the pause, with the timer event serviced;
// whether a key came. The key is taken. While the terminal hides the page
// the pause lasts: no step goes to the radio that the user cannot see, nor
// stop with a key, and the scan goes on once the page is shown again.
bool PauseForKey(Platform& platform, double pauseEnd) {
  for (;;) {
    if (!ReadWaitingKey(platform).empty()) return true;
    const bool hidden = platform.terminal.Hidden();
    if (!hidden && platform.clock.Now() >= pauseEnd) return false;
    const double until = hidden ? platform.ticker.NextDue() : std::min(pauseEnd, platform.ticker.NextDue());
    platform.waiter.Wait(until, &platform.keyboard, nullptr);
  }
}

// The VFO to a frequency, sent and shown in the readout and the VFO field.
void TuneTo(Session& session, Vfo vfo, Hertz hertz) {
  SessionRadio(session).SetFrequency(vfo, hertz);
  // The state follows the scan: a network client reads where it is.
  session.rig.status.frequency = hertz;
  const std::string shown = FrequencyDisplay(hertz);
  ShowBigFrequency(session.screen, session.rig.colors, ReadoutForm(shown));
  const ScreenPosition place = fields::VfoField(vfo == Vfo::kB ? 'B' : 'A');
  session.screen.PutText(VfoFieldForm(shown), 0, place.row, place.col - kVfoFieldFormLead);
}

// VFO B when it is in use, else VFO A (also on a memory channel).
Vfo ScanVfo(const RigState& rig) { return VfoInUse(rig) == Vfo::kB ? Vfo::kB : Vfo::kA; }

// The S-meter where the scan stands, into its column; the reading, or none
// when the radio reported none.
std::optional<int> ReadIntoChart(Session& session, Hertz hertz) {
  StatusRequest request;
  request.status = false;
  request.bothVfos = false;
  request.meters = true;
  Radio& radio = SessionRadio(session);
  std::optional<int> reading = radio.Caps().meters.sMeter ? radio.ReadStatus(request).sMeter : std::nullopt;
  // A radio whose link reads no meter with the status: its STRENGTH level.
  if (!reading && radio.Caps().FindLevel("STRENGTH") != nullptr) {
    if (const std::optional<double> level = radio.ReadLevel("STRENGTH")) {
      reading = static_cast<int>(std::lround(*level));
    }
  }
  if (reading) {
    ScanChart& chart = session.chart;
    chart.columns[static_cast<std::size_t>(ColumnOf(chart, hertz))] = ChartColumn{reading, hertz};
    DrawChart(session, chart);
  }
  return reading;
}

// One step of the scan: the next frequency, sent and shown. False when the
// frequency to go to names none (a limit that is not a number): the tone,
// and the scan ends.
bool ScanStep(Session& session, const ScanSettings& settings, Vfo vfo, Fixed step) {
  Radio& radio = SessionRadio(session);
  // A VFO that did not answer counts as standing at 0 Hz.
  const Hertz now = radio.ReadFrequency(vfo).value_or(0);
  // The scan counts in steps of 10 Hz. A 1 kHz scan starts on a whole
  // kilohertz and a 100-200 Hz scan on a whole 100 Hz, so that the steps land
  // on round frequencies.
  Hertz from = now / 10 * 10;
  if (step == kUnit / 1000) from = now / 1000 * 1000;
  if (step > kUnit / 10000 && step < kUnit / 5000) from = now / 100 * 100;

  const Fixed next = from * kPerHertz + step;
  std::string text;
  if (next > ValueOf(settings.upper)) {
    text = settings.lower;
  } else if (next < ValueOf(settings.lower)) {
    text = settings.upper;
  } else {
    text = MegahertzText(next);
  }
  // A limit typed with leading blanks still names its frequency.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  if (text.find('.') == std::string::npos) text += ".";
  const std::optional<Hertz> hertz = TypedHertz(text, radio.Caps());
  if (!hertz) {
    session.platform.tone.Sound(kRefusalTone, kToneTick);
    return false;
  }
  TuneTo(session, vfo, *hertz);
  return true;
}

// The page's top border runs under the mode field, which the status poll
// keeps showing: the field's unused cells show the border while the page is
// open, and blanks again on every way out.
class BorderUnderModeField {
 public:
  explicit BorderUnderModeField(RigState& rig) : rig_(rig) {
    rig_.modeFieldPad = ScreenCell{static_cast<std::uint8_t>(kBorderStyle), kBorderAttribute};
  }
  ~BorderUnderModeField() { rig_.modeFieldPad.reset(); }
  BorderUnderModeField(const BorderUnderModeField&) = delete;
  BorderUnderModeField& operator=(const BorderUnderModeField&) = delete;

 private:
  RigState& rig_;
};

}  // namespace

void ScanPage(Session& session, ScanSettings& settings) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  const BorderUnderModeField borderUnderModeField(rig);
  DrawScanPage(session, settings);
  rig.edit.inverse = false;
  const std::string pageDown = keys::Extended(keys::kPgDn);
  const std::string pageUp = keys::Extended(keys::kPgUp);
  for (;;) {
    screen.HideCursor();
    const std::string key = WaitForPageKey(session);
    if (rig.repaintPending) return;
    if (const ScanField* field = FieldForKey(key)) {
      EditParameter(session, settings, *field);
    } else if (key == "S" && HasChart(session)) {
      // OFF is no level to type over: the field starts empty then.
      if (!StopLevelOf(session.chart.stopLevel)) session.chart.stopLevel.clear();
      EditText(session, kStopField, session.chart.stopLevel);
      session.chart.stopLevel = StopLevelText(session.chart.stopLevel);
      WriteParameter(screen, kStopField, session.chart.stopLevel);
    } else if (key == "T" && HasChart(session)) {
      // To the strongest signal of the chart.
      const std::vector<int> strongest = StrongestColumns(session.chart);
      if (strongest.empty()) {
        session.platform.tone.Sound(kRefusalTone, kToneTick);
      } else {
        const PollPause pause(rig);
        TuneTo(session, ScanVfo(rig), session.chart.columns[static_cast<std::size_t>(strongest.front())].hertz);
      }
    } else if (key == " ") {
      screen.PutTextAttr(kScanningMarker, 0, kTop, kMarkerCol, kScanningAttribute);
      RunScan(session, settings);
      screen.PutTextAttr(kBorderRepair, 0, kTop, kMarkerCol, kBorderAttribute);
    } else if (key == pageDown) {
      TuneStep(session, false);
    } else if (key == pageUp) {
      TuneStep(session, true);
    } else if (key == std::string(1, keys::kEsc)) {
      return;
    }
  }
}

void RunScan(Session& session, ScanSettings& settings) {
  RigState& rig = session.rig;
  Platform& platform = session.platform;
  // The status poll shows only the clock, so that it comes neither between a
  // step's query and its setting nor over the fields the scan writes.
  const PollPause pollPause(rig);
  if (ValueOf(settings.upper) < ValueOf(settings.lower)) {
    std::swap(settings.lower, settings.upper);
    // The page shows the limits as they now stand.
    WriteParameter(session.screen, kLowerField, settings.lower);
    WriteParameter(session.screen, kUpperField, settings.upper);
  }
  // The increment is in kilohertz: three decimals fewer make megahertz.
  const Fixed step = ScaledValue(settings.increment, kDecimals - 3);
  const double pause = static_cast<double>(ValueOf(settings.pause)) / static_cast<double>(kUnit);
  const Vfo vfo = ScanVfo(rig);
  // A new sweep, a new chart across the limits.
  const bool chart = HasChart(session);
  std::optional<int> stopLevel;
  if (chart) {
    const RadioCaps& caps = SessionRadio(session).Caps();
    ScanChart& scanChart = session.chart;
    scanChart.columns = {};
    scanChart.low =
        TypedHertz(settings.lower + (settings.lower.find('.') == std::string::npos ? "." : ""), caps).value_or(0);
    scanChart.high =
        TypedHertz(settings.upper + (settings.upper.find('.') == std::string::npos ? "." : ""), caps).value_or(0);
    stopLevel = StopLevelOf(scanChart.stopLevel);
    DrawChart(session, scanChart);
  }
  for (;;) {
    // The pause counts from the start of the step, transactions included.
    const double stepStart = platform.clock.Now();
    if (!ScanStep(session, settings, vfo, step)) break;
    // The link-failure dialog cleared the screen: the page is gone.
    if (rig.repaintPending) break;
    if (PauseForKey(platform, stepStart + pause)) break;
    // The S-meter once the radio has dwelt on the step; a signal above the
    // stop level keeps the scan there.
    if (chart) {
      const std::optional<int> reading = ReadIntoChart(session, rig.status.frequency.value_or(0));
      if (rig.repaintPending) break;
      if (reading && stopLevel && *reading >= *stopLevel) break;
    }
  }
}

}  // namespace velmaro
