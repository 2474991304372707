#pragma once
// The text forms of a frequency: the radio's 11 digits (00014195000), the
// display form (14.195.00), the megahertz form (14.19500) and the offset form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro {

// A whole number of digits only; none for an empty text or any other character.
std::optional<std::int64_t> DigitsNumber(std::string_view digits);

// Hertz in the radio's 11-digit form (00014195000); a negative one as 0.
std::string ElevenDigits(std::int64_t hertz);

// Whether the model carries three megahertz digits (the VHF/UHF radios).
bool HasThreeMegahertzDigits(int modelIndex);

// Converts a frequency text in place into the 11-digit form.
void FreqToDigits(std::string& text, int modelIndex);
// The same for a radio that reads a typed frequency without a point with
// this many megahertz digits (2, or 3 and more).
void FreqToDigitsWith(std::string& text, int megahertzDigits);

// The same for a radio whose range spans HF and VHF/UHF: the digits before
// the first point are the megahertz, however many ("144.3" is 144.3 MHz,
// "14.2" 14.2 MHz, "1296.1" 1296.1 MHz), the later points are dropped and
// digits below 1 Hz cut off; a text without a point, or with anything but
// digits and points, is read as FreqToDigitsWith reads it.
void FreqToDigitsAtPoint(std::string& text, int megahertzDigits);

// 11 digits (or the digit part of a reply) into the display form.
std::string DigitsToDisplay(std::string_view digits);

void StripLeadingZeros(std::string& text);

// The megahertz digits of a typed frequency on a radio whose range ends at
// topHertz: 2 below 100 MHz, one more for each place above, at most 5 (99.999 GHz).
int MegahertzDigitsFor(std::int64_t topHertz);

// A display text as the readout and the fields show it: whole, but one of
// 10 GHz and more (12 characters) without its 10 Hz digit.
std::string ShownWhole(const std::string& display);

// The VFO field and block-readout form, always 10 characters: the last 10 of
// two blanks, the display text and one blank (" 7.050.00 ", "14.195.00 "),
// right-aligned. A text of 10 characters (100 MHz and more, 144.200.00) is
// the form itself, shown whole: at column 62 it ends in column 71, before the
// blank and "Mhz." of the VFO label. Texts of 1000 MHz and more (11
// characters, the TS-790A's 1296.100.00) are shown whole as well.
std::string ReadoutForm(const std::string& display);

// The VFO field form, 12 characters written from the column before the VFO
// field (kVfoFieldFormLead): a blank, the readout form and blanks to 12; a
// text of 1000 MHz and more (1296.100.00) starts in that column, so that a
// blank still stands between it and "Mhz." of the VFO label. Every form
// covers the same cells, so none leaves characters of a longer one behind.
constexpr int kVfoFieldFormLead = 1;
std::string VfoFieldForm(const std::string& display);

// The memory page's form after its "Freq.: " label: the display text with
// blanks after it to 12 characters (an 11-character text and one blank), so
// that a shorter frequency leaves nothing of a longer one behind.
std::string MemoryPageFreqForm(const std::string& display);

// The frequency entry field form: the last 9 characters of one blank and the
// display text; a text of 10 or 11 characters whole, as in the readout form.
std::string EntryForm(const std::string& display);

}  // namespace velmaro
