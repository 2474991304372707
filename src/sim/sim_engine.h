#pragma once
// The simulated radio on its line: the state machine behind a serial line
// of a given speed, with the faults of a bad link and a trace of the wire.
// Time is passed in (seconds since the start), so the engine is exact under
// test and the host only does the I/O.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_personality.h"

namespace velmaro::sim {

inline constexpr double kNoDeadline = 1e300;

// What the radio does with a command a test names: answers it as usual,
// leaves it unanswered (mute), or answers it with its error (refuse: "?;"
// on a Kenwood radio, the CI-V "FA" frame); a muted or refused command is
// not carried out.
enum class CommandFault { kAnswer, kMute, kRefuse };

// Names of commands with what to do with them, as given: "RT+XT+LK" or
// "RT,XT" (sim_personality.h's CommandName names them).
struct NamedFault {
  CommandFault fault = CommandFault::kAnswer;
  std::string names;

  bool operator==(const NamedFault&) const = default;
};

struct FaultSettings {
  double drop = 0;     // chance that a reply is lost
  double garble = 0;   // chance that one byte of a reply is altered
  double error = 0;    // chance that a command fails with "?;"
  int delayMs = 0;     // extra time before every reply
  bool silent = false;  // the radio never answers
  std::optional<std::uint64_t> seed;  // random otherwise
  std::vector<NamedFault> commands;   // mute=NAMES, refuse=NAMES, in order

  bool operator==(const FaultSettings&) const = default;
};

// Reads "drop=0.1,garble=0.05,error=0.1,delay=300,silent,seed=7,
// mute=RT+XT+LK,refuse=TX" (the names are checked against a radio by
// CommandFaults::Set).
bool ParseFaults(std::string_view list, FaultSettings& faults, std::string& error);

// Draws the faults, reproducibly for a given seed.
class FaultPlayer {
 public:
  explicit FaultPlayer(const FaultSettings& settings);
  const FaultSettings& settings() const { return settings_; }
  // This command fails: the radio answers "?;" and does not carry it out.
  bool Fails();
  // The reply as it reaches the wire: lost (empty) or with one byte altered.
  std::string Shape(std::string reply);

 private:
  double Draw();

  FaultSettings settings_;
  std::mt19937_64 random_;
};

// The commands a test has muted or refused, by name.
class CommandFaults {
 public:
  // names: one or more split by ',' or '+'; with kAnswer also ALL (every
  // name given before). A later setting of a name replaces an earlier one.
  // False, with nothing changed, on a name this radio cannot have.
  bool Set(const SimPersonality& radio, CommandFault fault, std::string_view names, std::string& error);
  CommandFault Of(const SimPersonality& radio, std::string_view command) const;

 private:
  std::vector<std::pair<std::string, CommandFault>> named_;  // name in CommandName's form
};

// Junk on the line, for tests of a radio or cable gone bad: every reply
// turned into NUL bytes, every reply byte with its high bit set, or one line
// without end that fills the line from the moment it is set (replies are
// lost in it).
enum class JunkKind { kOff, kNul, kHigh, kEndless };

// Reads "nul", "high", "endless" or "off" (any case).
bool ParseJunk(std::string_view text, JunkKind& junk, std::string& error);

class SimEngine {
 public:
  // model: as velmaro-sim's --model (sim_models.h); baud 0: no pacing.
  SimEngine(int model, int baud, const FaultSettings& faults);

  // Bytes that came in from the client at time now.
  void Input(double now, std::string_view bytes);
  // Front-panel commands at time now; false when one was not possible.
  bool FrontPanel(double now, std::string_view commands);
  // Runs everything that falls due up to now and returns the bytes that
  // leave for the client by then.
  std::string Advance(double now);
  // When the next byte is taken in or goes out (kNoDeadline: idle).
  double NextDue() const;
  // The cable is pulled: bytes on the way in either direction are lost.
  void CutLine();
  // Trace lines ("SECONDS > TEXT", "SECONDS < TEXT") since the last call.
  std::vector<std::string> TakeTrace();

  SimPersonality& radio() { return *radio_; }
  void SetJunk(double now, JunkKind junk);
  JunkKind junk() const { return junk_; }
  bool SetCommandFault(CommandFault fault, std::string_view names, std::string& error) {
    return commandFaults_.Set(*radio_, fault, names, error);
  }
  double ByteTime() const { return byteTime_; }
  // A signal on the band: within width / 2 of its frequency the S-meter of
  // the receive VFO reads reading; away from every signal it reads what it
  // read before the first signal was set. ClearSignals puts that back.
  void AddSignal(std::int64_t hertz, int reading, std::int64_t width);
  void ClearSignals();

 private:
  struct Signal {
    std::int64_t hertz;
    int reading;
    std::int64_t width;
  };
  // The S-meter where the receive VFO stands, from the signals set.
  void FollowSignals();

  struct Incoming {
    double at;  // when the byte has been received whole
    char byte;
  };
  struct Outgoing {
    double start;  // when the first bit goes out
    std::string bytes;
    std::size_t sent = 0;
    bool traced = false;
  };

  void Receive(double at, char byte);
  void Send(double ready, std::string bytes);
  double NextReplyStart() const;
  void Trace(double at, char direction, std::string_view bytes);

  std::unique_ptr<SimPersonality> radio_;
  FaultPlayer faults_;
  CommandFaults commandFaults_;
  double byteTime_;
  std::deque<Incoming> incoming_;
  std::deque<Outgoing> outgoing_;
  double lineInFree_ = 0;
  double lineOutFree_ = 0;
  std::vector<std::string> trace_;
  JunkKind junk_ = JunkKind::kOff;
  double endlessFrom_ = 0;       // when the endless line began
  std::uint64_t endlessSent_ = 0;  // its bytes that went out
  std::vector<Signal> signals_;
  int signalFloor_ = 0;  // the S-meter away from the signals
};

// The control commands of a test (velmaro-sim's front-panel pipe):
//   STATUS LENGTH n [PADDED]  the status reply cut to n bytes (";" included);
//                             PADDED: blanks fill it up to 38 bytes
//   STATUS PADDED             the present length, padded
//   STATUS NORMAL             the radio's own status layout
//                             (STATUS on a radio without a status reply: kBad)
//   JUNK NUL|HIGH|ENDLESS|OFF junk on the line (see JunkKind), or none
//   SMETER n                  the reading "SM;" reports, 0 to kMaxSMeter
//   SIGNAL HERTZ READING [WIDTH]  a signal on the band: the S-meter reads
//                             READING within WIDTH / 2 (default 3000 Hz) of
//                             HERTZ on the receive VFO (the scale of SMETER)
//   SIGNAL CLEAR              no signals: the S-meter reads as before them
//   MUTE NAMES                these commands go unanswered (CommandFault)
//   REFUSE NAMES              these commands are answered with the error
//   ANSWER NAMES|ALL          these (all) commands are answered again
// Any case. kNotControl: the line is none of these (a radio command).
inline constexpr int kMaxSMeter = 30;
enum class ControlResult { kNotControl, kDone, kBad };
ControlResult ApplyControl(SimEngine& engine, double now, std::string_view line, std::string& error);

}  // namespace velmaro::sim
