#pragma once
// The simulated Icom IC-7300 on its CI-V line: frames "FE FE to from command
// [sub-command] [data] FD", frequencies in BCD with the least significant
// byte first, "FB" for a command carried out and "FA" for one it cannot.
// Its USB port does not echo what it receives (the radio's "CI-V USB Echo
// Back" off, as it comes), and it sends nothing of its own accord
// ("CI-V Transceive" off), so every byte on the line answers a command.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_personality.h"

namespace velmaro::sim {

inline constexpr unsigned char kIc7300Address = 0x94;
inline constexpr unsigned char kControllerAddress = 0xE0;

// CI-V operating modes of the IC-7300.
enum CivMode : unsigned char {
  kCivLsb = 0x00,
  kCivUsb = 0x01,
  kCivAm = 0x02,
  kCivCw = 0x03,
  kCivRtty = 0x04,
  kCivFm = 0x05,
  kCivCwReverse = 0x07,
  kCivRttyReverse = 0x08,
};

// The mode of one VFO: the CI-V mode, the data mode (0 off, 1-3 on with
// that filter), the filter (1-3) and its passband width (hertz).
struct CivVfoMode {
  unsigned char mode = kCivUsb;
  unsigned char data = 0;
  unsigned char filter = 1;
  int width = 3000;
};

// The width of a filter (1-3) in a mode as the IC-7300 comes.
int DefaultFilterWidth(unsigned char mode, unsigned char filter);

// Collects CI-V frames from the wire: from the preamble "FE FE" to "FD".
// Bytes outside a frame are dropped, as is a frame longer than kMaxFrame.
class FrameAssembler {
 public:
  static constexpr std::size_t kMaxFrame = 64;
  std::vector<std::string> Take(std::string_view bytes);
  void Clear();

 private:
  std::string pending_;
  int preamble_ = 0;  // "FE" bytes seen before a frame's body
  bool overflowed_ = false;
};

// Bytes as hex, each two digits and a blank between: "FE FE 94 E0 03 FD".
std::string HexText(std::string_view bytes);

// Reads hex bytes with or without blanks ("05 00 00 19 14 00", "0500001914"):
// false on anything else or an odd number of digits.
bool ParseHex(std::string_view text, std::string& bytes);

class CivRadio : public SimPersonality {
 public:
  CivRadio();

  std::vector<std::string> Take(std::string_view bytes) override { return assembler_.Take(bytes); }
  // A whole frame; the answer is a frame to its sender, or nothing for a
  // frame to another address.
  std::string Answer(std::string_view frame) override;
  std::string Refusal() const override;
  // Each command as hex bytes, ";" between commands: a whole frame, or its
  // command, sub-command and data alone ("07 01; 05 00 00 05 07 00").
  bool FrontPanel(std::string_view commands) override;
  std::string TakeUnsolicited() override { return {}; }
  void ClearInput() override { assembler_.Clear(); }
  std::string TraceText(std::string_view bytes) const override { return HexText(bytes); }
  std::string_view EndlessText() const override;
  // The frame's command, sub-command and data in hex without blanks.
  std::string CommandName(std::string_view frame) const override;
  // One or more bytes in hex, with or without blanks between them.
  bool NormalName(std::string_view name, std::string& normal, std::string& error) const override;
  // CI-V has no status reply to shape.
  bool HasStatusReply() const override { return false; }
  void SetStatusShape(const StatusShape&) override {}
  const StatusShape& statusShape() const override { return shape_; }
  const RadioState& state() const override { return state_; }
  RadioState& state() override { return state_; }
  // The meters read out as 0000 to 0255 (two BCD bytes).
  int MeterTop() const override { return kCivMeterTop; }
  static constexpr int kCivMeterTop = 255;

  const CivVfoMode& vfoMode(int vfo) const { return modes_[static_cast<std::size_t>(vfo)]; }
  // The controls of its front panel as a test reads them: a level of 14 by
  // its sub-command (0-255), a switch of 16 by its sub-command, the
  // attenuator (0 or 20 dB), the tuner (0 off, 1 on), the power switch.
  int level(unsigned char sub) const;
  int function(unsigned char sub) const;
  int attenuator() const { return attenuator_; }
  int tuner() const { return tuner_; }
  bool powerOn() const { return powerOn_; }

  // A command frame from the controller to the radio with this body.
  static std::string Frame(std::string_view body);

 private:
  // The body of the answer ("FB", "FA" or data) to a command's body.
  std::string Execute(std::string_view body);
  std::string SelectVfo(std::string_view data);
  std::string Offset(std::string_view sub, std::string_view data);
  std::string VfoFrequency(int vfo, char command, std::string_view data);
  std::string VfoMode(int vfo, char command, std::string_view data);
  std::string FilterWidth(std::string_view data);
  std::string ReadMeter(std::string_view data);
  std::string Level(std::string_view data);
  std::string Function(std::string_view data);
  std::string Attenuator(std::string_view data);
  std::string Tuner(std::string_view data);
  std::int64_t& Frequency(int vfo) { return vfo == 0 ? state_.vfoA : state_.vfoB; }
  // Split keeps the transmit VFO the one not selected.
  void FollowSplit();

  RadioState state_;
  std::array<CivVfoMode, 2> modes_{};
  // 14 xx: the levels, 0-255, by sub-command; 16 xx: the switches (the dial
  // lock, 16 50, is state_.locked).
  std::array<int, 0x18> levels_{};
  std::array<int, 0x50> functions_{};
  int attenuator_ = 0;
  int tuner_ = 0;
  bool powerOn_ = true;
  StatusShape shape_;
  FrameAssembler assembler_;
};

}  // namespace velmaro::sim
