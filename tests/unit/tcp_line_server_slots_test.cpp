// The rig server's listening socket on loopback, its ages on a virtual clock: a line begun
// and never ended ends its connection after 10 s, and with every place taken
// a new client takes the place of the one silent longest, past 60 s.

#include "platform/links/tcp_line_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/poll_waiter.h"
#include "platform/time/real_clock.h"
#include "support/fakes.h"

namespace velmaro {
namespace {

class TcpLineServerTest : public ::testing::Test {
 protected:
  TcpLineServerTest() {
    std::string error;
    for (port = 47100 + static_cast<int>(getpid() % 800); !server; ++port) {
      server = TcpLineServer::Open("127.0.0.1", port, error);
    }
    --port;
    server->UseClock(clock);
    waiter.AddSource(server.get());
  }
  ~TcpLineServerTest() override {
    for (int fd : sockets) ::close(fd);
  }

  // A new client's socket (connected; the server takes it at its next wait).
  int Connect() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockets.push_back(fd);
    return fd;
  }
  // Lets the server take what waits: a few short real waits.
  void Settle() {
    for (int i = 0; i < 5; ++i) waiter.Wait(realClock.Now() + 0.02, nullptr, nullptr);
  }
  // Whether the server has ended the connection of the socket.
  static bool Ended(int fd) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  void Say(int fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  }

  test::FakeClock clock;
  RealClock realClock;
  PollWaiter waiter{realClock};
  std::unique_ptr<TcpLineServer> server;
  int port = 0;
  std::vector<int> sockets;
};

TEST_F(TcpLineServerTest, ALineNeverEndedEndsItsConnectionAfterTenSeconds) {
  const int slow = Connect();
  const int steady = Connect();
  Settle();
  ASSERT_EQ(server->Clients(), 2);
  Say(slow, "f");
  Settle();
  // A byte a second keeps the line open but does not end it.
  for (int second = 1; second <= 9; ++second) {
    clock.now += 1;
    Say(slow, "f");
    Say(steady, "f\n");
    Settle();
  }
  EXPECT_EQ(server->Clients(), 2);
  EXPECT_FALSE(Ended(slow));
  clock.now += 1.5;
  Settle();
  EXPECT_EQ(server->Clients(), 1);
  EXPECT_TRUE(Ended(slow));
  EXPECT_FALSE(Ended(steady));
  // Whole lines, however slow, are kept; the steady client's lines all came.
  int client = 0;
  std::string line;
  int lines = 0;
  while (server->NextLine(client, line)) ++lines;
  EXPECT_EQ(lines, 9);
}

TEST_F(TcpLineServerTest, AFullHouseGivesTheLongestSilentPlaceToANewClient) {
  std::vector<int> held;
  for (int i = 0; i < TcpLineServer::kMaxClients; ++i) held.push_back(Connect());
  Settle();
  ASSERT_EQ(server->Clients(), TcpLineServer::kMaxClients);
  // All talk at 30 s but the fourth, silent since it came.
  clock.now += 30;
  for (int i = 0; i < TcpLineServer::kMaxClients; ++i) {
    if (i != 3) Say(held[static_cast<std::size_t>(i)], "f\n");
  }
  Settle();
  // None silent past 60 s yet: the newcomer is turned away.
  clock.now += 20;
  const int early = Connect();
  Settle();
  EXPECT_TRUE(Ended(early));
  EXPECT_EQ(server->Clients(), TcpLineServer::kMaxClients);
  // The fourth has been silent 61 s: it gives its place; the others stay.
  clock.now += 11;
  const int late = Connect();
  Settle();
  EXPECT_TRUE(Ended(held[3]));
  EXPECT_FALSE(Ended(late));
  for (int i = 0; i < TcpLineServer::kMaxClients; ++i) {
    if (i != 3) {
      EXPECT_FALSE(Ended(held[static_cast<std::size_t>(i)])) << i;
    }
  }
  EXPECT_EQ(server->Clients(), TcpLineServer::kMaxClients);
  EXPECT_EQ(server->TakeGone().size(), 1u);
}

// Only what the wait found ready is touched: a client's bytes are read, and a
// connection taken, when poll reported its descriptor ready, not at every wait.
TEST_F(TcpLineServerTest, OnlyReadyDescriptorsAreReadOrAccepted) {
  const int fd = Connect();
  std::vector<WaitSource::Watch> watches;
  server->Watches(watches);
  ASSERT_EQ(watches.size(), 1u);  // the listener
  std::vector<WaitSource::Ready> none(1, {false, false});
  usleep(50000);
  server->Service(&none);
  EXPECT_EQ(server->Clients(), 0);
  std::vector<WaitSource::Ready> ready(1, {true, false});
  server->Service(&ready);
  EXPECT_EQ(server->Clients(), 1);

  Say(fd, "f\n");
  usleep(50000);
  watches.clear();
  server->Watches(watches);
  ASSERT_EQ(watches.size(), 2u);  // the listener, the client
  none.assign(2, {false, false});
  server->Service(&none);
  EXPECT_FALSE(server->HasLine());
  ready = {{false, false}, {true, false}};
  server->Service(&ready);
  EXPECT_TRUE(server->HasLine());
}

}  // namespace
}  // namespace velmaro
