#pragma once
// The radio's controls page: the levels and switches the radio reports
// (RF power, AF and RF gain, squelch, the filter's passband, AGC, preamp,
// attenuator, NB, NR, compressor, VOX, key speed, tuner, power), each with
// the value the radio reported and changed with the keys. Only what the
// radio lists and answers is shown; a value is always the one read back
// from the radio after a change.

#include <optional>
#include <string>
#include <vector>

#include "state/radio.h"

namespace velmaro {

class Session;

enum class ControlKind : std::uint8_t {
  kPercent,   // a level of 0..1, shown in per cent
  kSpeed,     // words a minute
  kChoice,    // one of a few values (AGC, preamp, attenuator)
  kSwitch,    // on/off, with a level of 0..1 where the radio has one
  kPassband,  // the filter's passband in hertz
  kPower,     // the radio's power switch
};

// One control of the page: what it is on the radio and what was last read.
struct ControlRow {
  std::string label;
  ControlKind kind = ControlKind::kPercent;
  std::string level;     // Hamlib's level name, "" for none
  std::string function;  // Hamlib's function name, "" for none
  bool levelSettable = false;
  bool functionSettable = false;
  double low = 0, high = 1, step = 0.05;  // of the level
  std::vector<int> choices;               // of a choice
  // As last read; unknown: the radio gave no answer.
  std::optional<double> value;  // the level, the passband, the power status
  std::optional<bool> on;       // the switch
};

// The rows the radio has by its capability record, in the page's order;
// empty on a radio without any (the nine Kenwoods but for the filter).
std::vector<ControlRow> ControlRowsOf(const Radio& radio);
bool RadioHasControls(const Radio& radio);

// Reads the row's value(s) from the radio; false when it answered none.
bool ReadControl(Radio& radio, ControlRow& row);
// One change of the row: up (+1) or down (-1) for a level or a choice, 0
// to switch it over. The setting goes to the radio and the row is read
// back; false when the radio refused the setting or there is nothing to change.
bool ChangeControl(Radio& radio, ControlRow& row, int direction);
// The row's value as the page shows it (blank for an unknown value).
std::string ControlValueText(const ControlRow& row);

// The page, from the main screen's key c; its caller repaints.
void ControlsPage(Session& session);

}  // namespace velmaro
