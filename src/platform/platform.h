#pragma once
// The bundle of platform services that the program reaches the OS through.

#include <functional>
#include <string_view>

#include "platform/files/files.h"
#include "platform/links/line_server.h"
#include "platform/links/serial_link.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/tone.h"
#include "platform/ticker.h"
#include "platform/time/clock.h"
#include "platform/time/waiter.h"

namespace velmaro {

struct Platform {
  Terminal& terminal;
  Keyboard& keyboard;
  Clock& clock;
  Waiter& waiter;
  Tone& tone;
  Files& files;
  LinkOpener& links;
  Ticker& ticker;
  // The network clients that share the radio; none unless asked for.
  LineServer* lines = nullptr;
  // Writes an event in words to the wire trace (--trace); empty without one.
  std::function<void(std::string_view)> note = nullptr;
};

}  // namespace velmaro
