#pragma once
// The Hamlib link: any radio that Hamlib drives, through rigctld's text
// protocol, as a non-blocking client in the program's one wait loop. For a
// radio on a serial device the program starts rigctld as its child (closing
// the link ends it); a rigctld (or any server of the protocol) that already
// runs is reached at HOST:PORT.
//
// Requests go out in the extended form, a status read's requests in one
// write; settings do not wait for their answers, which are taken (and
// checked) before the answers of the next read. At connect the link asks
// which reads the radio answers: one it lacks is left out of every status
// read, one that timed out is tried again every 30 seconds. Where the radio
// cannot report its VFO (Icom), the VFO the program selected is reported.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_link.h"
#include "radio/hamlib_protocol.h"
#include "state/radio.h"

namespace velmaro {

class Session;

struct HamlibTarget {
  // What the link opener opens: RigctldDeviceText(...) for a child rigctld,
  // "tcp:HOST:PORT" for a running server.
  std::string device;
  // The device as the user named it, for the notice while no radio answers.
  std::string shown;
  // A running server: settings of its protocol mode are left alone, since
  // other programs use it too.
  bool shared = false;
  // The RIT/XIT step where the program knows the radio (Hamlib does not say).
  Hertz offsetStep = 10;
};

class HamlibRadio : public Radio {
 public:
  // Seconds without an answer before the link counts a failure.
  static constexpr double kAnswerSeconds = 5;
  // Seconds of waiting before the notice stands.
  static constexpr double kNoticeSeconds = 1;
  // How often a read that timed out at connect is tried again.
  static constexpr double kRetrySeconds = 30;
  // Failed status reads in a row before the link-failure dialog.
  static constexpr int kFailuresToDialog = 3;
  // How long a signal's receive command waits for the server to carry it out.
  static constexpr double kReceiveAnswerSeconds = 3;
  // How often a receive command the radio did not carry out is sent again.
  static constexpr int kReceiveRetries = 3;
  // How long after the answer to one transmitter setting the next goes out.
  // Hamlib's Kenwood drivers read the status before a transmitter setting
  // and leave the setting out when the status shows it done; the status
  // they read is one kept for half a second (and rigctld keeps the
  // transmitter it was told as long), so a setting that follows the last
  // within that time finds the status from before it and is lost, and a
  // read of the transmitter within it gives back the setting, not the radio.
  static constexpr double kTransmitSettleSeconds = 0.55;

  HamlibRadio(Session& session, HamlibTarget target);
  ~HamlibRadio() override;

  void Connect() override;
  bool Connected() const override { return connected_; }
  const RadioCaps& Caps() const override { return caps_; }
  RadioStatus ReadStatus(const StatusRequest& request) override;
  std::optional<Hertz> ReadFrequency(Vfo vfo) override;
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
  std::optional<bool> ReadTransmit() override;
  void RecallMemory(const MemoryEntry& entry, const std::function<void()>& between) override;
  void LetLineGoQuiet() override;
  void ReceiveAtOnce() override;
  std::string_view EmergencyReceive() const override { return receiveBytes_; }

  // rigctld's "\dump_state" of the radio, for the program's own rig server;
  // "" when the server did not give it.
  const std::string& DumpState() const { return dumpState_; }
  // Its "\dump_caps" the same way.
  const std::string& DumpCaps() const { return dumpCaps_; }
  // Whether the server takes the VFO-aware form.
  bool VfoMode() const { return vfoMode_; }

 private:
  enum class Outcome { kAnswered, kStopped, kTimedOut, kLinkError, kDropped };
  struct Probe {
    bool available = true;
    double retryAt = 0;  // > 0: timed out, tried again from then on
  };

  // Sends the lines in one write and reads their answers.
  Outcome Exchange(const std::vector<std::string>& lines, std::vector<HamlibAnswer>& answers,
                   const std::function<bool()>& stop = {});
  // A setting: sent, its answer taken later.
  void Send(const std::string& line);
  // Opens the link and asks the server what it is; false and why on failure.
  bool Open(std::string& error);
  void Close();
  // The link failed: the dialog, and the link rebuilt after a yes.
  void Fail(std::string_view note);
  void Failed(Outcome outcome);
  // A new link (rigctld started again, the server reached again) for the
  // transmitter's receive command, while the transmitter may be keyed.
  void ReceiveThroughNewLink();
  // The "I/O Waiting!" notice for a radio that answers nothing usable; true
  // when a key asked meanwhile to drop the link.
  bool ShowNotice();
  std::vector<HamlibRead> ReadsFor(const StatusRequest& request, double now) const;
  void ArmReceive();
  // Waits for the answer to the last transmitter setting and the settling
  // time after it.
  void AwaitTransmitterSettled();

  Session& session_;
  HamlibTarget target_;
  std::unique_ptr<SerialLink> link_;
  HamlibAnswerReader reader_;
  // Answers still to come of settings and of reads given up on.
  int owed_ = 0;
  bool connected_ = false;
  bool vfoMode_ = false;
  bool noticeShown_ = false;
  bool keyed_ = false;
  // A "T 0" went out and no read has shown the transmitter off since.
  int receiveUnconfirmed_ = 0;
  // The answer to the last transmitter setting, once taken (RPRT code), and when it came.
  std::optional<int> transmitAnswer_;
  double transmitAnsweredAt_ = -1;
  bool transmitOwed_ = false;  // its answer is still to come
  bool inFailure_ = false;
  int failures_ = 0;
  RadioCaps caps_;
  std::string dumpState_;
  std::string dumpCaps_;
  std::string receiveBytes_;
  Probe probes_[kHamlibReadCount];
  // The VFO the program selected, for a radio that cannot report it.
  Vfo selected_ = Vfo::kA;
  RadioStatus last_;
};

// The Hamlib link of the session's options (a child rigctld for the model,
// or the running server); nullptr when the options choose the Kenwood link.
std::unique_ptr<HamlibRadio> MakeHamlibRadio(Session& session);

}  // namespace velmaro
