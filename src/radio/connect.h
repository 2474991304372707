#pragma once

#include <memory>
#include <string>

#include "platform/links/serial_link.h"

namespace velmaro {

class Session;

// Opens the serial port that rig.port names and identifies the radio; a port
// that cannot be opened ends the program (FatalError, naming port and device).
void ConnectRadio(Session& session);
// The same on a link to rig.port's device that is open already.
void ConnectRadio(Session& session, std::unique_ptr<SerialLink> channel);

// Opens the device behind a port; nullptr and why in error, naming the port
// and the device, when it cannot be opened.
std::unique_ptr<SerialLink> OpenPortDevice(Session& session, const std::string& port, std::string& error);

// The model name for a model index and the two digits of its "ID" reply.
std::string ModelName(int modelIndex, const std::string& idDigits);

// The device behind a port text ("1", "2", any other number); empty and a
// message in error when the text is not a number.
std::string DeviceForPort(const Session& session, const std::string& port, std::string& error);

}  // namespace velmaro
