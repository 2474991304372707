#pragma once
// A line server on a listening socket (TCP, or a unix socket only its owner
// can reach): non-blocking, a bounded number of places, bounded buffers. The
// waiter watches its descriptors (WaitSource), so a client's line wakes the
// program wherever it waits.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/links/line_server.h"
#include "platform/time/clock.h"
#include "platform/time/waiter.h"

namespace velmaro {

// One entry of an allow-list: an address and how many of its leading bits a
// peer must share (IPv4 as IPv4-mapped IPv6).
struct AddressRange {
  std::array<std::uint8_t, 16> address{};
  int bits = 128;
};

// "ADDR/BITS,ADDR,..." (IPv4 or IPv6; BITS left out: the one address); an
// error message naming the bad entry, or "".
std::string ParseAllowList(const std::string& text, std::vector<AddressRange>& ranges);

struct LineServerLimits {
  // Places for clients, and places one peer address may hold (peers on the
  // loopback address and on a unix socket are the station's own programs:
  // they share every place).
  int places = 64;
  int perPeer = 16;
  // Peers other than loopback let in; required when the address listened on
  // is not a loopback address.
  std::vector<AddressRange> allow;
};

class TcpLineServer : public LineServer, public WaitSource {
 public:
  static constexpr int kMaxClients = 64;
  static constexpr int kMaxPlaces = 512;
  // A line longer than this (its line end left out) ends the connection.
  static constexpr std::size_t kMaxLine = 4096;
  // Text a client leaves unread beyond this ends the connection.
  static constexpr std::size_t kMaxQueued = 1 << 20;
  // A line begun this long ago and not ended ends the connection.
  static constexpr double kPartialLineSeconds = 10.0;

  ~TcpLineServer() override;
  // Listens on ADDRESS:PORT (an IPv4 or IPv6 address, or a host name);
  // nullptr and a message naming the address when that fails, or when the
  // address is not a loopback one and limits.allow is empty.
  static std::unique_ptr<TcpLineServer> Open(const std::string& address, int port, std::string& error,
                                             LineServerLimits limits = {});
  // Listens on a unix socket at PATH, mode 0600 from its making on (a stale
  // socket nobody listens on is replaced; anything else there is refused);
  // the socket goes when the server does.
  static std::unique_ptr<TcpLineServer> OpenUnix(const std::string& path, std::string& error,
                                                 LineServerLimits limits = {});
  // The clock of the ages above (the system's monotonic clock until set).
  void UseClock(const Clock& clock);
  // Where a refused peer is noted (the wire trace).
  void UseNote(std::function<void(const std::string&)> note);

  bool NextLine(int& client, std::string& line) override;
  void LineDone(int client) override;
  bool HasLine() const override;
  void Send(int client, std::string_view text) override;
  void Close(int client) override;
  std::vector<int> TakeGone() override;
  int Clients() const override;
  std::string PeerName(int client) const override;
  void Keep(int client, bool kept) override;

  void Watches(std::vector<Watch>& watches) const override;
  void Service(const std::vector<Ready>* ready) override;

 private:
  struct Impl;
  explicit TcpLineServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmaro
