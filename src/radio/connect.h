#pragma once

#include <string>

namespace velmaro {

class Session;

// Opens the serial port that rig.port names and identifies the radio.
void ConnectRadio(Session& session);

// The model name for a model index and the two digits of its "ID" reply.
std::string ModelName(int modelIndex, const std::string& idDigits);

// The device behind a port text ("1", "2", any other number); empty and a
// message in error when the text is not a number.
std::string DeviceForPort(const Session& session, const std::string& port, std::string& error);

}  // namespace velmaro
