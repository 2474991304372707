#pragma once
// Tones on a terminal: its bell, or nothing.

#include <functional>

#include "platform/terminal/tone.h"
#include "platform/time/clock.h"

namespace velmaro {

class BellTone : public Tone {
 public:
  // A burst of tones (refused keys repeating) rings the bell once.
  static constexpr double kQuietTime = 0.25;

  // ring sounds the bell; with enabled false every tone is silent.
  BellTone(const Clock& clock, bool enabled, std::function<void()> ring)
      : clock_(clock), enabled_(enabled), ring_(std::move(ring)) {}
  void Sound(int hertz, double seconds) override;

 private:
  const Clock& clock_;
  bool enabled_;
  std::function<void()> ring_;
  bool rung_ = false;
  double lastRing_ = 0;
};

}  // namespace velmaro
