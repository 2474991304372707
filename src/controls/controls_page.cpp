/*
 * Turns a radio's capability record into a list of rows, reads and changes each row through the
 * radio, and runs the page that shows them. ControlRowsOf picks rows from a fixed table;
 * ReadControl fills in their values and must come before ChangeControl, which works out the next
 * setting from the value last read. Each setting sent is followed by a new read into the same row,
 * so the text and the bar are drawn from the radio's answer and not from the wish. ControlsPage
 * owns the rows for as long as it is open and leaves early, without drawing again, once the
 * session asks for a repaint.
 */
#include "controls/controls_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/terminal/key_codes.h"
#include "radio/session_radio.h"
#include "screen/keys.h"
#include "state/session.h"

namespace velmaro {

namespace {

// The controls the page knows, in its order: the label, the kind, Hamlib's
// level and function names.
struct ControlEntry {
  std::string_view label;
  ControlKind kind;
  std::string_view level;
  std::string_view function;
};

// The order here is the order on the page, where the first eight rows that answer fill the left
// column. An empty name is never looked up. For a kSwitch row the function is what makes the row
// exist, and the level is an extra.
constexpr ControlEntry kControls[] = {
    {"RF power", ControlKind::kPercent, "RFPOWER", ""},
    {"AF gain", ControlKind::kPercent, "AF", ""},
    {"RF gain", ControlKind::kPercent, "RF", ""},
    {"Squelch", ControlKind::kPercent, "SQL", ""},
    {"Filter", ControlKind::kPassband, "", ""},
    {"AGC", ControlKind::kChoice, "AGC", ""},
    {"Preamp", ControlKind::kChoice, "PREAMP", ""},
    {"Attenuator", ControlKind::kChoice, "ATT", ""},
    {"NB", ControlKind::kSwitch, "NB", "NB"},
    {"NR", ControlKind::kSwitch, "NR", "NR"},
    {"Compressor", ControlKind::kSwitch, "COMP", "COMP"},
    {"VOX", ControlKind::kSwitch, "VOXGAIN", "VOX"},
    {"Key speed", ControlKind::kSpeed, "KEYSPD", ""},
    {"Tuner", ControlKind::kSwitch, "", "TUNER"},
    {"Power", ControlKind::kPower, "", ""},
};

// Hamlib's AGC settings by number, and the three most radios have when the
// radio names none of its own.
struct AgcName {
  int value;
  std::string_view name;
};
constexpr AgcName kAgcNames[] = {{0, "OFF"},    {1, "SUPERFAST"}, {2, "FAST"}, {3, "SLOW"}, {4, "USER"},
                                 {5, "MEDIUM"}, {6, "AUTO"},      {7, "LONG"}, {8, "ON"},   {9, "NONE"}};
// Also the order in which the keys step through them: FAST, MEDIUM, SLOW.
const std::vector<int> kCommonAgc = {2, 5, 3};

// Both the step of a level that reports none and the smallest step of a kPercent row.
constexpr double kPercentStep = 0.05;
constexpr Hertz kNarrowPassband = 1000;  // below it the passband moves in 50 Hz steps, else in 100 Hz
constexpr Hertz kLowestPassband = 50, kWidestPassband = 10000;

// The numbers of a "\dump_caps" line ("Preamp: 1dB 2dB", "AGC levels: FAST SLOW"
// or with numbers "2=FAST"): the decibels, or the AGC settings by their names.
std::vector<int> CapsList(std::string_view dumpCaps, std::string_view head, bool agc) {
  std::vector<int> values;
  std::size_t at = 0;
  while (at < dumpCaps.size()) {
    std::size_t end = dumpCaps.find('\n', at);
    // A last line without a newline runs to the end of the text; the position then passes the size
    // and ends the loop.
    if (end == std::string_view::npos) end = dumpCaps.size();
    std::string_view line = dumpCaps.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(head)) continue;
    line.remove_prefix(head.size());
    while (!line.empty()) {
      const std::size_t blank = line.find_first_of(" \t\r");
      std::string_view word = line.substr(0, blank);
      line = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
      if (word.empty()) continue;
      if (agc) {
        // Only the name after the equals sign counts: "2=FAST" becomes "FAST", and the number
        // comes from the table above. A name the table lacks adds nothing.
        if (const std::size_t equals = word.find('='); equals != std::string_view::npos) word.remove_prefix(equals + 1);
        for (const AgcName& name : kAgcNames) {
          if (name.name == word) values.push_back(name.value);
        }
      } else {
        int decibels = 0;
        // The word is copied because sscanf needs a terminating null, which a view into the line
        // does not have. Zero is left out here, since the caller puts its own 0 for OFF in front.
        if (std::sscanf(std::string(word).c_str(), "%ddB", &decibels) == 1 && decibels > 0) values.push_back(decibels);
      }
    }
  }
  return values;
}

// Rounded, not cut, so a value a hair under its step still shows the round figure: 0.55 gives "55
// %".
std::string Percent(double value) { return std::to_string(std::lround(value * 100)) + " %"; }

std::string ChoiceText(const ControlRow& row, int value) {
  if (row.level == "AGC") {
    for (const AgcName& name : kAgcNames) {
      if (name.value == value) return std::string(name.name);
    }
    return std::to_string(value);
  }
  return value == 0 ? "OFF" : std::to_string(value) + " dB";
}

// The row is read back even after a refusal, so it shows what the radio holds now. The result
// tells only whether the setting was taken, not whether the read was answered.
bool SetLevelAndRead(Radio& radio, ControlRow& row, double value) {
  const bool taken = radio.SetLevel(row.level, value);
  ReadControl(radio, row);
  return taken;
}

}  // namespace

std::vector<ControlRow> ControlRowsOf(const Radio& radio) {
  const RadioCaps& caps = radio.Caps();
  std::vector<ControlRow> rows;
  for (const ControlEntry& entry : kControls) {
    ControlRow row;
    row.label = entry.label;
    row.kind = entry.kind;
    const LevelCaps* level = entry.level.empty() ? nullptr : caps.FindLevel(entry.level);
    const FunctionCaps* function = entry.function.empty() ? nullptr : caps.FindFunction(entry.function);
    // A level that cannot be read leaves row.level empty, and the cases below test that name to
    // decide whether the row stays. Past that test, level is known not to be null.
    if (level != nullptr && level->read) {
      row.level = level->name;
      row.levelSettable = level->set;
      // An empty or reversed range keeps the row's default of 0 to 1.
      if (level->high > level->low) {
        row.low = level->low;
        row.high = level->high;
      }
      row.step = level->step > 0 ? level->step : kPercentStep;
    }
    if (function != nullptr && function->read) {
      row.function = function->name;
      row.functionSettable = function->set;
    }
    switch (entry.kind) {
      case ControlKind::kPercent:
        // Inside the switch, continue goes on with the loop over the table, so the row is dropped;
        // break keeps it.
        if (row.level.empty()) continue;
        // A radio with very fine steps, say 0.004, would need some 250 key presses from end to
        // end; at 0.05 it takes 20.
        row.step = std::max(row.step, kPercentStep);
        break;
      case ControlKind::kSpeed:
        if (row.level.empty()) continue;
        // No range given: any speed a keyer has.
        if (level->high <= level->low) {
          row.low = 1;
          row.high = 99;
        }
        // Speeds are shown as whole numbers, so a smaller step could change nothing the operator
        // sees.
        row.step = std::max(row.step, 1.0);
        break;
      case ControlKind::kChoice:
        if (row.level.empty()) continue;
        if (entry.level == "AGC") {
          row.choices = CapsList(caps.dumpCaps, "AGC levels:", true);
          if (row.choices.empty()) row.choices = kCommonAgc;
        } else {
          row.choices = CapsList(caps.dumpCaps, entry.level == "ATT" ? "Attenuator:" : "Preamp:", false);
          // Off is always a choice: "Preamp: 10dB 20dB" gives 0, 10, 20. When the radio names no
          // values, 0 stands alone and ChangeControl refuses the row.
          row.choices.insert(row.choices.begin(), 0);
        }
        break;
      case ControlKind::kSwitch:
        // A level without its function does not make a switch.
        if (row.function.empty()) continue;
        break;
      case ControlKind::kPassband:
        if (!caps.has.passband) continue;
        break;
      case ControlKind::kPower:
        if (!caps.has.powerStatus) continue;
        break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool RadioHasControls(const Radio& radio) { return !ControlRowsOf(radio).empty(); }

// An unanswered read clears the old value instead of keeping it. A switch counts as read when its
// on/off state came back, even if its level did not.
bool ReadControl(Radio& radio, ControlRow& row) {
  switch (row.kind) {
    case ControlKind::kSwitch:
      row.on = radio.ReadFunction(row.function);
      row.value = row.level.empty() ? std::nullopt : radio.ReadLevel(row.level);
      return row.on.has_value();
    case ControlKind::kPassband: {
      const std::optional<Hertz> hertz = radio.ReadPassband();
      row.value = hertz ? std::optional<double>(static_cast<double>(*hertz)) : std::nullopt;
      break;
    }
    case ControlKind::kPower: {
      const std::optional<int> status = radio.ReadPower();
      row.value = status ? std::optional<double>(*status) : std::nullopt;
      break;
    }
    default: row.value = radio.ReadLevel(row.level); break;
  }
  return row.value.has_value();
}

bool ChangeControl(Radio& radio, ControlRow& row, int direction) {
  switch (row.kind) {
    case ControlKind::kPercent:
    case ControlKind::kSpeed: {
      if (!row.levelSettable || !row.value || direction == 0) return false;
      // From the step the value lies on, so that steps land on round values.
      const double steps = std::round(*row.value / row.step) + direction;
      return SetLevelAndRead(radio, row, std::clamp(steps * row.step, row.low, row.high));
    }
    case ControlKind::kChoice: {
      if (!row.levelSettable || row.choices.size() < 2) return false;
      const int now = row.value ? static_cast<int>(std::lround(*row.value)) : row.choices.front();
      const auto found = std::find(row.choices.begin(), row.choices.end(), now);
      const int count = static_cast<int>(row.choices.size());
      // A value that is not among the choices counts as the first one.
      const int index = found == row.choices.end() ? 0 : static_cast<int>(found - row.choices.begin());
      // Wraps at both ends, and 0 moves on like +1. The count is added because % keeps the sign in
      // C++: down from index 0 of 3 gives -1, then 2.
      const int next = ((index + (direction == 0 ? 1 : direction)) % count + count) % count;
      return SetLevelAndRead(radio, row, row.choices[static_cast<std::size_t>(next)]);
    }
    case ControlKind::kSwitch: {
      // With a known, settable level the up and down keys move that level and leave the switch
      // alone; only 0 turns it over. Without one, up means on and down means off.
      if (direction != 0 && row.levelSettable && row.value) {
        const double steps = std::round(*row.value / row.step) + direction;
        return SetLevelAndRead(radio, row, std::clamp(steps * row.step, row.low, row.high));
      }
      if (!row.functionSettable) return false;
      // An unknown state counts as off, so 0 switches it on.
      const bool on = direction == 0 ? !row.on.value_or(false) : direction > 0;
      const bool taken = radio.SetFunction(row.function, on);
      ReadControl(radio, row);
      return taken;
    }
    case ControlKind::kPassband: {
      if (!row.value || direction == 0) return false;
      const Hertz now = static_cast<Hertz>(std::lround(*row.value));
      // Going down looks at the hertz just below, so 1000 itself moves by 50 to 950, while going
      // up from 1000 moves by 100 to 1100.
      const Hertz step = now + (direction < 0 ? -1 : 0) < kNarrowPassband ? 50 : 100;
      const Hertz next = std::clamp<Hertz>((now / step + direction) * step, kLowestPassband, kWidestPassband);
      const bool taken = radio.SetPassband(next);
      ReadControl(radio, row);
      return taken;
    }
    case ControlKind::kPower: {
      if (direction != 0) return false;
      // Only a status of 1 is switched off; standby, off and an unknown status are all switched
      // on.
      const bool taken = radio.SetPower(row.value.value_or(0) == 1 ? 0 : 1);
      ReadControl(radio, row);
      return taken;
    }
  }
  return false;
}

std::string ControlValueText(const ControlRow& row) {
  switch (row.kind) {
    case ControlKind::kSwitch: {
      if (!row.on) return "";
      std::string text = *row.on ? "ON" : "OFF";
      // Two blanks after ON and one after OFF keep the percentage in the same place when the
      // switch turns over.
      if (row.value) text += (*row.on ? "  " : " ") + Percent(*row.value);
      return text;
    }
    case ControlKind::kPercent: return row.value ? Percent(*row.value) : "";
    case ControlKind::kSpeed: return row.value ? std::to_string(std::lround(*row.value)) + " WPM" : "";
    case ControlKind::kChoice: return row.value ? ChoiceText(row, static_cast<int>(std::lround(*row.value))) : "";
    case ControlKind::kPassband: return row.value ? std::to_string(std::lround(*row.value)) + " Hz" : "";
    case ControlKind::kPower: {
      if (!row.value) return "";
      const long status = std::lround(*row.value);
      return status == 1 ? "ON" : status == 2 ? "STANDBY" : "OFF";
    }
  }
  return "";
}

}  // namespace velmaro

namespace velmaro {

namespace {

// A row is 35 cells wide (blank, 11, 12, 10, blank), so the columns cover 5 to 39 and 42 to 76,
// inside the frame at 3 and 78.
constexpr int kTop = 14, kLeft = 3, kBottom = 24, kRight = 78;
constexpr int kFirstRow = 15, kRowsPerColumn = 8;
constexpr int kColumns[] = {5, 42};
constexpr std::size_t kLabelWidth = 11, kValueWidth = 12, kBarWidth = 10;
constexpr int kHelpRow = 23;
constexpr int kRefusalTone = 750;
constexpr unsigned char kFull = 219, kEmpty = 176;  // block and light shade
const std::string kHelp = "<\x18\x19>  Choose   <\x1b\x1a>  Change   <Space>  Switch   <Esc>  EXIT CONTROLS";

// A bar of the level's place between its ends, for levels and switches with one.
std::string Bar(const ControlRow& row) {
  const bool barred = row.kind == ControlKind::kPercent || row.kind == ControlKind::kSpeed ||
                      (row.kind == ControlKind::kSwitch && !row.level.empty());
  // Rows without a bar get blanks of the same width, so the selection strip keeps its length. The
  // range test also keeps the division below from having a zero divisor.
  if (!barred || !row.value || row.high <= row.low) return std::string(kBarWidth, ' ');
  // A value of 0.42 between 0 and 1 gives 4 full cells and 6 empty ones; the clamp keeps the
  // second count from going below zero when a radio reports a value outside its range.
  const double share = std::clamp((*row.value - row.low) / (row.high - row.low), 0.0, 1.0);
  const auto full = static_cast<std::size_t>(std::lround(share * static_cast<double>(kBarWidth)));
  return std::string(full, static_cast<char>(kFull)) + std::string(kBarWidth - full, static_cast<char>(kEmpty));
}

// Also cuts a text longer than the width, which keeps the cells after it in place.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

void ShowRow(Session& session, const ControlRow& row, std::size_t index, bool selected) {
  // Index 9 goes to the second column, one row below its top: screen row 16, column 42. The caller
  // must keep the index under 16, or kColumns is read past its end.
  const int screenRow = kFirstRow + static_cast<int>(index) % kRowsPerColumn;
  const int col = kColumns[index / kRowsPerColumn];
  const std::string text =
      " " + Padded(row.label, kLabelWidth) + Padded(ControlValueText(row), kValueWidth) + Bar(row) + " ";
  const ColorScheme& colors = session.rig.colors;
  session.screen.PutTextAttr(text, 0, screenRow, col, selected ? colors.inverse : colors.frame);
}

void ShowLine(Session& session, const std::string& text) {
  std::string line = text;
  const std::size_t width = static_cast<std::size_t>(kRight - kLeft - 1);
  // Centred in the 74 cells between the frame's sides: 27 characters get 23 blanks in front.
  // Padding to the full width wipes the line shown before.
  const std::size_t lead = line.size() < width ? (width - line.size()) / 2 : 0;
  line = Padded(std::string(lead, ' ') + line, width);
  session.screen.PutTextAttr(line, 0, kHelpRow, kLeft + 1, session.rig.colors.frame);
}

void DrawPage(Session& session) {
  const ColorScheme& colors = session.rig.colors;
  session.screen.DrawFrame(colors.frame, 2, colors.frame, 0, kTop, kLeft, kBottom, kRight);
  const std::string title = " " + SessionRadio(session).Caps().name + " RADIO CONTROLS ";
  session.screen.PutTextAttr(title, 0, kTop, 40 - static_cast<int>(title.size()) / 2, colors.inverse);
}

// Reads a waiting key again and again until there is one, the status poll
// served meanwhile; empty when the link-failure dialog asked for a repaint.
std::string WaitForPageKey(Session& session) {
  Platform& platform = session.platform;
  for (;;) {
    std::string key = ReadWaitingKey(platform);
    // Tested before the key, so a key read in the same pass is dropped when a repaint is due.
    if (session.rig.repaintPending) return {};
    if (!key.empty()) return key;
    WaitForActivity(platform);
  }
}

// The change a key asks for: -1 down, +1 up, 0 switch over; none for others.
std::optional<int> ChangeOfKey(const std::string& key) {
  if (key == keys::Extended(keys::kRight) || key == "+" || key == keys::Extended(keys::kPgUp)) return 1;
  if (key == keys::Extended(keys::kLeft) || key == "-" || key == keys::Extended(keys::kPgDn)) return -1;
  if (key == " " || key == std::string(1, keys::kEnter)) return 0;
  return std::nullopt;
}

// Switching the radio off stops it answering: asked first, Y alone goes on.
bool ConfirmPowerOff(Session& session) {
  ShowLine(session, "Switch the radio OFF (Y/N)?");
  session.screen.HideCursor();
  const std::string answer = UpperCase(WaitOneKey(session.platform));
  ShowLine(session, kHelp);
  return answer == "Y";
}

}  // namespace

void ControlsPage(Session& session) {
  Radio& radio = SessionRadio(session);
  DrawPage(session);
  ShowLine(session, "Reading the radio's controls ...");
  // The reads below can take a while, so the message is put on the terminal first.
  session.Present();
  // What the radio does not answer is left out.
  std::vector<ControlRow> rows;
  for (ControlRow& row : ControlRowsOf(radio)) {
    if (ReadControl(radio, row)) rows.push_back(std::move(row));
    if (session.rig.repaintPending) return;
  }
  // Only ever shortens the list, to the 16 places the two columns have.
  rows.resize(std::min(rows.size(), std::size(kColumns) * kRowsPerColumn));
  ShowLine(session, rows.empty() ? "The radio answered none of its controls.   <Esc>  EXIT" : kHelp);
  std::size_t selected = 0;
  for (;;) {
    for (std::size_t i = 0; i < rows.size(); ++i) ShowRow(session, rows[i], i, i == selected);
    session.screen.HideCursor();
    const std::string key = WaitForPageKey(session);
    if (session.rig.repaintPending) return;
    if (key == std::string(1, keys::kEsc)) return;
    // Without rows only Esc does anything; this also keeps the remainders below from dividing by
    // zero.
    if (rows.empty()) continue;
    if (key == keys::Extended(keys::kDown) || key == std::string(1, keys::kTab)) {
      selected = (selected + 1) % rows.size();
    } else if (key == keys::Extended(keys::kUp)) {
      // The size is added before the 1 is taken off because the index is unsigned: from 0 of 5
      // rows, up gives 4.
      selected = (selected + rows.size() - 1) % rows.size();
    } else if (const std::optional<int> change = ChangeOfKey(key)) {
      ControlRow& row = rows[selected];
      // The same test by which ChangeControl would send a switch-off; switching on is not asked
      // about. A declined question changes nothing and sounds no tone.
      const bool switchingOff = row.kind == ControlKind::kPower && *change == 0 && row.value.value_or(0) == 1;
      if (switchingOff && !ConfirmPowerOff(session)) continue;
      if (!ChangeControl(radio, row, *change)) session.platform.tone.Sound(kRefusalTone, kToneTick);
    } else {
      session.platform.tone.Sound(kRefusalTone, kToneTick);
    }
  }
}

}  // namespace velmaro
