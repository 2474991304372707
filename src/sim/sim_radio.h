#pragma once
// The simulated radio: a pure state machine of the radio's command language.
// Bytes in, bytes out; no I/O, no clock.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmaro::sim {

struct RadioState {
  std::int64_t vfoA = 14195000;  // hertz
  std::int64_t vfoB = 7050000;
  int rxVfo = 0;  // 0 VFO A, 1 VFO B
  int txVfo = 0;
  int mode = 2;  // 1 LSB ... 7 CWN
  bool split = false;
  bool rit = false;
  bool xit = false;
  int offset = 0;  // RIT/XIT offset in hertz, -9990 to +9990
  bool transmitting = false;
  bool locked = false;
  bool autoInfo = false;
  int memoryChannel = 0;
};

class SimRadio {
 public:
  explicit SimRadio(int model);

  // Takes bytes from the wire; returns what the radio answers (may be empty).
  std::string Receive(std::string_view bytes);
  // A command applied as if the operator had done it on the front panel;
  // nothing is answered.
  void FrontPanel(std::string_view command);
  // Status reports the radio sends of its own accord (automatic information
  // on), taken.
  std::string TakeUnsolicited();

  int model() const { return model_; }
  const RadioState& state() const { return state_; }
  RadioState& state() { return state_; }

 private:
  std::string Execute(std::string_view command, bool fromPanel);

  int model_;
  RadioState state_;
  std::string pending_;      // bytes of a command not yet ended by ";"
  std::string unsolicited_;
};

}  // namespace velmaro::sim
