#pragma once
// The clients of a line-based network service, as the program sees them:
// whole lines in, text out. The real one listens on TCP or a unix socket
// (tcp_line_server.h).

#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

class LineServer {
 public:
  virtual ~LineServer() = default;
  // Takes the next complete line a client sent, without its line end, the
  // clients taken in turn; false when no line waits. The line is in hand
  // until LineDone: a client that has stopped sending is ended only after
  // every line it sent is done and its answers have gone out.
  virtual bool NextLine(int& client, std::string& line) = 0;
  // The line NextLine gave last for this client is answered.
  virtual void LineDone(int /*client*/) {}
  // Whether a complete line waits to be taken.
  virtual bool HasLine() const = 0;
  // Queues text for a client; a client that does not take what is queued for
  // it is dropped.
  virtual void Send(int client, std::string_view text) = 0;
  // Ends a connection once what was queued for it has gone out.
  virtual void Close(int client) = 0;
  // The clients that went away (closed, dropped for a fault) since the last call.
  virtual std::vector<int> TakeGone() = 0;
  virtual int Clients() const = 0;
  // The client's peer as a text ("ADDR:PORT", "local" on a unix socket); "" when unknown.
  virtual std::string PeerName(int /*client*/) const { return ""; }
  // A kept client never yields its place to a newcomer (the transmitter's owner).
  virtual void Keep(int /*client*/, bool /*kept*/) {}
};

}  // namespace velmaro
