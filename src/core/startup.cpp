// Placeholder until this subsystem is built; replaced by its implementation.
#include "core/startup.h"
#include "platform/process.h"

namespace velmaro {

void RunProgram(Session&) { EndProgram(0); }

}  // namespace velmaro
