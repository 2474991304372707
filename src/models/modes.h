#pragma once
// The operating modes by the digit that the mode command ("MDn") and the
// status reply (column 30) carry, under the names the program shows.

#include <array>
#include <string_view>

namespace velmaro {

// The seven modes of the mode list, by digit; 0 and unknown digits have none.
inline constexpr std::array<std::string_view, 8> kModeNames = {"", "LSB", "USB", "CW", "FM", "AM", "FSK", "CWN"};
inline constexpr int kModeListCount = 7;

// The common name of a mode digit; "" for a digit outside 1 to 7.
constexpr std::string_view ModeName(int digit) {
  return digit >= 1 && digit < static_cast<int>(kModeNames.size()) ? kModeNames[static_cast<std::size_t>(digit)]
                                                                      : std::string_view{};
}

}  // namespace velmaro
