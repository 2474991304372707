#pragma once
// The band chart of the scan page on a radio with an S-meter: the reading
// of each scan step in the column of its frequency, and the level a scan
// stops on. Kept for the run (VELMARO.CNF's line holds the scan's four
// settings only).

#include <array>
#include <optional>
#include <string>

#include "state/radio.h"

namespace velmaro {

inline constexpr int kChartColumns = 74;

struct ChartColumn {
  std::optional<int> reading;  // the S-meter in dB from S9, as last read in the column
  Hertz hertz = 0;             // where it was read
};

struct ScanChart {
  // The range the columns span (the scan's limits when it started).
  Hertz low = 0;
  Hertz high = 0;
  std::array<ChartColumn, kChartColumns> columns{};
  // The stop level as typed ("S9+10", "S7", "OFF").
  std::string stopLevel = "OFF";
};

}  // namespace velmaro
