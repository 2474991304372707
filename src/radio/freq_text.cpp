#include "radio/freq_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "models/models.h"

namespace velmaro {

namespace {

constexpr std::size_t kDigitLength = 11;
// A text of two megahertz digits is cut to its first nine characters
// (14.195.00); each further megahertz digit a model carries adds one.
constexpr std::size_t kLongestEntry = 9;
// Display texts of 100 MHz and more have ten characters (144.200.00), those
// of 1000 MHz and more eleven (1296.100.00).
constexpr std::size_t kLongDisplay = 10, kLongestDisplay = 11;
// Texts of 10 GHz and more have twelve (10368.100.00); the forms show them
// without their last digit (10368.100.0), so that they take the room of
// 1296.100.00.
constexpr std::size_t kTenGigahertzDisplay = 12;
constexpr std::size_t kReadoutWidth = 10;
constexpr std::size_t kEntryWidth = 9;
constexpr std::size_t kVfoFieldWidth = 12;

// The count characters from position (from 0), blanks where the text ends.
std::string Slice(std::string_view text, std::size_t position, std::size_t count) {
  std::string slice(count, ' ');
  for (std::size_t i = 0; i < count && position + i < text.size(); ++i) slice[i] = text[position + i];
  return slice;
}

std::string LastCharacters(const std::string& text, std::size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace

bool HasThreeMegahertzDigits(int modelIndex) {
  return ModelFor(modelIndex).megahertzDigits == 3;
}

void FreqToDigits(std::string& text, int modelIndex) { FreqToDigitsWith(text, ModelFor(modelIndex).megahertzDigits); }

void FreqToDigitsWith(std::string& text, int megahertzDigits) {
  // The position of the first "." (from 1) tells how many megahertz digits
  // the text has; without one, or past the third place, it counts as 3. On
  // the VHF/UHF radios a "." in the fifth place is a frequency of 1000 MHz
  // and more (the TS-790A's 1.2 GHz band, 1296.1).
  // A radio that reaches 10 GHz (megahertz digits 5) reads a "." in the
  // sixth place as a frequency of 10 GHz and more (10368.1).
  const bool threeDigits = megahertzDigits >= 3;
  const bool fiveDigits = megahertzDigits >= 5;
  const std::size_t point = text.find('.');
  std::size_t d = point == std::string::npos || point + 1 > 3 ? 3 : point + 1;
  if (threeDigits && point == 4) d = 4;
  if (fiveDigits && point == 5) d = 5;
  // The dotted form of three megahertz digits and more keeps its 10 Hz digit
  // (430.100.05, 1296.100.10, 10368.100.10).
  std::size_t longest = kLongestEntry;
  if (threeDigits && (point == 3 || point == 4)) longest += point - 2;
  if (fiveDigits && point == 5) longest += point - 2;
  if (text.size() > longest) text.resize(longest);
  const std::size_t megahertzPlaces = threeDigits ? 5 : 6;
  text.insert(0, megahertzPlaces - d, '0');
  // Removing the points keeps the length: a "0" goes on the end for each.
  const auto points = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.'));
  std::erase(text, '.');
  text.append(points, '0');
  if (text.size() < kDigitLength) text.append(kDigitLength - text.size(), '0');
  text.resize(kDigitLength);
}

void FreqToDigitsAtPoint(std::string& text, int megahertzDigits) {
  // The 11 digits: five of megahertz, six below.
  constexpr std::size_t kMegahertzPlaces = 5;
  const std::size_t point = text.find('.');
  const bool plain = text.find_first_not_of("0123456789.") == std::string::npos;
  if (point == std::string::npos || !plain || point > kMegahertzPlaces) {
    FreqToDigitsWith(text, megahertzDigits);
    return;
  }
  std::string below = text.substr(point + 1);
  std::erase(below, '.');
  below.resize(kDigitLength - kMegahertzPlaces, '0');
  text = std::string(kMegahertzPlaces - point, '0') + text.substr(0, point) + below;
}

std::string DigitsToDisplay(std::string_view digits) {
  std::string display = Slice(digits, 0, 5) + "." + Slice(digits, 5, 3) + "." + Slice(digits, 8, 2);
  StripLeadingZeros(display);
  return display;
}

void StripLeadingZeros(std::string& text) { text.erase(0, text.find_first_not_of('0')); }

std::string ShownWhole(const std::string& display) {
  return display.size() == kTenGigahertzDisplay ? display.substr(0, kLongestDisplay) : display;
}

int MegahertzDigitsFor(std::int64_t topHertz) {
  int digits = 2;
  for (std::int64_t megahertz = topHertz / 1000000; megahertz >= 100; megahertz /= 10) ++digits;
  return std::min(digits, 5);
}

std::string ReadoutForm(const std::string& text) {
  const std::string display = ShownWhole(text);
  if (display.size() == kLongDisplay || display.size() == kLongestDisplay) return display;
  std::string form = LastCharacters("  " + display + " ", kReadoutWidth);
  // Shorter texts (none yet before the first status) are right-aligned too.
  form.insert(0, kReadoutWidth - form.size(), ' ');
  return form;
}

std::string EntryForm(const std::string& text) {
  const std::string display = ShownWhole(text);
  if (display.size() == kLongDisplay || display.size() == kLongestDisplay) return display;
  return LastCharacters(" " + display, kEntryWidth);
}

std::string MemoryPageFreqForm(const std::string& display) {
  std::string form = ShownWhole(display);
  form.resize(std::max(form.size(), kLongestDisplay + 1), ' ');
  return form;
}

std::string VfoFieldForm(const std::string& text) {
  const std::string display = ShownWhole(text);
  std::string form = display.size() == kLongestDisplay ? display : " " + ReadoutForm(display);
  form.resize(std::max(form.size(), kVfoFieldWidth), ' ');
  return form;
}

std::optional<std::int64_t> DigitsNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string ElevenDigits(std::int64_t hertz) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%011lld", static_cast<long long>(hertz < 0 ? 0 : hertz));
  return digits;
}

}  // namespace velmaro
