#pragma once
// One simulated radio behind the line, whatever its command language: bytes
// in, whole commands out of them, an answer to each. No I/O, no clock: the
// engine (sim_engine) paces the line and plays the faults.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::sim {

// What a radio keeps that every personality has.
struct RadioState {
  std::int64_t vfoA = 14195000;  // hertz
  std::int64_t vfoB = 7050000;
  // The receive and transmit VFO (0 VFO A, 1 VFO B). Split is on exactly
  // when they differ; `split` mirrors that after every command.
  int rxVfo = 0;
  int txVfo = 0;
  int mode = 2;  // a Kenwood radio's mode digit (the CI-V radio keeps its modes apart)
  bool split = false;
  bool rit = false;
  bool xit = false;
  int offset = 0;  // RIT/XIT offset in hertz, within the radio's limits
  bool transmitting = false;
  bool locked = false;
  bool autoInfo = false;
  int memoryChannel = 0;
  char memoryBank = '0';          // on a radio that reports its bank
  bool memoryMode = false;        // "FN2": the memory channel is in use
  std::string filter = "007007";  // the two filter codes of "FL"
  // The meters as the radio reads them out, 0 to the personality's
  // MeterTop(): the S-meter ("SM", "SM0" on the TS-590SG, CI-V 15 02) and,
  // reported while transmitting (0 on receive), the output power (CI-V
  // 15 11), the SWR (15 12, the TS-590SG's "RM1") and the ALC (15 13, "RM3").
  int sMeter = 0;
  int powerMeter = 0;
  int swrMeter = 0;
  int alcMeter = 0;
};

// How the status reply is cut, when a test asks for a reply unlike the
// radio's own: the first length - 1 characters of the status and ";"; with
// padded, blanks fill the characters up to the 38th byte (";" included).
struct StatusShape {
  int length = 0;  // 0: the radio's own layout
  bool padded = false;

  bool operator==(const StatusShape&) const = default;
};

inline constexpr int kMinStatusLength = 3;
inline constexpr int kMaxStatusLength = 64;

// Reads "34", "34,padded" (the option's form) or "34 PADDED" (the control
// command's); "normal" for the radio's own layout.
bool ParseStatusShape(std::string_view text, StatusShape& shape, std::string& error);

// The simulated radio as the engine drives it.
class SimPersonality {
 public:
  virtual ~SimPersonality() = default;

  // The commands these bytes from the wire completed, each as received.
  virtual std::vector<std::string> Take(std::string_view bytes) = 0;
  // Carries out one complete command and returns the answer (may be empty).
  virtual std::string Answer(std::string_view command) = 0;
  // What the radio answers to a command it cannot carry out.
  virtual std::string Refusal() const = 0;
  // Front-panel commands, written in the trace's form of the radio's
  // language; nothing is answered. False when one was not possible.
  virtual bool FrontPanel(std::string_view commands) = 0;
  // What the radio sends of its own accord, taken.
  virtual std::string TakeUnsolicited() = 0;
  // Forgets a command that was half received (the line was cut).
  virtual void ClearInput() = 0;
  // The bytes of a command or an answer as a trace line shows them.
  virtual std::string TraceText(std::string_view bytes) const = 0;
  // What a line without end repeats: the start of an answer that never ends.
  virtual std::string_view EndlessText() const = 0;
  // The name a test gives a command to leave it unanswered or refuse it: on
  // a Kenwood radio its two letters ("RT"), on CI-V its command bytes in hex
  // without blanks ("2100"). A name written as NormalName writes it names
  // every command whose name begins with it ("21": all of 21 xx).
  virtual std::string CommandName(std::string_view command) const = 0;
  // A name as a test writes it ("rt", "1C 00") in CommandName's form, or
  // false and how this radio's names are written.
  virtual bool NormalName(std::string_view name, std::string& normal, std::string& error) const = 0;
  // The status reply's shape, on a radio that has a status reply.
  virtual bool HasStatusReply() const = 0;
  virtual void SetStatusShape(const StatusShape& shape) = 0;
  virtual const StatusShape& statusShape() const = 0;

  // The highest reading of its meters (RadioState's sMeter and the transmit meters).
  virtual int MeterTop() const = 0;

  virtual const RadioState& state() const = 0;
  virtual RadioState& state() = 0;
};

}  // namespace velmaro::sim
