#pragma once
// The network rig server: Hamlib's rigctld protocol for the clients of a
// LineServer, carried out on the one radio of the session. Requests are
// taken at the step boundaries of the program (where the ticker is
// serviced), one at a time, through SendCommand; while the program blocks
// for one key, or its own work holds the radio, they are answered from the
// state or refused as busy.

#include <functional>
#include <map>
#include <string>

#include "platform/links/line_server.h"
#include "server/rig_protocol.h"

namespace velmaro {

class Session;

// What the program core lends the server: its status read (the status reply
// and the other VFO into the state) and its redraw of the status fields.
struct RigServerHooks {
  std::function<void()> readStatus;
  std::function<void()> showStatus;
};

// A client that keyed the transmitter and then says nothing for this long
// has the radio put back to receive.
constexpr double kPttSilenceSeconds = 10.0;
// A read answered from the last status poll if it is no older than this.
constexpr double kStatusFreshSeconds = 1.0;

class RigServer {
 public:
  RigServer(Session& session, LineServer& lines, RigServerHooks hooks);
  // A client's transmitter still on goes back to receive before the end.
  ~RigServer();
  RigServer(const RigServer&) = delete;
  RigServer& operator=(const RigServer&) = delete;

  void AtBoundary();
  void WhileBlocked();

 private:
  struct Client {
    RigCommandReader reader;
    RigClientState state;
    double lastHeard = 0;
    std::string version;  // what it told "\client_version", for the title bar and the journal
  };

  void Serve(bool radioFree);
  void Answer(int id, Client& client, const std::string& line, bool radioFree);
  void CheckTransmitter(bool radioFree);
  void Unkey(bool radioFree);
  void ShowClients();
  // The client whose "T 1" keyed the transmitter (0: none); it keeps its place.
  void SetPttOwner(int id);
  // Whether another holds the transmitter: a client's "T" is refused then.
  bool HeldByOther(int id) const;
  std::string KeyerName(int id, const Client& client) const;

  // The request being carried out, so that a wait for one key inside it
  // (the link-failure dialog) can answer it at once.
  struct InFlight {
    int client = 0;
    const RigCommand* command = nullptr;
    bool answered = false;
  };
  void AnswerInFlight();

  Session& session_;
  LineServer& lines_;
  InFlight inFlight_;
  RigServerHooks hooks_;
  std::map<int, Client> clients_;
  int pttOwner_ = 0;  // the client whose "T 1" keyed the transmitter
  bool serving_ = false;
};

}  // namespace velmaro
