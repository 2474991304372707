#include "platform/links/tcp_line_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <map>

#include "platform/time/real_clock.h"

namespace velmaro {

namespace {

// Lines that wait to be taken, per client; a client that sends more stops
// being read until the program has caught up.
constexpr std::size_t kMaxWaitingLines = 64;

void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

using Address16 = std::array<std::uint8_t, 16>;

// An IPv4 address as IPv4-mapped IPv6, so that one comparison serves both.
Address16 Mapped(const in_addr& v4) {
  Address16 out{};
  out[10] = 0xff;
  out[11] = 0xff;
  std::memcpy(out.data() + 12, &v4, 4);
  return out;
}

bool IsMappedV4(const Address16& address) {
  for (int i = 0; i < 10; ++i) {
    if (address[static_cast<std::size_t>(i)] != 0) return false;
  }
  return address[10] == 0xff && address[11] == 0xff;
}

bool IsLoopback(const Address16& address) {
  if (IsMappedV4(address)) return address[12] == 127;
  Address16 one{};
  one[15] = 1;
  return address == one;
}

// A peer on the loopback address a program of this machine connects from
// by default: one of the station's own programs, under no per-peer limit
// and never refused. Other loopback addresses (127.0.0.2) count as peers
// of their own.
bool IsLocalPeer(const Address16& address) {
  if (IsMappedV4(address)) return address[12] == 127 && address[13] == 0 && address[14] == 0 && address[15] == 1;
  return IsLoopback(address);
}

bool Matches(const AddressRange& range, const Address16& address) {
  int bits = range.bits;
  for (std::size_t i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    const int take = bits >= 8 ? 8 : bits;
    const auto mask = static_cast<std::uint8_t>(0xff << (8 - take));
    if ((range.address[i] & mask) != (address[i] & mask)) return false;
  }
  return true;
}

// The peer's address (mapped), and its text for the trace and the title.
bool PeerOf(const sockaddr_storage& peer, Address16& address, std::string& text) {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    address = Mapped(v4.sin_addr);
    inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
    text = std::string(buffer) + ":" + std::to_string(ntohs(v4.sin_port));
    return true;
  }
  if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    std::memcpy(address.data(), &v6.sin6_addr, 16);
    if (IsMappedV4(address)) {
      in_addr v4{};
      std::memcpy(&v4, address.data() + 12, 4);
      inet_ntop(AF_INET, &v4, buffer, sizeof buffer);
      text = std::string(buffer) + ":" + std::to_string(ntohs(v6.sin6_port));
    } else {
      inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
      text = "[" + std::string(buffer) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    return true;
  }
  return false;
}

struct Client {
  int fd = -1;
  std::string input;              // bytes after the last complete line
  double lastHeard = 0;           // when the client last sent a byte (or connected)
  double lastLine = 0;            // when it last ended a line (or connected)
  double inputSince = 0;          // when the first byte of input came
  std::deque<std::string> lines;  // complete lines not yet taken
  std::string output;             // text not yet written
  bool closing = false;           // close once output is written
  bool readEnded = false;         // the client has sent all it will send
  int inHand = 0;                 // lines taken and not yet done
  bool kept = false;              // never yields its place
  bool remote = false;            // a peer other than loopback, under the per-peer limit
  Address16 address{};
  std::string peer;
};

}  // namespace

std::string ParseAllowList(const std::string& text, std::vector<AddressRange>& ranges) {
  std::vector<AddressRange> parsed;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    const std::string entry = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const std::size_t slash = entry.find('/');
    std::string address = entry.substr(0, slash);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
    AddressRange range;
    int most = 128;
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
      range.address = Mapped(v4);
      most = 32;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
      std::memcpy(range.address.data(), &v6, 16);
    } else {
      return "an address (ADDR or ADDR/BITS), not '" + entry + "'";
    }
    int bits = most;
    if (slash != std::string::npos) {
      const std::string digits = entry.substr(slash + 1);
      bits = 0;
      for (char c : digits) {
        if (c < '0' || c > '9' || bits > most)
          return "a prefix length from 0 to " + std::to_string(most) + ", not '" + entry + "'";
        bits = bits * 10 + (c - '0');
      }
      if (digits.empty() || bits > most) {
        return "a prefix length from 0 to " + std::to_string(most) + ", not '" + entry + "'";
      }
    }
    // An IPv4 prefix counts from the mapped address's first IPv4 bit.
    range.bits = most == 32 ? 96 + bits : bits;
    parsed.push_back(range);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  ranges = std::move(parsed);
  return "";
}

