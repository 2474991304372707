#pragma once
// The link opener of a real run: a device text or a rigctld child's start to
// a link (posix_links.h's devices and bridges, sim_device.h's simulated
// radio, rigctld_child.h's child), and what velmaro-sim plays of Hamlib's
// models.

#include <memory>
#include <string>

#include "platform/links/posix_links.h"
#include "platform/links/serial_link.h"

namespace velmaro {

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
// A child rigctld is opened from what it is started with (OpenRigctld):
// the radio's device "sim" is velmaro-sim as the radio of Hamlib's model
// (SimulatorModelForHamlib), "sim:N" velmaro-sim's model N (SimulatorPlays),
// at velmaro-sim's speed of it when the speed is 0.
class PosixLinkOpener : public LinkOpener {
 public:
  explicit PosixLinkOpener(const LinkOptions& options = {}) : options_(options) {}
  std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) override;
  std::unique_ptr<SerialLink> OpenRigctld(const RigctldStart& start, std::string& error) override;

 private:
  LinkOptions options_;
};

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

}  // namespace velmaro
