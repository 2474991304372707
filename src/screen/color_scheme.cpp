/*
 * Returns one of two fixed schemes, filled positionally in member order.
 */
#include "screen/color_scheme.h"

namespace velmaro {

ColorScheme ColorSchemeFor(bool colorDisplay) {
  if (colorDisplay) return ColorScheme{1, 15, 0x1F, 0x70, 0x9F};
  return ColorScheme{0, 7, 0x17, 0x71, 0x97};
}

}  // namespace velmaro
