#pragma once
// A byte link to the radio: serial device, pty, TCP bridge or simulator.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/keyboard.h"

namespace velmaro {

class SerialLink {
 public:
  static constexpr int kNoByte = -1;
  static constexpr int kLinkError = -2;

  virtual ~SerialLink() = default;
  // Sends all bytes; false on a link error (device gone, clear-to-send not
  // asserted in time, connection closed).
  virtual bool Send(std::string_view bytes) = 0;
  // One received byte (0-255), kNoByte when none waits, kLinkError when the
  // device reported an error or end of file.
  virtual int ReadByte() = 0;
  // Drops every byte waiting in the receive buffer; false on a link error.
  virtual bool DiscardInput() = 0;
  virtual int Descriptor() const { return -1; }
  // When the next byte arrives, for links that know it (the in-process radio).
  virtual double NextArrival() const { return kNever; }
  // The reply to the command just sent holds at most this many bytes. A link
  // on a paced line uses it to take the reply in one or two reads rather than
  // one wake-up for each byte.
  virtual void ExpectReply(int bytes) { static_cast<void>(bytes); }
  // While a reply is still on the line: the monotonic time before which a
  // wait need not watch the descriptor; 0 otherwise. ReadByte finds nothing
  // until then, so a link that passes ExpectReply on to another passes this
  // on too.
  virtual double QuietUntil() const { return 0; }
  // Whether the last send failed because the interface held clear-to-send
  // low (a cable without handshake lines, an interface switched off).
  virtual bool ClearToSendLow() const { return false; }
  // An event of the command transaction for links that record the wire (a
  // reply that did not come in time).
  virtual void Note(std::string_view /*event*/) {}
  // What the far end wrote beside the link since the last call (the
  // messages of a child server), in whole lines; the trace records them.
  virtual std::string TakeNotes() { return {}; }
  // The last message of a child server that has ended (escaped, one line);
  // "" for none.
  virtual std::string LastWords() { return {}; }
};

// What a child rigctld is started with.
struct RigctldStart {
  int model = 0;       // Hamlib's model number
  int speed = 0;       // the serial speed; 0: the model's own
  std::string device;  // the radio's device; empty: none (Hamlib's dummy)
  // Waits this many seconds between two looks for a starting rigctld, in
  // the program's wait loop (so that its clock runs and its clients are
  // served); empty: a plain pause.
  std::function<void(double seconds)> wait;
};

// Opens links by device text: a device path, "tcp:HOST:PORT", "HOST:PORT" or
// "sim[:MODEL]"; and a child rigctld from what it is started with.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // nullptr and a message in error when the device cannot be opened.
  virtual std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) = 0;
  // A child rigctld for the radio on start.device, connected; nullptr and a
  // message in error when it cannot be started or does not answer (an
  // opener of device texts alone starts none).
  virtual std::unique_ptr<SerialLink> OpenRigctld(const RigctldStart& /*start*/, std::string& error) {
    error = "no rigctld can be started here";
    return nullptr;
  }
};

}  // namespace velmaro
