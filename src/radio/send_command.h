#pragma once
// The one way to talk to the radio: one command, a reply of a fixed length
// within 0.2 seconds, failures counted and recovered from.

#include <string>
#include <string_view>

namespace velmaro {

class Session;

constexpr int kReplySize = 38;
constexpr double kReplyDeadline = 0.2;

// Sends command and ";"; reply becomes the 38-character reply (blanks where no
// byte came). replyLength 0 waits for nothing.
void SendCommand(Session& session, std::string_view command, std::string& reply, int replyLength);

// The same for callers that do not look at the reply.
void SendCommand(Session& session, std::string_view command);

}  // namespace velmaro
