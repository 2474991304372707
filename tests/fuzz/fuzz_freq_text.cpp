// The frequency texts: FreqToDigits with any model index, DigitsToDisplay,
// StripLeadingZeros, ReadoutForm and EntryForm; FreqToDigitsAtPoint.
//
// Input: the first byte is the model index (as a signed number, so that
// negative and unknown models come too); the rest is the text.
//
// Checked besides the sanitizers: FreqToDigits always gives 11 characters,
// all digits when the text has only digits and points; a frequency that the
// model's form can carry comes back from its display form and its megahertz
// form as it was, less the digits those forms do not show; display texts are
// at most 12 characters without a leading zero; the field forms keep their
// widths.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "radio/freq_text.h"

namespace velmaro {
namespace {

constexpr FuzzCheck Require{"frequency texts"};

bool OnlyDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool OnlyDigitsAndPoints(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string Digits(std::string text, int modelIndex) {
  FreqToDigits(text, modelIndex);
  Require(text.size() == 11, "FreqToDigits gives 11 characters");
  return text;
}

// The megahertz form: digits 1-5 without leading zeros, ".", digits 6-10.
std::string MegahertzForm(const std::string& digits) {
  std::string megahertz = digits.substr(0, 5);
  StripLeadingZeros(megahertz);
  return megahertz + "." + digits.substr(5, 5);
}

void CheckFieldForms(const std::string& display) {
  const std::string readout = ReadoutForm(display);
  // A 1.2 GHz text ("1296.100.00") is 11 characters and stands whole; one of
  // 10 GHz and more (12 characters) stands without its last digit.
  const std::size_t shown = display.size() == 12 ? 11 : display.size();
  const std::size_t readoutWidth = shown == 11 ? 11 : 10;
  Require(readout.size() == readoutWidth, "the readout form is 10 characters (11 for an 11- or 12-character text)");
  const std::string entry = EntryForm(display);
  const std::size_t entryWidth = shown >= 10 && shown <= 11 ? shown : std::min<std::size_t>(9, display.size() + 1);
  Require(entry.size() == entryWidth, "the entry form is 9 characters (a 10- to 12-character text whole in megahertz)");
  if (display.size() <= 8) {
    Require(readout == std::string(8 - display.size(), ' ') + " " + display + " ",
            "a short text stands right-aligned before one blank");
  }
}

void CheckDisplay(const std::string& digits) {
  const std::string display = DigitsToDisplay(digits);
  Require(display.size() <= 12, "a display text is at most 12 characters");
  Require(display.empty() || display[0] != '0', "a display text has no leading zero");
  CheckFieldForms(display);
}

// A frequency the model's form can carry: below 100 MHz for the radios with
// two megahertz digits, 100 MHz to 999 MHz for the others.
std::string CarriedFrequency(const std::string& text, bool threeDigits) {
  std::string digits = threeDigits ? "00" : "000";
  for (std::size_t i = 0; digits.size() < 11; ++i) {
    const auto byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    digits += static_cast<char>('0' + byte % 10);
  }
  if (threeDigits && digits[2] == '0') digits[2] = '1';
  return digits;
}

void CheckRoundTrips(const std::string& text, int modelIndex) {
  const bool threeDigits = HasThreeMegahertzDigits(modelIndex);
  const std::string digits = CarriedFrequency(text, threeDigits);
  // The display form leaves out the units of hertz; the tens of hertz come
  // back on every model, the 100 MHz ones too.
  const std::string fromDisplay = Digits(DigitsToDisplay(digits), modelIndex);
  Require(fromDisplay == digits.substr(0, 10) + "0", "the display form converts back to the frequency");
  const std::string fromMegahertz = Digits(MegahertzForm(digits), modelIndex);
  Require(fromMegahertz == digits.substr(0, 10) + "0", "the megahertz form converts back to the frequency");
}

// The rule of a radio from HF to VHF/UHF: 11 characters, digits for digits
// and points, and every frequency up to 99.999 GHz back from its display and
// megahertz forms, whatever its count of megahertz digits.
void CheckAtPoint(const std::string& text) {
  std::string digits = text;
  FreqToDigitsAtPoint(digits, 2);
  Require(digits.size() == 11, "FreqToDigitsAtPoint gives 11 characters");
  if (OnlyDigitsAndPoints(text)) Require(OnlyDigits(digits), "digits and points give only digits at the point");
  std::string carried;
  for (std::size_t i = 0; carried.size() < 11; ++i) {
    const auto byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    carried += static_cast<char>('0' + byte % 10);
  }
  for (std::string form : {DigitsToDisplay(carried), MegahertzForm(carried)}) {
    if (form.find('.') == 0) form.insert(0, "0");
    FreqToDigitsAtPoint(form, 2);
    Require(form == carried.substr(0, 10) + "0", "a form converts back to the frequency at the point");
  }
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaro;
  if (size < 1) return 0;
  const int modelIndex = static_cast<std::int8_t>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string digits = Digits(text, modelIndex);
  if (OnlyDigitsAndPoints(text)) Require(OnlyDigits(digits), "digits and points give only digits");

  std::string stripped = text;
  StripLeadingZeros(stripped);
  Require(stripped.empty() || stripped[0] != '0', "no zero is left at the start");
  Require(text.size() >= stripped.size() && text.compare(text.size() - stripped.size(), stripped.size(), stripped) == 0 &&
              text.find_first_not_of('0') >= text.size() - stripped.size(),
          "only zeros at the start are removed");

  CheckDisplay(text);
  CheckDisplay(digits);
  CheckFieldForms(text);
  CheckRoundTrips(text, modelIndex);
  CheckAtPoint(text);
  return 0;
}
