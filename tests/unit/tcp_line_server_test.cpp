// The rig server's listening socket on loopback: the longest request line it
// takes, with either line end, and the connection a longer one ends.

#include "platform/links/tcp_line_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmaro {
namespace {

// A port nobody listens on at the moment.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Outcome {
  std::vector<std::string> lines;
  bool gone = false;
};

// Serves the server until a line has come or the client has gone, or two
// seconds have passed.
Outcome Serve(TcpLineServer& server) {
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<WaitSource::Watch> watches;
    server.Watches(watches);
    std::vector<pollfd> fds;
    for (const WaitSource::Watch& watch : watches) {
      fds.push_back({watch.descriptor, static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0)), 0});
    }
    ::poll(fds.data(), fds.size(), 50);
    std::vector<WaitSource::Ready> ready;
    for (const pollfd& fd : fds) {
      ready.push_back({(fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0, (fd.revents & POLLOUT) != 0});
    }
    server.Service(&ready);
    int client = 0;
    std::string line;
    while (server.NextLine(client, line)) {
      outcome.lines.push_back(line);
      server.LineDone(client);
    }
    outcome.gone = !server.TakeGone().empty();
    if (!outcome.lines.empty() || outcome.gone) return outcome;
  }
  return outcome;
}

// A request line of 4096 characters is taken, with "\n" or "\r\n" after it;
// one character more ends the connection, a carriage return too when no line
// feed follows it.
TEST(TcpLineServer, TakesLinesUpTo4096CharactersAndEndsALongerOne) {
  struct Case {
    std::size_t length;
    const char* end;
    bool taken;
  };
  const Case cases[] = {
      {4095, "\n", true},  {4096, "\n", true},    {4096, "\r\n", true},
      {4097, "\n", false}, {4097, "\r\n", false}, {4096, "\rx\n", false},
  };
  std::unique_ptr<TcpLineServer> server;
  int port = 0;
  for (int tries = 0; tries < 5 && server == nullptr; ++tries) {
    port = FreePort();
    std::string error;
    server = TcpLineServer::Open("127.0.0.1", port, error);
  }
  ASSERT_NE(server, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " and " + std::to_string(std::string(c.end).size()) + " bytes of line end");
    const int fd = Connect(port);
    ASSERT_GE(fd, 0);
    const std::string request = std::string(c.length, 'f') + c.end;
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    const Outcome outcome = Serve(*server);
    if (c.taken) {
      ASSERT_EQ(outcome.lines.size(), 1u);
      EXPECT_EQ(outcome.lines[0], std::string(c.length, 'f'));
      EXPECT_FALSE(outcome.gone);
    } else {
      EXPECT_TRUE(outcome.lines.empty());
      EXPECT_TRUE(outcome.gone);
    }
    ::close(fd);
    // The closed client leaves before the next case.
    if (c.taken) {
      EXPECT_TRUE(Serve(*server).gone);
    }
  }
}

}  // namespace
}  // namespace velmaro
