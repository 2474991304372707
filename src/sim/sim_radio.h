#pragma once
// The simulated Kenwood radio: a pure state machine of the ";"-ended text
// command language, of the nine older radios and of the TS-590SG.
// Bytes in, bytes out; no I/O, no clock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/models.h"
#include "sim/sim_personality.h"

namespace velmaro::sim {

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

class SimRadio : public SimPersonality {
 public:
  // model: the number the radio reports to "ID", or kTs590sg (sim_models.h).
  explicit SimRadio(int model);

  // Takes bytes from the wire; returns what the radio answers (may be empty).
  std::string Receive(std::string_view bytes);
  // Carries out one complete command (with or without its ";") as received
  // over the wire and returns the answer ("?;" for one it does not know).
  std::string Answer(std::string_view command) override;
  // Commands applied as if the operator had done them on the front panel
  // (one or more, each ended by ";", the last ";" optional); nothing is
  // answered. False when one of them was not understood or not possible.
  bool FrontPanel(std::string_view commands) override;
  // Status reports the radio sends of its own accord (automatic information
  // on), taken.
  std::string TakeUnsolicited() override;
  // What memory channel n holds (hertz): 100 kHz + n x 10 kHz above the
  // radio's start frequency, a frequency of neither VFO.
  std::int64_t MemoryFrequency(int channel) const;
  // The status reply to "IF", laid out as the model sends it.
  std::string StatusReply() const;
  void SetStatusShape(const StatusShape& shape) override { shape_ = shape; }
  const StatusShape& statusShape() const override { return shape_; }
  bool HasStatusReply() const override { return true; }
  // Forgets a command that was half received (the line was cut).
  void ClearInput() override { assembler_.Clear(); }
  std::vector<std::string> Take(std::string_view bytes) override { return assembler_.Take(bytes); }
  std::string Refusal() const override { return "?;"; }
  std::string TraceText(std::string_view bytes) const override;
  std::string_view EndlessText() const override;
  // The command's two letters, upper case.
  std::string CommandName(std::string_view command) const override;
  // Two letters, any case.
  bool NormalName(std::string_view name, std::string& normal, std::string& error) const override;
  CommandAssembler& assembler() { return assembler_; }

  int model() const { return model_; }
  const RadioModel& traits() const { return traits_; }
  const RadioState& state() const override { return state_; }
  RadioState& state() override { return state_; }
  // The meters read out as four digits, 0000 to 0030.
  int MeterTop() const override { return kKenwoodMeterTop; }
  static constexpr int kKenwoodMeterTop = 30;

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
  std::string Meter(std::string_view name, std::string_view parameters);
  std::string DataMode(std::string_view name, std::string_view parameters);
  std::string Firmware(std::string_view name, std::string_view parameters);

  int model_;
  const RadioModel& traits_;
  // The TS-590SG: today's command set (reads of MD, RT, XT, FR, FT and AI;
  // RU/RD with a step; TX0-TX2; DA; FV; no FN, SP or MC).
  bool modern_;
  bool dataMode_ = false;
  // The meter "RM;" reads on the TS-590SG: 1 SWR, 2 compression, 3 ALC.
  int meterShown_ = 1;
  StatusShape shape_;
  RadioState state_;
  CommandAssembler assembler_;
  std::string unsolicited_;
};

}  // namespace velmaro::sim
