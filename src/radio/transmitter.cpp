#include "radio/transmitter.h"

namespace velmaro {

std::optional<bool> SwitchTransmitter(Radio& radio, bool on) {
  std::optional<bool> reported;
  for (int tries = 0; tries < kTransmitTries && reported != on; ++tries) {
    radio.SetTransmit(on);
    reported = radio.ReadTransmit();
    // A link that gave up (the radio gone, the dialog declined to end) has
    // nothing to send it through.
    if (!radio.Connected()) break;
  }
  return reported;
}

}  // namespace velmaro
