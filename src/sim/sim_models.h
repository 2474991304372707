#pragma once
// The radios velmaro-sim plays: the nine Kenwoods of the models table (by the
// number each reports to "ID"), and two radios of today that the program's
// own Kenwood link does not drive, whose records stay here: the Kenwood
// TS-590SG (";"-ended text, ID 023) and the Icom IC-7300 (CI-V).

#include <memory>
#include <string>
#include <string_view>

#include "models/models.h"
#include "sim/sim_personality.h"

namespace velmaro::sim {

inline constexpr int kTs590sg = 23;    // the number the TS-590SG reports to "ID"
inline constexpr int kIc7300 = 7300;   // no "ID" on CI-V: the radio's own name
inline constexpr int kMaxKenwoodModel = 999;

// The record of a Kenwood radio the simulator plays: the TS-590SG's for
// kTs590sg, the models table's otherwise.
const RadioModel& KenwoodTraits(int model);

// Reads a --model value: a number from 0 to 999 (a Kenwood ID), 7300, or a
// radio's name in any case ("TS-590SG", "ic-7300", "TS-850S").
bool ParseSimModel(std::string_view text, int& model, std::string& error);

// The radio's name ("" for an unnamed Kenwood).
std::string_view SimModelName(int model);

// The line speed the radio starts with (bit/s).
int DefaultBaud(int model);

// The radio behind the line.
std::unique_ptr<SimPersonality> MakePersonality(int model);

}  // namespace velmaro::sim
