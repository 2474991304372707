// Placeholder until this subsystem is built; replaced by its implementation.
#include "radio/send_command.h"

namespace velmaro {

void SendCommand(Session&, std::string_view, std::string& reply, int) { reply.assign(kReplySize, ' '); }

void SendCommand(Session& session, std::string_view command) {
  std::string reply;
  SendCommand(session, command, reply, 0);
}

}  // namespace velmaro
