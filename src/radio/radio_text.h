#pragma once
// The texts the pages make of a radio's typed values and read back from what
// the user typed: frequencies, offsets and mode names, on any radio.

#include <optional>
#include <string>
#include <string_view>

#include "state/radio.h"

namespace velmaro {

// The display form of a frequency (14.195.00, 1296.100.00); an unknown one
// in the shape of no digits at all.
std::string FrequencyDisplay(std::optional<Hertz> hertz);

// A typed frequency (megahertz, a point and the rest; without a point read
// with the radio's megahertz digits) in hertz; none when the text holds
// anything but digits and points.
std::optional<Hertz> TypedHertz(std::string text, const RadioCaps& caps);
// The same in the radio's 11 digits (FreqToDigitsWith's form), in place.
void TypedDigits(std::string& text, const RadioCaps& caps);

// The RIT/XIT offset in its shown form: the sign, kilohertz with two
// decimals (+0.50 for 500 Hz); an unknown one as blanks around the point.
std::string OffsetDisplay(std::optional<Hertz> hertz);

// A radio whose RIT offset is read and set but that has no RIT or XIT
// switch the program can use (Hamlib's Kenwood drivers, the TS-590SG's
// among them): its RIT field shows the offset it reports at all times, the
// offset keys set it, and r and x are refused.
bool OffsetWithoutSwitch(const RadioCaps& caps);

// What the radio calls a mode: its own name, else the common Kenwood name of
// its digit; "" for a mode it has no name for.
std::string_view ModeNameOf(const RadioCaps& caps, ModeId mode);

// The mode a radio calls by this name (its own names first, then the common
// Kenwood names); none for a name no mode has.
std::optional<ModeId> ModeOfName(const RadioCaps& caps, std::string_view name);

}  // namespace velmaro