struct TcpLineServer::Impl {
  RealClock systemClock;
  const Clock* clock = &systemClock;
  std::function<void(const std::string&)> note;
  LineServerLimits limits;
  int listener = -1;
  // The unix socket's path and its inode, removed at the end if still ours.
  std::string unixPath;
  ino_t unixInode = 0;
  int nextId = 1;
  int turn = 0;  // the client after which NextLine looks first
  // No descriptor was left for a new connection: the listener is not watched
  // until a client has gone (else it stays readable and every wait returns).
  bool acceptBlocked = false;
  std::map<int, Client> clients;
  std::vector<int> gone;
  // What the last Watches gave, in its order: the listener (id 0), then
  // client ids.
  mutable std::vector<int> watched;

  ~Impl() {
    for (auto& [id, client] : clients) CloseDescriptor(client.fd);
    CloseDescriptor(listener);
    struct stat status {};
    if (!unixPath.empty() && ::lstat(unixPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
        status.st_ino == unixInode) {
      ::unlink(unixPath.c_str());
    }
  }

  void Note(const std::string& text) const {
    if (note) note(text);
  }

  void Drop(int id) {
    auto found = clients.find(id);
    if (found == clients.end()) return;
    CloseDescriptor(found->second.fd);
    clients.erase(found);
    gone.push_back(id);
    acceptBlocked = false;
  }

  // A client that has sent all it will send ends once every line it sent is
  // done and its answers have gone out.
  void FinishIfDone(int id) {
    auto found = clients.find(id);
    if (found == clients.end()) return;
    Client& client = found->second;
    if (!client.readEnded || !client.lines.empty() || client.inHand > 0) return;
    client.closing = true;
    if (!Write(client)) Drop(id);
  }

  // The place a newcomer takes when there is none free: the client idle
  // longest (no line waiting or in hand, nothing left to write; the oldest
  // last line), among all or among one peer's; 0 when every one is busy.
  int OldestIdle(const Address16* peer) const {
    int found = 0;
    double since = std::numeric_limits<double>::infinity();
    for (const auto& [id, client] : clients) {
      if (peer != nullptr && (!client.remote || client.address != *peer)) continue;
      if (client.kept || client.inHand > 0 || !client.lines.empty() || !client.output.empty()) continue;
      if (client.lastLine < since) {
        since = client.lastLine;
        found = id;
      }
    }
    return found;
  }

  // Takes the waiting connections (poll said the listener is ready, so the
  // accept that ends the run is the only one that fails).
  void Accept() {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      const int fd = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
      if (fd < 0) {
        // EAGAIN, or a connection that went before it was taken.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) acceptBlocked = true;
        return;
      }
      Client client;
      if (unixPath.empty()) {
        if (!PeerOf(peer, client.address, client.peer)) {
          ::close(fd);
          continue;
        }
        client.remote = !IsLocalPeer(client.address);
        if (client.remote && !limits.allow.empty()) {
          bool allowed = false;
          for (const AddressRange& range : limits.allow) allowed = allowed || Matches(range, client.address);
          if (!allowed) {
            Note("rig server: refused " + client.peer + " (not in --allow)");
            ::close(fd);
            continue;
          }
        }
      } else {
        client.peer = "local";
      }
      const double now = clock->Now();
      // One peer at its limit: its own idle place yields first.
      if (client.remote) {
        int held = 0;
        for (const auto& [id, other] : clients) held += other.remote && other.address == client.address ? 1 : 0;
        if (held >= limits.perPeer) {
          if (const int idle = OldestIdle(&client.address); idle != 0) {
            Drop(idle);
          } else {
            Note("rig server: refused " + client.peer + " (its " + std::to_string(limits.perPeer) + " places busy)");
            ::close(fd);
            continue;
          }
        }
      }
      // A full house: the client idle longest gives its place to the new
      // one, so that idle, slow or stuck connections cannot keep every
      // client out.
      if (static_cast<int>(clients.size()) >= limits.places) {
        if (const int idle = OldestIdle(nullptr); idle != 0) Drop(idle);
      }
      if (static_cast<int>(clients.size()) >= limits.places || !MakeNonBlocking(fd)) {
        ::close(fd);
        continue;
      }
      if (unixPath.empty()) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      client.fd = fd;
      client.lastHeard = now;
      client.lastLine = now;
      clients.emplace(nextId++, std::move(client));
    }
  }

