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

// The two radios of today go by Hamlib's model numbers of them, apart from
// the numbers 0-999 that a Kenwood reports to "ID": the program starts
// velmaro-sim with those for radios its Kenwood link drives (23 stays an
// unnamed Kenwood of the common command set).
inline constexpr int kTs590sg = 2037;  // reports 023 to "ID"
inline constexpr int kTs590sgId = 23;
inline constexpr int kIc7300 = 3073;
inline constexpr int kMaxKenwoodModel = 999;

// The record of a Kenwood radio the simulator plays: the TS-590SG's for
// kTs590sg, the models table's otherwise.
const RadioModel& KenwoodTraits(int model);

// Reads a --model value: a number from 0 to 999 (a Kenwood ID), 2037 or
// 3073, or a radio's name in any case ("TS-590SG", "ic-7300", "TS-850S").
bool ParseSimModel(std::string_view text, int& model, std::string& error);

// The radio's name ("" for an unnamed Kenwood).
std::string_view SimModelName(int model);

// The line speed the radio starts with (bit/s).
int DefaultBaud(int model);

// The radio behind the line.
std::unique_ptr<SimPersonality> MakePersonality(int model);

}  // namespace velmaro::sim
