// Placeholder until this subsystem is built; replaced by its implementation.
#include "radio/connect.h"

namespace velmaro {

void ConnectRadio(Session&) {}

std::string ModelName(int, const std::string&) { return {}; }

std::string DeviceForPort(const Session&, const std::string&, std::string&) { return {}; }

}  // namespace velmaro
