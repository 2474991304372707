#pragma once
// Links of a real run on descriptors: serial devices and ptys (termios) and
// raw TCP serial bridges (link_opener.h chooses among all the links).

#include <string>

#include "platform/links/serial_link.h"

namespace velmaro {

// How serial devices are opened.
struct LinkOptions {
  // RTS/CTS flow control and the clear-to-send wait before a send; off for a
  // three-wire cable (transmit, receive, ground).
  bool rtsCts = true;
  // Where RealPlatform writes the wire trace; empty: no trace.
  std::string tracePath;
};

// Splits "HOST:PORT" (or "[IPv6]:PORT"); false when either part is missing.
bool SplitHostAndPort(const std::string& address, std::string& host, std::string& port);

// Whether a device text is "HOST:PORT" (or "[IPv6]:PORT"), a TCP bridge
// written as Hamlib's programs take it: not a path, the port all digits.
bool IsHostAndPort(const std::string& device);

// Whether a path names a character device (a serial device, a pty) that is
// there, its symbolic links followed.
bool IsCharacterDevice(const std::string& path);

// The parts of the link opener that tests reach directly.
std::unique_ptr<SerialLink> OpenTerminalDevice(const std::string& path, std::string& error,
                                               const LinkOptions& options = {});
std::unique_ptr<SerialLink> OpenTcpBridge(const std::string& host, const std::string& port, std::string& error);

}  // namespace velmaro