  // Reads what waits; false when the client is to be dropped. A read that
  // fills less than the buffer took all there was: no second read to hear
  // EAGAIN (poll reports what comes later). The end of what the client
  // sends keeps the connection for the answers: a line left unended then
  // counts as ended.
  bool Read(Client& client) {
    char buffer[4096];
    while (client.lines.size() < kMaxWaitingLines) {
      const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (got == 0) {
        client.readEnded = true;
        if (!client.input.empty()) {
          if (client.input.back() == '\r') client.input.pop_back();
          client.lines.push_back(std::move(client.input));
          client.input.clear();
        }
        return true;
      }
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      const double now = clock->Now();
      client.lastHeard = now;
      for (ssize_t i = 0; i < got; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
          if (!client.input.empty() && client.input.back() == '\r') client.input.pop_back();
          client.lines.push_back(std::move(client.input));
          client.input.clear();
          client.lastLine = now;
        } else if (client.input.size() >= kMaxLine && !(c == '\r' && client.input.size() == kMaxLine)) {
          // The carriage return of a "\r\n" line end is not part of the line.
          return false;
        } else {
          if (client.input.empty()) client.inputSince = now;
          client.input += c;
        }
      }
      if (static_cast<std::size_t>(got) < sizeof buffer) break;
    }
    return true;
  }
  // Writes what is queued; false when the client is to be dropped.
  bool Write(Client& client) {
    while (!client.output.empty()) {
      const ssize_t sent = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
      if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      client.output.erase(0, static_cast<std::size_t>(sent));
    }
    return !client.closing;
  }
};

TcpLineServer::TcpLineServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TcpLineServer::~TcpLineServer() = default;

namespace {

// Whether the socket is bound to a loopback address.
bool BoundToLoopback(int fd) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return false;
  Address16 address{};
  std::string text;
  return PeerOf(bound, address, text) && IsLoopback(address);
}

}  // namespace

std::unique_ptr<TcpLineServer> TcpLineServer::Open(const std::string& address, int port, std::string& error,
                                                   LineServerLimits limits) {
  const std::string named =
      (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int failure = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); failure != 0) {
    error = "cannot listen on " + named + ": " + gai_strerror(failure);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->limits = std::move(limits);
  int lastErrno = 0;
  bool openToAll = false;
  for (addrinfo* entry = found; entry != nullptr && impl->listener < 0; entry = entry->ai_next) {
    int fd = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
    if (fd < 0) {
      lastErrno = errno;
      continue;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
      lastErrno = errno;
      ::close(fd);
      continue;
    }
    // Beyond the loopback address only the peers of the allow-list get in:
    // without one the address is not listened on.
    if (!BoundToLoopback(fd) && impl->limits.allow.empty()) {
      openToAll = true;
      ::close(fd);
      continue;
    }
    if (::listen(fd, SOMAXCONN) != 0 || !MakeNonBlocking(fd)) {
      lastErrno = errno;
      ::close(fd);
      continue;
    }
    impl->listener = fd;
  }
  freeaddrinfo(found);
  if (impl->listener < 0) {
    error = openToAll
                ? "cannot listen on " + named + ": not a loopback address; --allow=ADDR/BITS,... names the peers let in"
                : "cannot listen on " + named + ": " + std::strerror(lastErrno);
    return nullptr;
  }
  return std::unique_ptr<TcpLineServer>(new TcpLineServer(std::move(impl)));
}

std::unique_ptr<TcpLineServer> TcpLineServer::OpenUnix(const std::string& path, std::string& error,
                                                       LineServerLimits limits) {
  const std::string named = "unix:" + path;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "cannot listen on " + named + ": the path is empty or longer than " +
            std::to_string(sizeof address.sun_path - 1) + " bytes";
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const auto* socketAddress = reinterpret_cast<const sockaddr*>(&address);
  // A socket left by a run that ended is replaced; one that answers is in
  // use, and anything else of that name is not ours to remove.
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    if (!S_ISSOCK(status.st_mode)) {
      error = "cannot listen on " + named + ": it exists and is not a socket";
      return nullptr;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered = probe >= 0 && ::connect(probe, socketAddress, sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (answered) {
      error = "cannot listen on " + named + ": another program listens there";
      return nullptr;
    }
    ::unlink(path.c_str());
  }
  auto impl = std::make_unique<Impl>();
  impl->limits = std::move(limits);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) {
    error = "cannot listen on " + named + ": " + std::strerror(errno);
    return nullptr;
  }
  // The socket is made with mode 0600: no moment in which another user
  // could connect. The program runs one thread, so the mask is its alone.
  const mode_t mask = ::umask(0177);
  const bool bound = ::bind(fd, socketAddress, sizeof address) == 0;
  const int bindErrno = errno;
  ::umask(mask);
  if (!bound || ::listen(fd, SOMAXCONN) != 0 || !MakeNonBlocking(fd) || ::lstat(path.c_str(), &status) != 0) {
    error = "cannot listen on " + named + ": " + std::strerror(bound ? errno : bindErrno);
    ::close(fd);
    if (bound) ::unlink(path.c_str());
    return nullptr;
  }
  impl->listener = fd;
  impl->unixPath = path;
  impl->unixInode = status.st_ino;
  return std::unique_ptr<TcpLineServer>(new TcpLineServer(std::move(impl)));
}

