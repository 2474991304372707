#pragma once
// The simulated radio: a pure state machine of the radio's command language.
// Bytes in, bytes out; no I/O, no clock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/models.h"

namespace velmaro::sim {


struct RadioState {
  std::int64_t vfoA = 14195000;  // hertz
  std::int64_t vfoB = 7050000;
  // The receive and transmit VFO (0 VFO A, 1 VFO B). Split is on exactly
  // when they differ; `split` mirrors that after every command.
  int rxVfo = 0;
  int txVfo = 0;
  int mode = 2;  // a mode digit the radio takes
  bool split = false;
  bool rit = false;
  bool xit = false;
  int offset = 0;  // RIT/XIT offset in hertz, within the radio's limits
  bool transmitting = false;
  bool locked = false;
  bool autoInfo = false;
  int memoryChannel = 0;
  char memoryBank = '0';  // on a radio that reports its bank
  bool memoryMode = false;  // "FN2": the memory channel is in use
  std::string filter = "007007";  // the two filter codes of "FL"
  int sMeter = 0;                 // the S-meter reading "SM" reports, 0 to 30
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

// Collects wire bytes into complete commands. Carriage returns and line
// feeds are ignored; a command that grows beyond kMaxCommand bytes without
// ";" keeps its first kMaxCommand bytes, followed by "...;" when it ends.
class CommandAssembler {
 public:
  static constexpr std::size_t kMaxCommand = 64;
  // The commands that byte completed (each with its ";").
  std::vector<std::string> Take(std::string_view bytes);
  void Clear();

 private:
  std::string pending_;
  bool overflowed_ = false;
};

class SimRadio {
 public:
  explicit SimRadio(int model);

  // Takes bytes from the wire; returns what the radio answers (may be empty).
  std::string Receive(std::string_view bytes);
  // Carries out one complete command (with or without its ";") as received
  // over the wire and returns the answer ("?;" for one it does not know).
  std::string Answer(std::string_view command);
  // Commands applied as if the operator had done them on the front panel
  // (one or more, each ended by ";", the last ";" optional); nothing is
  // answered. False when one of them was not understood or not possible.
  bool FrontPanel(std::string_view commands);
  // Status reports the radio sends of its own accord (automatic information
  // on), taken.
  std::string TakeUnsolicited();
  // What memory channel n holds (hertz): 100 kHz + n x 10 kHz above the
  // radio's start frequency, a frequency of neither VFO.
  std::int64_t MemoryFrequency(int channel) const;
  // The status reply to "IF", laid out as the model sends it.
  std::string StatusReply() const;
  void SetStatusShape(const StatusShape& shape) { shape_ = shape; }
  const StatusShape& statusShape() const { return shape_; }
  // Forgets a command that was half received (the line was cut).
  void ClearInput() { assembler_.Clear(); }
  CommandAssembler& assembler() { return assembler_; }

  int model() const { return model_; }
  const RadioModel& traits() const { return traits_; }
  const RadioState& state() const { return state_; }
  RadioState& state() { return state_; }


 private:
  // One command of the radio's language: its two letters, which radios
  // know it and the handler that carries it out.
  struct Command;
  static const Command* FindCommand(std::string_view name);
  bool Knows(const Command& command) const;
  std::string Execute(std::string_view command);

  std::string Identify(std::string_view name, std::string_view parameters);
  std::string Status(std::string_view name, std::string_view parameters);
  std::string Frequency(std::string_view name, std::string_view parameters);
  std::string SelectFunctionVfo(std::string_view name, std::string_view parameters);
  std::string SelectReceiveTransmitVfo(std::string_view name, std::string_view parameters);
  std::string Mode(std::string_view name, std::string_view parameters);
  std::string Switch(std::string_view name, std::string_view parameters);
  std::string Split(std::string_view name, std::string_view parameters);
  std::string AutoInfo(std::string_view name, std::string_view parameters);
  std::string ClearOffset(std::string_view name, std::string_view parameters);
  std::string MoveOffset(std::string_view name, std::string_view parameters);
  std::string Transmit(std::string_view name, std::string_view parameters);
  std::string MemoryChannel(std::string_view name, std::string_view parameters);
  std::string Filter(std::string_view name, std::string_view parameters);
  std::string Power(std::string_view name, std::string_view parameters);
  std::string SMeter(std::string_view name, std::string_view parameters);

  int model_;
  const RadioModel& traits_;
  StatusShape shape_;
  RadioState state_;
  CommandAssembler assembler_;
  std::string unsolicited_;
};

}  // namespace velmaro::sim
