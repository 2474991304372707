#pragma once
// The bytes that take a keyed transmitter back to receive when the program
// ends by a signal or a crash.
//
// Whoever keys the transmitter arms them with the link's descriptor and the
// radio's receive command; whoever sends that command itself disarms them.
// When SIGINT, SIGTERM, SIGHUP or SIGQUIT end the program (also through
// Ctrl+C and a terminal that hangs up), or a crash signal arrives, the signal
// handling writes the bytes once before the program goes: without blocking,
// waiting at most kEmergencyWaitSeconds for room and for the bytes to leave.
// A confirmed exit does not send them. Process-wide, one armed at a time;
// everything here may be called from a signal handler except the arming.

#include <string_view>

namespace velmaro {

constexpr double kEmergencyWaitSeconds = 0.2;

// Arms: bytes (at most 32) go to fd if the program ends by a signal or crash.
void SetEmergencyReceive(int fd, std::string_view bytes);
// The same for a server on a socket that answers the bytes: after them the
// socket's sending side is shut and what the server answers is read, for up
// to answerSeconds, until it closes the connection, so that the program
// (and a server it started as its child) ends only once the bytes were
// carried out.
void SetEmergencyReceive(int fd, std::string_view bytes, double answerSeconds);
// Disarms.
void ClearEmergencyReceive();
// Disarms if fd is the armed descriptor: its link is closing it.
void ForgetEmergencyReceive(int fd);
// Whether bytes are armed, and for which descriptor (-1 when none).
int EmergencyReceiveDescriptor();
// Writes the armed bytes once and disarms; async-signal-safe. False when
// nothing was armed or the bytes could not all go within the wait.
bool SendEmergencyReceive();

// The wire trace (--trace) that records the bytes when they go, as a line of
// its own ("SECONDS > RX;", or "!" and what went wrong): its descriptor and
// the monotonic clock's seconds (CLOCK_MONOTONIC) its times count from; fd -1
// for none.
void SetEmergencyTrace(int fd, double startSeconds);

}  // namespace velmaro
