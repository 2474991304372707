/*
 * Turns typed radio values into screen text and typed text back into values. Frequencies pass
 * through an eleven-digit string in both directions, and mode names are looked up in the radio's
 * own lists before the common Kenwood names. Unknown values come in, and unreadable text goes out,
 * as an empty optional.
 */
#include "radio/radio_text.h"

#include <cstdio>

#include "models/modes.h"
#include "radio/freq_text.h"
#include "radio/kenwood_radio.h"

namespace velmaro {

std::string FrequencyDisplay(std::optional<Hertz> hertz) {
  return DigitsToDisplay(hertz ? ElevenDigits(*hertz) : std::string());
}

void TypedDigits(std::string& text, const RadioCaps& caps) {
  if (caps.megahertzBeforePoint) {
    FreqToDigitsAtPoint(text, caps.megahertzDigits);
  } else {
    FreqToDigitsWith(text, caps.megahertzDigits);
  }
}

std::optional<Hertz> TypedHertz(std::string text, const RadioCaps& caps) {
  TypedDigits(text, caps);
  return DigitsNumber(text);
}

std::string OffsetDisplay(std::optional<Hertz> hertz) {
  if (!hertz) return "  .  ";
  const long long size = *hertz < 0 ? -*hertz : *hertz;
  // The last digit of the hertz is not shown: 1270 Hz is +1.27.
  char text[32];
  // One kilohertz digit is kept, so the text is as wide as the blank form: -1270 gives 1 and 27,
  // shown as -1.27.
  std::snprintf(text, sizeof text, "%c%lld.%02lld", *hertz < 0 ? '-' : '+', size / 1000 % 10, size / 10 % 100);
  return text;
}

bool OffsetWithoutSwitch(const RadioCaps& caps) {
  return caps.has.offsetStep && !caps.has.rit && !caps.has.xit && !caps.receiverOnly;
}

std::string_view ModeNameOf(const RadioCaps& caps, ModeId mode) {
  for (const ModeInfo& info : caps.modes) {
    if (info.id == mode) return info.name;
  }
  for (const ModeInfo& info : caps.modeList) {
    if (info.id == mode) return info.name;
  }
  const std::optional<int> digit = DigitOfMode(mode);
  return digit ? ModeName(*digit) : std::string_view();
}

std::optional<ModeId> ModeOfName(const RadioCaps& caps, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const ModeInfo& info : caps.modes) {
    if (info.name == name) return info.id;
  }
  for (const ModeInfo& info : caps.modeList) {
    if (info.name == name) return info.id;
  }
  const int digit = ModeDigit(name);
  // Digit 0 must stop here, since ModeOfDigit would turn it into the kNone id instead of no
  // result.
  if (digit == 0) return std::nullopt;
  return ModeOfDigit(digit);
}

}  // namespace velmaro
