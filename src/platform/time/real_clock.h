#pragma once

#include "platform/time/clock.h"

namespace velmaro {

// CLOCK_MONOTONIC for deadlines; the local time zone for the time of day.
class RealClock : public Clock {
 public:
  double Now() const override;
  std::string TimeOfDay() const override;
  std::string UtcDateTime() const override;
};

}  // namespace velmaro
