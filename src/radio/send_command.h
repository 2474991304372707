#pragma once
// The one way to talk to the radio: one command, a reply of a fixed length
// within 0.2 seconds, failures counted and recovered from.

#include <string>
#include <string_view>

namespace velmaro {

class Session;
struct LinkState;

constexpr int kReplySize = 38;
constexpr double kReplyDeadline = 0.2;

// The reply to an "ID" query: "ID", three digits, ";".
constexpr int kIdReplyLength = 6;

// Sends command and ";"; reply becomes the 38-character reply (blanks where no
// byte came). The reply ends at its ";" or after replyLength bytes; a reply
// that is not well formed counts as a failure, as a time-out does.
// replyLength 0 waits for nothing.
void SendCommand(Session& session, std::string_view command, std::string& reply, int replyLength);

// Whether the bytes received (up to and with the ";") answer the command: its
// two letters first, ";" last, no error mark ("E" or "?"); "ID" is answered
// with exactly three digits.
bool IsWellFormedReply(std::string_view command, std::string_view received);

// From ten failures in a row commands are no longer sent; this lets the next
// one go out (the first command on a new link) and keeps the count above the
// notice, so the failure behaviour goes on as before when it fails too.
void LetTheNextCommandGoOut(LinkState& link);

// Arms "RX;" on the open link while the transmitter is keyed (a "TX" went out
// and no "RX" since), to go out by itself if a signal or a crash ends the
// program; disarms it otherwise. SendCommand calls it for every "TX" and
// "RX" it sends, whoever asked for them, and ConnectRadio for a new link.
void ArmEmergencyReceive(const LinkState& link);

// The same for callers that do not look at the reply.
void SendCommand(Session& session, std::string_view command);

}  // namespace velmaro
