#pragma once
// The meters on the main screen: one row of the right panel, under the two
// VFOs, that today's layout leaves blank. On receive the S-meter as a bar
// graph in S-units to S9+60 dB with its figure; while transmitting the
// output power, SWR and ALC. A radio without meters never has the row drawn.

#include <string>

#include "screen/positions.h"
#include "state/radio.h"

namespace velmaro {

class Session;

// The meter row: row 8, from the column of the labels "VFO A:" and "VFO B:"
// to the panel's right border.
inline constexpr ScreenPosition kMeterRow{8, 54};
inline constexpr int kMeterRowWidth = 26;
// The S-meter bar: one cell an S-unit to S9, one a 10 dB above.
inline constexpr int kSMeterBarColumn = 60;
inline constexpr int kSMeterBarCells = 15;

// The S-meter's figure for a reading in dB relative to S9: "S0" to "S9",
// then "S9+" and the dB over S9, up to "S9+60".
std::string SMeterFigure(int decibels);
// How many cells of the bar a reading fills, 0 to kSMeterBarCells.
int SMeterCells(int decibels);

// The row's text (kMeterRowWidth characters, code page 437): the transmit
// meters the status holds while it transmits, else its S-meter; blanks
// where it holds none of them.
std::string MeterRowText(const RadioStatus& status, bool transmitting);

// Writes the row on the main screen (or the upper part a page keeps of it),
// on a radio with meters; nothing on one without.
void ShowMeters(Session& session);

}  // namespace velmaro
