// Placeholder until this subsystem is built; replaced by its implementation.
#include "core/status_poll.h"

namespace velmaro {

void ReadStatus(Session&, std::string&) {}
void StatusPoll(Session&) {}
void MemoryPagePoll(Session&) {}

}  // namespace velmaro
