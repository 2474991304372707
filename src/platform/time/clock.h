#pragma once

#include <string>

namespace velmaro {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic seconds, for deadlines, pauses and the tuning speed-up.
  virtual double Now() const = 0;
  // Local time of day as hh:mm:ss.
  virtual std::string TimeOfDay() const = 0;
  // The date and time in UTC, "YYYY-MM-DDThh:mm:ssZ".
  virtual std::string UtcDateTime() const { return "1970-01-01T00:00:00Z"; }
};

}  // namespace velmaro
