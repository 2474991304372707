#pragma once
// Links of a real run: serial devices and ptys (termios), raw TCP serial
// bridges and the built-in simulated radio.

#include "platform/serial_link.h"

namespace velmaro {

// Opens by device text:
// - a device path: a serial device (a USB adapter such as /dev/ttyUSB0) at
//   4800 bit/s, 8 data bits, no parity, 2 stop bits, raw, RTS/CTS; where it
//   has modem lines, a send fails when clear-to-send is not asserted within
//   3 ms. A pty takes what it can of these settings.
// - "tcp:HOST:PORT" (also "tcp:[IPv6]:PORT"): a raw TCP serial bridge.
// - "sim" or "sim:MODEL": a velmaro-sim child for the model, behind its pty.
class PosixLinkOpener : public LinkOpener {
 public:
  std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) override;
};

// The parts of the link opener that tests reach directly.
std::unique_ptr<SerialLink> OpenTerminalDevice(const std::string& path, std::string& error);
std::unique_ptr<SerialLink> OpenTcpBridge(const std::string& host, const std::string& port,
                                          std::string& error);

}  // namespace velmaro
