/*
 * Rate-limits the bell: after a ring at 0 s, 0.2 s is silent, 0.3 s rings.
 */
#include "platform/terminal/bell_tone.h"

namespace velmaro {

void BellTone::Sound(int, double) {
  if (!enabled_ || !ring_) return;
  double now = clock_.Now();
  if (rung_ && now - lastRing_ < kQuietTime) return;
  rung_ = true;
  lastRing_ = now;
  ring_();
}

}  // namespace velmaro
