/*
 * Turns the system's monotonic and calendar clocks into seconds and fixed-format text.
 */
#include "platform/time/real_clock.h"

#include <time.h>

namespace velmaro {

double RealClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // For example, 12 s and 500000000 ns give 12.5.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string RealClock::TimeOfDay() const {
  time_t seconds = time(nullptr);
  tm local{};
  // This preset text is what the caller gets when the conversion to local time fails.
  char text[16] = "00:00:00";
  if (localtime_r(&seconds, &local) != nullptr) strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string RealClock::UtcDateTime() const {
  time_t seconds = time(nullptr);
  tm utc{};
  char text[32] = "1970-01-01T00:00:00Z";
  if (gmtime_r(&seconds, &utc) != nullptr) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace velmaro
