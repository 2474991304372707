// Placeholder until this subsystem is built; replaced by its implementation.
#include "core/main_loop.h"
#include "platform/process.h"

namespace velmaro {

void RunMainLoop(Session&) { EndProgram(0); }

}  // namespace velmaro
