// Placeholder until this subsystem is built; replaced by its implementation.
#include "radio/freq_text.h"

namespace velmaro {

bool HasThreeMegahertzDigits(int) { return false; }
void FreqToDigits(std::string&, int) {}
std::string DigitsToDisplay(std::string_view) { return {}; }
void StripLeadingZeros(std::string&) {}
std::string ReadoutForm(const std::string& display) { return display; }
std::string EntryForm(const std::string& display) { return display; }

}  // namespace velmaro
