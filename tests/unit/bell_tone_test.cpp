/*
 * Drives the bell with a fake clock and counts rings: tones in quick succession share one ring,
 * and a disabled bell gives none.
 */
#include "platform/terminal/bell_tone.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace velmaro {
namespace {

TEST(BellTone, ABurstRingsOnce) {
  test::FakeClock clock;
  int rings = 0;
  BellTone tone(clock, true, [&] { ++rings; });
  for (int i = 0; i < 5; ++i) {
    tone.Sound(750, kToneTick);
    clock.now += 0.04;
  }
  EXPECT_EQ(rings, 1);
  // The loop left the clock 0.04 past the last tone, so this gap exceeds kQuietTime.
  clock.now += BellTone::kQuietTime;
  tone.Sound(3000, kToneTick);
  EXPECT_EQ(rings, 2);
}

TEST(BellTone, SilentWhenOff) {
  test::FakeClock clock;
  int rings = 0;
  BellTone tone(clock, false, [&] { ++rings; });
  tone.Sound(750, kToneTick);
  EXPECT_EQ(rings, 0);
}

}  // namespace
}  // namespace velmaro
