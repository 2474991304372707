#pragma once
// The state that the command transaction keeps for the whole run.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_link.h"

namespace velmaro {

// The recovery rebuilds the link with ConnectRadio, whose own transactions
// may fail and need the link rebuilt again. Such a request is left here for
// the recovery that is already running, which stops that ConnectRadio and
// connects again: the recovery runs as a loop, not nested.
struct LinkRebuild {
  bool active = false;         // a recovery is running ConnectRadio
  bool again = false;          // connect again once this ConnectRadio stops
  bool retryAnswered = false;  // the dialog was answered "Y" meanwhile
};

struct LinkState {
  std::int16_t failureCount = 0;
  bool waitNoticeShown = false;
  bool portSwitched = false;
  // The open radio channel; empty while the port is closed.
  std::unique_ptr<SerialLink> channel;
  LinkRebuild rebuild;
};

}  // namespace velmaro
