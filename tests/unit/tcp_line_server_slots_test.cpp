// The rig server's listening socket on loopback, its ages on a virtual clock: a line begun
// and never ended ends its connection after 10 s; with every place taken a
// new client takes the place of the one idle longest; a peer's own limit;
// the allow-list; a client that stops sending is answered before it ends;
// the unix socket.

#include "platform/links/tcp_line_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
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

  // The server again, with other limits, on a port of its own.
  void Reopen(LineServerLimits limits) {
    waiter.RemoveSource(server.get());
    server.reset();
    std::string error;
    for (++port; !server; ++port) server = TcpLineServer::Open("127.0.0.1", port, error, limits);
    --port;
    server->UseClock(clock);
    server->UseNote([this](const std::string& text) { notes.push_back(text); });
    waiter.AddSource(server.get());
  }
  // A new client's socket (connected; the server takes it at its next wait),
  // from a loopback address of its own when one is given (127.0.0.2).
  int Connect(const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from != nullptr) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      inet_pton(AF_INET, from, &source.sin_addr);
      EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0);
    }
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
  // What the socket has received within a short real wait.
  static std::string Heard(int fd) {
    std::string text;
    char buffer[4096];
    pollfd entry{fd, POLLIN, 0};
    while (poll(&entry, 1, 100) > 0) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
  // Takes every waiting line, answered at once; the lines.
  std::vector<std::string> AnswerAll() {
    std::vector<std::string> taken;
    int client = 0;
    std::string line;
    while (server->NextLine(client, line)) {
      server->Send(client, "ok " + line + "\n");
      server->LineDone(client);
      taken.push_back(line);
    }
    return taken;
  }

  std::unique_ptr<TcpLineServer> server;
  int port = 0;
  std::vector<int> sockets;
  std::vector<std::string> notes;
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

// With every place taken a newcomer takes the place of the client idle
// longest (its last line the oldest), at once: silent or slow connections
// cannot keep a client out. One with a line in hand, or kept (the
// transmitter's owner), does not yield; with none idle the newcomer is
// turned away.
TEST_F(TcpLineServerTest, AFullHouseGivesThePlaceIdleLongestToANewClient) {
  LineServerLimits limits;
  limits.places = 4;
  Reopen(limits);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(Connect());
  Settle();
  ASSERT_EQ(server->Clients(), 4);
  // Lines at 1 s, 2 s, 3 s from all but the second, which stays silent.
  for (int i : {0, 2, 3}) {
    clock.now += 1;
    Say(held[static_cast<std::size_t>(i)], "f\n");
    Settle();
    AnswerAll();
    EXPECT_EQ(Heard(held[static_cast<std::size_t>(i)]), "ok f\n");
  }
  const int first = Connect();
  Settle();
  EXPECT_TRUE(Ended(held[1]));
  EXPECT_FALSE(Ended(first));
  EXPECT_EQ(server->Clients(), 4);
  // Now the first client's line is oldest; but it holds a line in hand and
  // the third is kept: the fourth yields.
  Say(held[0], "T 1\n");
  Settle();
  int client = 0;
  std::string line;
  ASSERT_TRUE(server->NextLine(client, line));
  const int handed = client;
  std::vector<int> ids;
  for (int gone : server->TakeGone()) ids.push_back(gone);
  EXPECT_EQ(ids.size(), 1u);
  // The clients' ids follow their order of coming: the third is id 3 of
  // this server (ids 1 to 4 for the four, 5 the newcomer).
  server->Keep(3, true);
  clock.now += 1;
  const int second = Connect();
  Settle();
  EXPECT_FALSE(Ended(held[0]));
  EXPECT_FALSE(Ended(held[2]));
  EXPECT_TRUE(Ended(held[3]));
  EXPECT_FALSE(Ended(second));
  // The newcomers are busy too (a line each in hand): none yields now.
  Say(first, "f\n");
  Say(second, "f\n");
  Settle();
  while (server->NextLine(client, line)) {
  }
  const int third = Connect();
  Settle();
  EXPECT_TRUE(Ended(third));
  EXPECT_EQ(server->Clients(), 4);
  server->LineDone(handed);
}

// 100 connections that say nothing do not keep out one client that asks:
// it gets in and all 20 of its lines are taken and answered.
TEST_F(TcpLineServerTest, ASilentCrowdDoesNotKeepOutAClientThatAsks) {
  for (int i = 0; i < 100; ++i) Connect();
  Settle();
  EXPECT_EQ(server->Clients(), TcpLineServer::kMaxClients);
  const int asking = Connect();
  Settle();
  int answered = 0;
  for (int n = 0; n < 20; ++n) {
    clock.now += 0.1;
    Say(asking, "f\n");
    Settle();
    AnswerAll();
    if (Heard(asking) == "ok f\n") ++answered;
  }
  EXPECT_EQ(answered, 20);
}

// One remote address holds at most its own limit: beyond it, its own place
// idle longest yields; the local address and other peers are not touched.
TEST_F(TcpLineServerTest, APeerHoldsAtMostItsLimit) {
  LineServerLimits limits;
  limits.perPeer = 2;
  Reopen(limits);
  const int local = Connect();
  const int other = Connect("127.0.0.3");
  const int a = Connect("127.0.0.2");
  Settle();
  clock.now += 1;
  const int b = Connect("127.0.0.2");
  Settle();
  clock.now += 1;
  Say(a, "f\n");
  Settle();
  AnswerAll();
  EXPECT_EQ(Heard(a), "ok f\n");
  const int c = Connect("127.0.0.2");
  Settle();
  EXPECT_TRUE(Ended(b));
  EXPECT_FALSE(Ended(a));
  EXPECT_FALSE(Ended(c));
  EXPECT_FALSE(Ended(local));
  EXPECT_FALSE(Ended(other));
  EXPECT_EQ(server->Clients(), 4);
}

// With an allow-list only its peers (and the local address) get in; one
// refused is closed and noted.
TEST_F(TcpLineServerTest, TheAllowListLetsInOnlyItsPeers) {
  LineServerLimits limits;
  ASSERT_EQ(ParseAllowList("127.0.0.2/32,10.0.0.0/8", limits.allow), "");
  Reopen(limits);
  const int local = Connect();
  const int allowed = Connect("127.0.0.2");
  const int refused = Connect("127.0.0.3");
  Settle();
  EXPECT_FALSE(Ended(local));
  EXPECT_FALSE(Ended(allowed));
  EXPECT_TRUE(Ended(refused));
  EXPECT_EQ(server->Clients(), 2);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("refused 127.0.0.3:"), std::string::npos) << notes[0];
}

// A client that stops sending after its lines (a half-close) is answered all
// of them, the last one unended too, and only then is its connection ended.
TEST_F(TcpLineServerTest, AClientThatStopsSendingIsAnsweredBeforeItsEnd) {
  const int fd = Connect();
  Say(fd, "f\nF 7074000\nm");
  ::shutdown(fd, SHUT_WR);
  Settle();
  EXPECT_EQ(server->Clients(), 1);
  int client = 0;
  std::string line;
  std::vector<std::string> taken;
  while (server->NextLine(client, line)) {
    taken.push_back(line);
    Settle();
    // The line is in hand: the connection stays for its answer.
    EXPECT_EQ(server->Clients(), 1);
    server->Send(client, "ok " + line + "\n");
    server->LineDone(client);
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"f", "F 7074000", "m"}));
  Settle();
  EXPECT_EQ(Heard(fd), "ok f\nok F 7074000\nok m\n");
  EXPECT_TRUE(Ended(fd));
  EXPECT_EQ(server->Clients(), 0);
  EXPECT_EQ(server->TakeGone().size(), 1u);
}

// Beyond the loopback address nothing is listened on without an allow-list.
TEST(TcpLineServerOpen, AnAddressBeyondLoopbackNeedsAnAllowList) {
  std::string error;
  EXPECT_EQ(TcpLineServer::Open("0.0.0.0", 0, error), nullptr);
  EXPECT_NE(error.find("--allow"), std::string::npos) << error;
  LineServerLimits limits;
  ASSERT_EQ(ParseAllowList("192.168.1.0/24", limits.allow), "");
  error.clear();
  EXPECT_NE(TcpLineServer::Open("0.0.0.0", 0, error, limits), nullptr) << error;
}

TEST(TcpLineServerOpen, AllowListEntries) {
  struct Case {
    const char* text;
    bool good;
  };
  const Case cases[] = {
      {"192.168.1.0/24", true}, {"10.1.2.3", true},     {"::1/128", true},     {"[fe80::]/10,10.0.0.0/8", true},
      {"192.168.1.0/33", false}, {"::/129", false},     {"host.example", false}, {"10.0.0.0/", false},
      {"10.0.0.0/8,", false},    {"", false},           {"10.0.0.0/x", false},
  };
  for (const Case& c : cases) {
    std::vector<AddressRange> ranges;
    EXPECT_EQ(ParseAllowList(c.text, ranges).empty(), c.good) << c.text;
  }
}

// The unix socket: made 0600, a stale one of an ended run replaced, one in
// use or anything else of that name refused, removed at the end; its
// clients are "local".
TEST(TcpLineServerUnix, ASocketOnlyItsOwnerCanReach) {
  char pattern[] = "/tmp/velmaro-unix-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  const std::string path = directory + "/rig";
  std::string error;
  {
    auto server = TcpLineServer::OpenUnix(path, error);
    ASSERT_NE(server, nullptr) << error;
    struct stat status{};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(TcpLineServer::OpenUnix(path, error), nullptr);
    EXPECT_NE(error.find("another program"), std::string::npos) << error;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, "f\n", 2, 0), 2);
    int client = 0;
    std::string line;
    for (int i = 0; i < 50 && !server->NextLine(client, line); ++i) {
      usleep(10000);
      server->Service(nullptr);
    }
    EXPECT_EQ(line, "f");
    EXPECT_EQ(server->PeerName(client), "local");
    ::close(fd);
  }
  struct stat status{};
  EXPECT_NE(::lstat(path.c_str(), &status), 0);
  // A socket left behind (nobody listens) is replaced.
  {
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    EXPECT_NE(TcpLineServer::OpenUnix(path, error), nullptr) << error;
  }
  // A file of that name is not the program's to remove.
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(TcpLineServer::OpenUnix(path, error), nullptr);
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
  ::unlink(path.c_str());
  ::rmdir(directory.c_str());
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
