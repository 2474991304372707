#pragma once
// The attributes the pages draw with, chosen once at start-up from the
// display type.

#include <cstdint>

namespace velmaro {

struct ColorScheme {
  int background = 1;
  int normal = 15;
  std::uint8_t frame = 0x1F;
  std::uint8_t inverse = 0x70;
  std::uint8_t alert = 0x9F;
};

ColorScheme ColorSchemeFor(bool colorDisplay);

}  // namespace velmaro
