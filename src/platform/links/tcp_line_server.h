#pragma once
// A line server on a TCP listening socket: non-blocking, at most 16 clients,
// bounded buffers. The waiter watches its descriptors (WaitSource), so a
// client's line wakes the program wherever it waits.

#include <memory>
#include <string>

#include "platform/links/line_server.h"
#include "platform/time/clock.h"
#include "platform/time/waiter.h"

namespace velmaro {

class TcpLineServer : public LineServer, public WaitSource {
 public:
  static constexpr int kMaxClients = 16;
  // A line longer than this (its line end left out) ends the connection.
  static constexpr std::size_t kMaxLine = 4096;
  // Text a client leaves unread beyond this ends the connection.
  static constexpr std::size_t kMaxQueued = 1 << 20;
  // A line begun this long ago and not ended ends the connection.
  static constexpr double kPartialLineSeconds = 10.0;
  // With every place taken, a new client takes the place of the one silent
  // longest, when that one has sent nothing for longer than this.
  static constexpr double kSilentSeconds = 60.0;

  ~TcpLineServer() override;
  // Listens on ADDRESS:PORT (an IPv4 or IPv6 address, or a host name);
  // nullptr and a message naming the address when that fails.
  static std::unique_ptr<TcpLineServer> Open(const std::string& address, int port, std::string& error);
  // The clock of the ages above (the system's monotonic clock until set).
  void UseClock(const Clock& clock);

  bool NextLine(int& client, std::string& line) override;
  bool HasLine() const override;
  void Send(int client, std::string_view text) override;
  void Close(int client) override;
  std::vector<int> TakeGone() override;
  int Clients() const override;

  void Watches(std::vector<Watch>& watches) const override;
  void Service(const std::vector<Ready>* ready) override;

 private:
  struct Impl;
  explicit TcpLineServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmaro
