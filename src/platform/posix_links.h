#pragma once
// Links of a real run: serial devices and ptys (termios), raw TCP serial
// bridges and the built-in simulated radio.

#include <string>

#include "platform/serial_link.h"

namespace velmaro {

// How serial devices are opened.
struct LinkOptions {
  // RTS/CTS flow control and the clear-to-send wait before a send; off for a
  // three-wire cable (transmit, receive, ground).
  bool rtsCts = true;
  // Where RealPlatform writes the wire trace; empty: no trace.
  std::string tracePath;
};

// Opens by device text:
// - a device path: a serial device (a USB adapter such as /dev/ttyUSB0) at
//   4800 bit/s, 8 data bits, no parity, 2 stop bits, raw, RTS/CTS; where it
//   has modem lines, a send fails when clear-to-send is not asserted within
//   3 ms. A pty takes what it can of these settings.
//   With LinkOptions::rtsCts off, no flow control and no clear-to-send wait.
//   A serial device is held exclusively (TIOCEXCL where it allows it, and a
//   lock on the descriptor), so a second program cannot take it meanwhile.
// - "tcp:HOST:PORT" (also "tcp:[IPv6]:PORT", or "HOST:PORT" alone): a raw
//   TCP serial bridge.
// - "sim" or "sim:MODEL": a velmaro-sim child for the model, behind its pty.
// - "rigctld:MODEL:SPEED:DEVICE" (RigctldDeviceText): a child rigctld for
//   the radio on DEVICE; DEVICE "sim" is velmaro-sim as the radio of
//   Hamlib's model (SimulatorModelForHamlib), "sim:N" velmaro-sim's model N
//   (SimulatorPlays), at velmaro-sim's speed of it when SPEED is 0.
class PosixLinkOpener : public LinkOpener {
 public:
  explicit PosixLinkOpener(const LinkOptions& options = {}) : options_(options) {}
  std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) override;

 private:
  LinkOptions options_;
};

// Whether a device text is "HOST:PORT" (or "[IPv6]:PORT"), a TCP bridge
// written as Hamlib's programs take it: not a path, the port all digits.
bool IsHostAndPort(const std::string& device);

// velmaro-sim's model of a Kenwood the program's own link drives, for its
// Hamlib model number; 0 for any other.
int SimulatedModelForHamlib(int hamlibModel);
// velmaro-sim's model for a Hamlib model number, the radios of today that
// velmaro-sim plays (IC-7300, TS-590SG: Hamlib's own numbers) among them; 0
// when it plays none.
int SimulatorModelForHamlib(int hamlibModel);
// Whether velmaro-sim plays the model behind the Hamlib link ("sim:N"): a
// Kenwood ID from 1 to 99, or a radio of today by its Hamlib number.
bool SimulatorPlays(int simulatedModel);
// The line speed velmaro-sim's model starts with, the speed its rigctld is
// given when the command line names none (bit/s).
int SimulatorSpeed(int simulatedModel);

// Whether a path names a character device (a serial device, a pty) that is
// there, its symbolic links followed.
bool IsCharacterDevice(const std::string& path);

// The parts of the link opener that tests reach directly.
std::unique_ptr<SerialLink> OpenTerminalDevice(const std::string& path, std::string& error,
                                               const LinkOptions& options = {});
std::unique_ptr<SerialLink> OpenTcpBridge(const std::string& host, const std::string& port,
                                          std::string& error);

}  // namespace velmaro
