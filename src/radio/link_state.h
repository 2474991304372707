#pragma once
// The state that the command transaction keeps for the whole run.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_link.h"

namespace velmaro {

struct LinkState {
  std::int16_t failureCount = 0;
  bool waitNoticeShown = false;
  bool portSwitched = false;
  // The open radio channel; empty while the port is closed.
  std::unique_ptr<SerialLink> channel;
};

}  // namespace velmaro
