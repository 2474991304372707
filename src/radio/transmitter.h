#pragma once
// The transmitter switched as the screen and the program's ends need it: the
// setting sent, the transmitter read back at once, and a setting the radio
// did not carry out sent again.

#include <optional>

#include "state/radio.h"

namespace velmaro {

// How often in all the setting goes out before the transmitter is left as
// the radio reports it.
constexpr int kTransmitTries = 3;

// Keys (on) or releases the transmitter and reads it back after each try;
// what the last read reported (unknown where the radio did not say).
std::optional<bool> SwitchTransmitter(Radio& radio, bool on);

}  // namespace velmaro