bool TcpLineServer::NextLine(int& client, std::string& line) {
  auto& clients = impl_->clients;
  if (clients.empty()) return false;
  // Round robin: start after the client served last.
  auto start = clients.upper_bound(impl_->turn);
  for (std::size_t n = 0; n < clients.size(); ++n, ++start) {
    if (start == clients.end()) start = clients.begin();
    Client& candidate = start->second;
    if (candidate.lines.empty() || candidate.closing) continue;
    client = start->first;
    line = std::move(candidate.lines.front());
    candidate.lines.pop_front();
    ++candidate.inHand;
    impl_->turn = client;
    return true;
  }
  return false;
}

void TcpLineServer::LineDone(int client) {
  auto found = impl_->clients.find(client);
  if (found == impl_->clients.end()) return;
  if (found->second.inHand > 0) --found->second.inHand;
  impl_->FinishIfDone(client);
}

bool TcpLineServer::HasLine() const {
  for (const auto& [id, client] : impl_->clients) {
    if (!client.lines.empty() && !client.closing) return true;
  }
  return false;
}

void TcpLineServer::Send(int client, std::string_view text) {
  auto found = impl_->clients.find(client);
  if (found == impl_->clients.end()) return;
  Client& target = found->second;
  if (target.output.size() + text.size() > kMaxQueued) {
    impl_->Drop(client);
    return;
  }
  target.output += text;
  if (!impl_->Write(target) && !target.closing) impl_->Drop(client);
}

void TcpLineServer::Close(int client) {
  auto found = impl_->clients.find(client);
  if (found == impl_->clients.end()) return;
  found->second.closing = true;
  found->second.lines.clear();
  if (!impl_->Write(found->second)) impl_->Drop(client);
}

std::vector<int> TcpLineServer::TakeGone() {
  std::vector<int> gone;
  gone.swap(impl_->gone);
  return gone;
}

int TcpLineServer::Clients() const { return static_cast<int>(impl_->clients.size()); }

std::string TcpLineServer::PeerName(int client) const {
  auto found = impl_->clients.find(client);
  return found == impl_->clients.end() ? "" : found->second.peer;
}

void TcpLineServer::Keep(int client, bool kept) {
  auto found = impl_->clients.find(client);
  if (found != impl_->clients.end()) found->second.kept = kept;
}

void TcpLineServer::UseClock(const Clock& clock) { impl_->clock = &clock; }

void TcpLineServer::UseNote(std::function<void(const std::string&)> note) { impl_->note = std::move(note); }

void TcpLineServer::Watches(std::vector<Watch>& watches) const {
  impl_->watched.clear();
  if (!impl_->acceptBlocked) {
    watches.push_back({impl_->listener, true, false});
    impl_->watched.push_back(0);
  }
  for (const auto& [id, client] : impl_->clients) {
    const bool read = !client.closing && !client.readEnded && client.lines.size() < kMaxWaitingLines;
    // A client that has sent everything is watched only while answers wait
    // to go out: its end of the connection stays readable (or hung up).
    if (!read && client.output.empty()) continue;
    watches.push_back({client.fd, read, !client.output.empty()});
    impl_->watched.push_back(id);
  }
}

void TcpLineServer::Service(const std::vector<Ready>* ready) {
  // The clients first: one that has gone frees its place for a new one.
  std::vector<int> drop;
  std::vector<int> ended;
  bool listenerReady = ready == nullptr;
  auto serve = [&](int id, Client& client, bool read, bool write) {
    const bool wasEnded = client.readEnded;
    if ((read && !client.closing && !client.readEnded && !impl_->Read(client)) || (write && !impl_->Write(client))) {
      drop.push_back(id);
    } else if (client.readEnded && !wasEnded) {
      ended.push_back(id);
    }
  };
  if (ready == nullptr) {
    for (auto& [id, client] : impl_->clients) serve(id, client, true, true);
  } else {
    for (std::size_t i = 0; i < ready->size() && i < impl_->watched.size(); ++i) {
      const int id = impl_->watched[i];
      const Ready& found = (*ready)[i];
      if (id == 0) {
        listenerReady = found.read;
        continue;
      }
      auto client = impl_->clients.find(id);
      if (client != impl_->clients.end()) serve(id, client->second, found.read, found.write);
    }
  }
  // A line begun long ago and never ended holds a place for nothing.
  const double now = impl_->clock->Now();
  for (auto& [id, client] : impl_->clients) {
    if (!client.input.empty() && now - client.inputSince > kPartialLineSeconds) drop.push_back(id);
  }
  for (int id : drop) impl_->Drop(id);
  for (int id : ended) impl_->FinishIfDone(id);
  if (!impl_->acceptBlocked && listenerReady) impl_->Accept();
}

}  // namespace velmaro
