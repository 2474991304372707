#pragma once

#include <cstdint>

namespace velmaro {

// Kept by TuneStep between calls, for the whole run; shared by the main
// screen, the memory page and the scan page.
struct TuneState {
  int tuneStepSize = 0;  // in hertz: 0, 10, 100 or 1000
  std::int16_t tuneRepeatCount = 0;
  double lastTuneTime = 0;
};

}  // namespace velmaro
