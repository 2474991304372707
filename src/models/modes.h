#pragma once
// The operating modes by the digit that stands for them in the "MD" command,
// in the mode field of the status reply and in a memory record.

#include <array>
#include <string_view>

namespace velmaro {

struct Mode {
  int digit;
  std::string_view name;
};

// Every mode, in the order of its digit.
inline constexpr std::array<Mode, 7> kModes = {{
    {1, "LSB"},
    {2, "USB"},
    {3, "CW"},
    {4, "FM"},
    {5, "AM"},
    {6, "FSK"},
    {7, "CWN"},
}};

// The name of a mode digit; "" for a digit that names no mode.
constexpr std::string_view ModeName(int digit) {
  for (const Mode& mode : kModes) {
    if (mode.digit == digit) return mode.name;
  }
  return "";
}

// The digit of a mode name, exactly as ModeName gives it; 0 for any other text.
constexpr int ModeDigit(std::string_view name) {
  for (const Mode& mode : kModes) {
    if (mode.name == name) return mode.digit;
  }
  return 0;
}

}  // namespace velmaro
