#pragma once
// The text forms of a frequency: the radio's 11 digits (00014195000), the
// display form (14.195.00), the megahertz form (14.19500) and the offset form.

#include <string>
#include <string_view>

namespace velmaro {

// Whether the model carries three megahertz digits (the VHF/UHF radios).
bool HasThreeMegahertzDigits(int modelIndex);

// Converts a frequency text in place into the 11-digit form.
void FreqToDigits(std::string& text, int modelIndex);

// 11 digits (or the digit part of a reply) into the display form.
std::string DigitsToDisplay(std::string_view digits);

void StripLeadingZeros(std::string& text);

// The VFO field and block-readout form: right-aligned, a trailing blank.
std::string ReadoutForm(const std::string& display);

// The frequency entry field form.
std::string EntryForm(const std::string& display);

}  // namespace velmaro
