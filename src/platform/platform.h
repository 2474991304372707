#pragma once
// The bundle of platform services that the program reaches the OS through.

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/line_server.h"
#include "platform/serial_link.h"
#include "platform/terminal.h"
#include "platform/ticker.h"
#include "platform/tone.h"
#include "platform/waiter.h"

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
};

}  // namespace velmaro
