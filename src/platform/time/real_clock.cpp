#include "platform/time/real_clock.h"

#include <time.h>

namespace velmaro {

double RealClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string RealClock::TimeOfDay() const {
  time_t seconds = time(nullptr);
  tm local{};
  char text[16] = "00:00:00";
  if (localtime_r(&seconds, &local) != nullptr) strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace velmaro
