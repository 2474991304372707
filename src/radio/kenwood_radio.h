#pragma once
// The Kenwood serial link behind the radio seam: the nine radios' command
// language (and that of an unnamed radio that speaks it), on the command
// transaction of send_command.h. The replies are parsed here, once each.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/models.h"
#include "platform/links/serial_link.h"
#include "radio/freq_text.h"
#include "radio/session_radio.h"
#include "state/radio.h"

namespace velmaro {

class Session;

// The capability record of a Kenwood model under the name the title shows.
// It offers what the program has always sent to these radios: split, RIT,
// XIT, their offset steps and the transmitter on every radio that transmits.
RadioCaps KenwoodCaps(const RadioModel& model, std::string name);

// The fields of a status reply ("IF", 33 status characters, ";"); a reply
// that is not one, or a field that holds no value of its kind (a short
// reply's blanks among them), leaves them unknown. raw holds the reply's
// first 35 characters (blanks where it is short) when it starts with "IF".
RadioStatus ParseStatusReply(std::string_view reply);

// The frequency of a reply to "FA"/"FB" ("F", the letter, 11 digits); none
// for anything else (a late reply to an earlier query, "IF..." without its
// first byte, must not pass for one).
std::optional<Hertz> ParseFrequencyReply(std::string_view reply, char letter);

// The mode id of a Kenwood mode digit and back; digit 0 (no mode) is kNone,
// an id no digit stands for has none.
ModeId ModeOfDigit(int digit);
std::optional<int> DigitOfMode(ModeId mode);

// The passband in hertz of the filter codes of an "FL" reply ("FL007007;"),
// 0 for codes Hamlib does not name; and the codes Hamlib sets for a passband.
int FilterPassband(std::string_view reply);
std::string_view FilterCodes(Hertz hertz);

// The S-meter in Hamlib's units (dB above S9) from the raw reading of "SM"
// on a model (by its number).
int SMeterStrength(int modelNumber, int raw);

class KenwoodRadio : public Radio {
 public:
  explicit KenwoodRadio(Session& session) : session_(session) {}

  bool Open(std::string& error) override;
  void Connect() override;
  bool Connected() const override;
  const RadioCaps& Caps() const override;

  RadioStatus ReadStatus(const StatusRequest& request) override;
  std::optional<Hertz> ReadFrequency(Vfo vfo) override;
  std::optional<ModeId> ReadMode() override;

  void SetFrequency(Vfo vfo, Hertz hertz) override;
  void SelectVfo(Vfo vfo) override;
  void SetMode(ModeId mode) override;
  void SetSplit(bool on) override;
  void SetRit(bool on) override;
  void SetXit(bool on) override;
  void StepOffset(int steps) override;
  void ZeroOffset() override;
  void SetLock(bool on) override;
  void SetTransmit(bool on) override;
  void RecallMemory(const MemoryEntry& entry, const std::function<void()>& between) override;
  void LetLineGoQuiet() override;
  void ReceiveAtOnce() override;
  std::string_view EmergencyReceive() const override { return "RX;"; }

  // The radio's controls the nine have: the S-meter ("SM": STRENGTH,
  // RAWSTR), the lock ("LK": LOCK), the filter ("FL"), memory channels
  // ("MC") and raw commands.
  std::optional<double> ReadLevel(std::string_view name) override;
  std::optional<bool> ReadFunction(std::string_view name) override;
  bool SetFunction(std::string_view name, bool on) override;
  std::optional<Hertz> ReadPassband() override;
  bool SetPassband(Hertz hertz) override;
  bool SelectMemoryChannel(int channel) override;
  std::optional<std::string> SendRaw(std::string_view command) override;

 private:
  std::optional<int> ReadSMeter();
  const RadioModel& Model() const;
  // The VFO fields of a status read; false when request.stop ended it.
  bool ReadVfos(const StatusRequest& request, RadioStatus& status);

  Session& session_;
  // The device Open opened, for Connect to take.
  std::unique_ptr<SerialLink> opened_;
  // The VFO of the last status reply that named one: the other VFO is asked
  // after a status reply that did not.
  Vfo lastVfo_ = Vfo::kA;
  // The record Caps() built, and for which model and name.
  mutable RadioCaps caps_;
  mutable int capsModel_ = -1;
  mutable std::string capsName_;
};

}  // namespace velmaro
