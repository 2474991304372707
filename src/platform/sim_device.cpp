// Placeholder until this subsystem is built; replaced by its implementation.
#include "platform/sim_device.h"

namespace velmaro {

bool StartSimulator(int, std::string&, std::string& error) {
  error = "the simulated radio is not built yet";
  return false;
}

}  // namespace velmaro
