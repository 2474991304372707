/*
 * Cuts fixed columns out of the radio's status text; flags and offsets are read through
 * StatusField, so a flag beyond the end of a short text is false.
 */
#include "radio/status_text.h"

#include "radio/kenwood_radio.h"

namespace velmaro {

std::string StatusField(const std::string& statusText, int position, int count) {
  std::string field(static_cast<std::size_t>(count), ' ');
  for (int i = 0; i < count; ++i) {
    // Position 0 wraps to a huge index, which the bounds check leaves blank.
    const std::size_t index = static_cast<std::size_t>(position - 1 + i);
    if (index < statusText.size()) field[static_cast<std::size_t>(i)] = statusText[index];
  }
  return field;
}

bool StatusFlag(const std::string& statusText, int position) {
  return StatusField(statusText, position, 1) == "1";
}

std::string OffsetText(const std::string& statusText) {
  // The last of the four digits is dropped: +1234 shows as +1.23.
  return StatusField(statusText, kStatusOffsetSign, 2) + "." + StatusField(statusText, kStatusOffsetSign + 2, 2);
}

int OffsetHertz(const std::string& statusText) {
  const int value = static_cast<int>(DigitsNumber(StatusField(statusText, kStatusOffsetSign + 1, 4)).value_or(0));
  // Any sign but "-", a blank too, counts as plus: "-0120" gives -120.
  return StatusField(statusText, kStatusOffsetSign, 1) == "-" ? -value : value;
}

int DigitValue(std::string_view field) {
  return field.size() == 1 && field[0] >= '0' && field[0] <= '9' ? field[0] - '0' : 0;
}

}  // namespace velmaro
