#pragma once

namespace velmaro {

// One PC timer tick, the length of every tone of the program.
constexpr double kToneTick = 0.055;

class Tone {
 public:
  virtual ~Tone() = default;
  virtual void Sound(int hertz, double seconds) = 0;
};

}  // namespace velmaro
