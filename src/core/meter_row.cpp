/*
 * Turns the stored radio status into one text row and puts it on the main screen. ShowMeters is
 * the way in: it checks that the row may be drawn, then MeterRowText picks the transmit meters or
 * the S-meter. A reading the status lacks becomes blanks, so the fields after it keep their
 * columns and old text is overwritten.
 */
#include "core/meter_row.h"

#include <algorithm>
#include <cstdio>

#include "radio/session_radio.h"
#include "state/session.h"

namespace velmaro {

namespace {

// Hamlib's S-meter scale: S0 at -54 dB, 6 dB an S-unit to S9 at 0 dB.
constexpr int kS0Decibels = -54, kDecibelsPerSUnit = 6, kDecibelsPerCellOverS9 = 10;
constexpr int kTopOverS9 = 60;
constexpr char kFilledCell = static_cast<char>(219);  // full block
constexpr char kEmptyCell = static_cast<char>(176);   // light shade
// Watts shown in whole watts from here up, with one decimal below.
constexpr double kWholeWattsFrom = 10;
constexpr double kTopWatts = 999, kTopSwr = 9.9;

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string Format(const char* format, double value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "Po 100W", "Po 5.0W" or "Po  50%": 7 characters.
std::string PowerText(const RadioStatus& status) {
  // Watts win over the relative figure, which is a fraction of 1: 0.5 shows as 50%.
  if (status.powerWatts) {
    const double watts = std::clamp(*status.powerWatts, 0.0, kTopWatts);
    return watts < kWholeWattsFrom ? Format("Po %3.1fW", watts) : Format("Po %3.0fW", watts);
  }
  if (status.power) return Format("Po %3.0f%%", std::clamp(*status.power, 0.0, 1.0) * 100);
  return std::string(7, ' ');
}

// "SWR 1.5", "SWR >10": 7 characters.
std::string SwrText(const RadioStatus& status) {
  if (!status.swr) return std::string(7, ' ');
  if (*status.swr > kTopSwr) return "SWR >10";
  return Format("SWR %3.1f", std::max(*status.swr, 1.0));
}

// "ALC  30%": 8 characters.
std::string AlcText(const RadioStatus& status) {
  if (!status.alc) return std::string(8, ' ');
  return Format("ALC %3.0f%%", std::clamp(*status.alc, 0.0, 1.0) * 100);
}

}  // namespace

std::string SMeterFigure(int decibels) {
  if (decibels < 0) {
    // The division drops the part of an S-unit: -50 dB gives 4 / 6 = 0, so S0, and -1 dB gives 53
    // / 6 = 8, so S8. Readings below -54 dB stay at S0.
    const int units = std::max(0, (decibels - kS0Decibels) / kDecibelsPerSUnit);
    return "S" + std::to_string(units);
  }
  if (decibels == 0) return "S9";
  return "S9+" + std::to_string(std::min(decibels, kTopOverS9));
}

int SMeterCells(int decibels) {
  if (decibels < 0) return std::max(0, (decibels - kS0Decibels) / kDecibelsPerSUnit);
  // Each cell past the ninth needs a full 10 dB: +25 dB fills 9 + 2 = 11, and from +60 dB the bar
  // is full at 15.
  return std::min(kSMeterBarCells, 9 + decibels / kDecibelsPerCellOverS9);
}

std::string MeterRowText(const RadioStatus& status, bool transmitting) {
  if (transmitting) {
    return PowerText(status) + "  " + SwrText(status) + "  " + AlcText(status);
  }
  if (!status.sMeter) return std::string(kMeterRowWidth, ' ');
  // The count stays within 0 to 15, so neither size cast below gets a negative number.
  const int cells = SMeterCells(*status.sMeter);
  // The figure is padded to 60 - 54 = 6 characters, which starts the bar in its own column; S9+60
  // still leaves one blank.
  std::string text = Padded(SMeterFigure(*status.sMeter), kSMeterBarColumn - kMeterRow.col);
  text += std::string(static_cast<std::size_t>(cells), kFilledCell);
  text += std::string(static_cast<std::size_t>(kSMeterBarCells - cells), kEmptyCell);
  return Padded(text, kMeterRowWidth);
}

void ShowMeters(Session& session) {
  RigState& rig = session.rig;
  if (!SessionRadio(session).Caps().meters.Any() || !rig.mainScreenActive || rig.statusHidden) return;
  session.screen.PutText(MeterRowText(rig.status, rig.status.transmitting.value_or(false)), 0, kMeterRow.row,
                         kMeterRow.col);
}

}  // namespace velmaro
