#include "platform/links/tcp_line_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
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

struct Client {
  int fd = -1;
  std::string input;                // bytes after the last complete line
  double lastHeard = 0;             // when the client last sent a byte (or connected)
  double inputSince = 0;            // when the first byte of input came
  std::deque<std::string> lines;    // complete lines not yet taken
  std::string output;               // text not yet written
  bool closing = false;             // close once output is written
};

}  // namespace

struct TcpLineServer::Impl {
  RealClock systemClock;
  const Clock* clock = &systemClock;
  int listener = -1;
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
  }

  void Drop(int id) {
    auto found = clients.find(id);
    if (found == clients.end()) return;
    CloseDescriptor(found->second.fd);
    clients.erase(found);
    gone.push_back(id);
    acceptBlocked = false;
  }

  // The client silent longest, if every place is taken and it has been
  // silent past kSilentSeconds; 0 when none.
  int LongestSilent(double now) const {
    int found = 0;
    double since = now - kSilentSeconds;
    for (const auto& [id, client] : clients) {
      if (client.lastHeard < since) {
        since = client.lastHeard;
        found = id;
      }
    }
    return found;
  }

  // Takes the waiting connections (poll said the listener is ready, so the
  // accept that ends the run is the only one that fails).
  void Accept() {
    for (;;) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) {
        // EAGAIN, or a connection that went before it was taken.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) acceptBlocked = true;
        return;
      }
      const double now = clock->Now();
      if (static_cast<int>(clients.size()) >= kMaxClients) {
        // A full house: a client long silent gives its place to the new
        // one, so that idle or stuck connections cannot keep every client out.
        if (const int silent = LongestSilent(now); silent != 0) Drop(silent);
      }
      if (static_cast<int>(clients.size()) >= kMaxClients || !MakeNonBlocking(fd)) {
        ::close(fd);
        continue;
      }
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Client client;
      client.fd = fd;
      client.lastHeard = now;
      clients.emplace(nextId++, std::move(client));
    }
  }

  // Reads what waits; false when the client is to be dropped. A read that
  // fills less than the buffer took all there was: no second read to hear
  // EAGAIN (poll reports what comes later).
  bool Read(Client& client) {
    char buffer[4096];
    while (client.lines.size() < kMaxWaitingLines) {
      const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (got == 0) return false;
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      const double now = clock->Now();
      client.lastHeard = now;
      for (ssize_t i = 0; i < got; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
          if (!client.input.empty() && client.input.back() == '\r') client.input.pop_back();
          client.lines.push_back(std::move(client.input));
          client.input.clear();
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

std::unique_ptr<TcpLineServer> TcpLineServer::Open(const std::string& address, int port, std::string& error) {
  const std::string named = (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
                            std::to_string(port);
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
  int lastErrno = 0;
  for (addrinfo* entry = found; entry != nullptr && impl->listener < 0; entry = entry->ai_next) {
    int fd = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
    if (fd < 0) {
      lastErrno = errno;
      continue;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(fd, kMaxClients) != 0 ||
        !MakeNonBlocking(fd)) {
      lastErrno = errno;
      ::close(fd);
      continue;
    }
    impl->listener = fd;
  }
  freeaddrinfo(found);
  if (impl->listener < 0) {
    error = "cannot listen on " + named + ": " + std::strerror(lastErrno);
    return nullptr;
  }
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
    impl_->turn = client;
    return true;
  }
  return false;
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

void TcpLineServer::UseClock(const Clock& clock) { impl_->clock = &clock; }

void TcpLineServer::Watches(std::vector<Watch>& watches) const {
  impl_->watched.clear();
  if (!impl_->acceptBlocked) {
    watches.push_back({impl_->listener, true, false});
    impl_->watched.push_back(0);
  }
  for (const auto& [id, client] : impl_->clients) {
    const bool read = !client.closing && client.lines.size() < kMaxWaitingLines;
    watches.push_back({client.fd, read, !client.output.empty()});
    impl_->watched.push_back(id);
  }
}

void TcpLineServer::Service(const std::vector<Ready>* ready) {
  // The clients first: one that has gone frees its place for a new one.
  std::vector<int> drop;
  bool listenerReady = ready == nullptr;
  auto serve = [&](int id, Client& client, bool read, bool write) {
    if ((read && !client.closing && !impl_->Read(client)) || (write && !impl_->Write(client))) drop.push_back(id);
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
  if (!impl_->acceptBlocked && listenerReady) impl_->Accept();
}

}  // namespace velmaro
