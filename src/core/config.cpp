// Placeholder until this subsystem is built; replaced by its implementation.
#include "core/config.h"

namespace velmaro {

bool LoadConfiguration(Session&) { return false; }
void SaveConfiguration(Session&) {}

}  // namespace velmaro
