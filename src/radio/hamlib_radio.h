#pragma once
// The Hamlib link: any radio that Hamlib drives, through rigctld's text
// protocol, as a non-blocking client in the program's one wait loop. For a
// radio on a serial device the program starts rigctld as its child (closing
// the link ends it); a rigctld (or any server of the protocol) that already
// runs is reached at HOST:PORT.
//
// Every request goes through one queue, in order, each with a deadline from
// the radio's own timing (its driver's time-out times its tries, as
// "\\dump_caps" tells them, and a margin), taken from the one wait loop:
// the link is a source of the program's waits, so answers are taken and
// the next request goes out while keys, the clock and the clients are
// served. The main screen stands on the frequency and the mode; every other
// read is probed after, one at a time; one the radio does not answer is
// left out of the poll (its field blank, its key refused) and tried again
// about once a minute. Only the frequency's failures bring the notice and
// the link-failure dialog.
//
// The poll: kPollTable in the .cpp has one row a read, with how often it is
// asked; a new periodic read is a new HamlibRead (its request and answer in
// hamlib_protocol) and one row there. Settings do not wait for their
// answers; the reads they may change are asked at the next status read.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/links/serial_link.h"
#include "platform/time/waiter.h"
#include "radio/hamlib_protocol.h"
#include "state/radio.h"

namespace velmaro {

class Session;

struct HamlibTarget {
  // A child rigctld the link opener starts; without it, the running server
  // at device ("tcp:HOST:PORT").
  std::optional<RigctldStart> child;
  std::string device;
  // The device as the user named it, for the notice while no radio answers.
  std::string shown;
  // A running server: settings of its protocol mode are left alone, since
  // other programs use it too.
  bool shared = false;
  // The RIT/XIT step where the program knows the radio (Hamlib does not say).
  Hertz offsetStep = 10;
  // The radio's serial line speed where known (bit/s; 0: not known).
  int lineSpeed = 0;
};

class HamlibRadio : public Radio, public WaitSource {
 public:
  // Seconds a request may take where the server does not tell its driver's
  // timing (no "\\dump_caps", a server of another make).
  static constexpr double kAnswerSeconds = 5;
  // Beyond the driver's time-out times its tries: the least margin, and
  // the share of that time added where it is more. rigctld 4.5.4 takes up
  // to twice its stated time on a read the radio leaves unanswered (the
  // TS-590SG's PTT read through an unanswered IF: 9.7 s of 5.5 s stated).
  static constexpr double kMarginSeconds = 1;
  static constexpr double kMarginShare = 1.0;
  // Seconds of waiting for the frequency before the notice stands.
  static constexpr double kNoticeSeconds = 1;
  // A read the radio did not answer is tried again after this long, and
  // two such tries lie at least kRetryGapSeconds apart (each may hold the
  // radio for the driver's whole time-out).
  static constexpr double kRetrySeconds = 60;
  static constexpr double kRetryGapSeconds = 20;
  // How often the reads of what rarely changes (split, RIT, XIT, their
  // offsets, the lock) are asked when no setting may have changed them.
  static constexpr double kRareSeconds = 5;
  // A status read that may stop (the timer's poll) ends after this long,
  // so that the clock runs while rigctld is busy with a slow read.
  static constexpr double kPollSeconds = 1;
  // Failed frequency reads in a row before the link-failure dialog.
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
  // A frequency set stands for a read of it this long after it went out,
  // unless the server refused it (rigctld answers such a read from its own
  // cache as well).
  static constexpr double kSetTrustSeconds = 0.5;
  // Hamlib's Kenwood drivers answer an offset read from the status reply
  // they took up to half a second before, and reckon an offset set from
  // that reply as well (the radio moves by the difference). On them, until
  // this long after an offset set was answered, the next offset set waits,
  // then builds on the offset read afresh; an offset read meanwhile is
  // shown as it came and asked again at the next status read.
  static constexpr double kOffsetSettleSeconds = 0.6;

  HamlibRadio(Session& session, HamlibTarget target);
  ~HamlibRadio() override;
  HamlibRadio(const HamlibRadio&) = delete;
  HamlibRadio& operator=(const HamlibRadio&) = delete;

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

  // The radio's controls, each one request of rigctld's protocol on the
  // link's one queue (the answers of settings sent before it are taken first).
  std::optional<double> ReadLevel(std::string_view name) override;
  bool SetLevel(std::string_view name, double value) override;
  std::optional<bool> ReadFunction(std::string_view name) override;
  bool SetFunction(std::string_view name, bool on) override;
  std::optional<double> ReadParameter(std::string_view name) override;
  bool SetParameter(std::string_view name, double value) override;
  std::optional<int> ReadPower() override;
  bool SetPower(int status) override;
  bool SendMorse(std::string_view text) override;
  bool StopMorse() override;
  bool WaitMorse() override;
  bool PlayVoiceMemory(int number) override;
  std::optional<std::string> ReadClock() override;
  bool SetClock(std::string_view isoTime) override;
  std::optional<Hertz> ReadPassband() override;
  bool SetPassband(Hertz hertz) override;
  bool SelectMemoryChannel(int channel) override;
  void Key(Keying keying) override;
  std::optional<RigctldReply> PassThrough(const RigctldRequest& request) override;

  // One request of rigctld's protocol (a line in the extended form, "+l
  // RFPOWER\n"), sent in turn after what the link sent before, and its
  // answer; nothing when the server gave none within the driver's timing
  // or the link failed. The answer of a setting is not checked here.
  std::optional<HamlibAnswer> Ask(const std::string& line);
  // A setting through the same queue, its answer taken later; after one
  // that may change anything the status shows, MarkAllStale.
  void SendLine(const std::string& line);
  // Every read is asked again at the next status read.
  void MarkAllStale();

  // rigctld's "\\dump_state" of the radio, for the program's own rig server;
  // "" when the server did not give it.
  const std::string& DumpState() const { return dumpState_; }
  // Its "\\dump_caps" the same way.
  const std::string& DumpCaps() const { return dumpCaps_; }
  // Whether the server takes the VFO-aware form.
  bool VfoMode() const { return vfoMode_; }
  // Seconds one request may take before the link gives up on it.
  double AnswerBudget() const { return budget_; }

  // The link as a source of the wait loop: what arrives is taken, requests
  // that outlived their deadline are given up, and the next probe goes out
  // while the program waits for anything else.
  void Watches(std::vector<Watch>& watches) const override;
  void Service(const std::vector<Ready>* ready) override;

 private:
  enum class Outcome { kAnswered, kStopped, kTimedOut, kLinkError, kDropped };
  // What the link knows of one read: not asked yet, answered, or not
  // answered (refused or timed out by the server: left out of the poll).
  enum class Known : std::uint8_t { kUnprobed, kAnswers, kFailed };
  struct ReadState {
    Known known = Known::kUnprobed;
    bool pending = false;  // asked, its answer still to come
    bool stale = false;    // a setting may have changed it: asked at the next status read
    double askedAt = -1e9;
    double answeredAt = -1e9;
    double retryAt = 0;
    HamlibAnswer answer;  // the last answer (or time-out)
  };
  enum class Kind : std::uint8_t { kRead, kProbe, kSetting, kOther };
  struct Pending {
    std::uint64_t id = 0;
    Kind kind = Kind::kOther;
    HamlibRead read = HamlibRead::kFrequency;
    std::string line;  // as sent, for the trace
    double budget = 0;
    double startedAt = -1;   // when the server could start on it
    bool abandoned = false;  // given up on: its answer, when it comes, is dropped
    std::function<void(const HamlibAnswer&)> done;
  };
  struct FrequencySet {
    std::uint64_t id = 0;  // 0: none stands
    Vfo vfo = Vfo::kA;
    Hertz hertz = 0;
    double sentAt = 0;
    bool answered = false;
    bool took = false;
  };
  // The last offset set, while a read may give the offset before it.
  struct OffsetSet {
    std::uint64_t id = 0;  // 0: none
    double answeredAt = 0;
    bool answered = false;
    bool took = false;
  };

  std::uint64_t Enqueue(Kind kind, HamlibRead read, std::string line, std::function<void(const HamlibAnswer&)> done = {});
  void Flush();
  // Reads what waits on the link (a bounded amount) and takes its answers.
  void Pump();
  void Dispatch(HamlibAnswer answer);
  void TakeRead(HamlibRead read, const HamlibAnswer& answer, bool serverAnswered);
  // Gives up the requests whose deadline passed.
  void CheckDeadlines();
  Pending* Head();
  void StartHead();
  void StartProbe();
  // Waits until done() holds, serving the wait loop; notice: the read whose
  // slowness brings the "I/O Waiting!" notice.
  Outcome Await(const std::function<bool()>& done, const std::function<bool()>& stop,
                std::optional<HamlibRead> notice);
  ReadState& State(HamlibRead read) { return reads_[static_cast<int>(read)]; }
  const ReadState& State(HamlibRead read) const { return reads_[static_cast<int>(read)]; }
  bool Answers(HamlibRead read) const { return State(read).known == Known::kAnswers; }
  // Whether the radio transmits, for the meters the poll reads.
  bool Transmitting() const;
  void UpdateCaps();
  HamlibRead InUseFrequencyRead() const;
  bool LinkUp();
  // Whether an offset read may still give the offset before the last set.
  bool OffsetUnsettled() const;
  // Waits until it cannot, serving the wait loop, and reads the offset
  // afresh; the offset to build on (the last read's if the read fails), or
  // nothing when the link failed.
  std::optional<Hertz> SettledOffset(bool xit);
  void NoteOffsetSet();
  // A setting: sent, its answer taken later.
  void Send(const std::string& line, std::initializer_list<HamlibRead> changes = {});
  // Opens the link and asks the server what it is; false and why on failure.
  bool Open(std::string& error) override;
  bool ReadPlainLine(std::string& line, std::string& error);
  void Close();
  // The link failed: the dialog, and the link rebuilt after a yes.
  void Fail(std::string_view note);
  void Failed(Outcome outcome);
  // A failure of the frequency in use came: the notice, and the dialog
  // after kFailuresToDialog of them; true when one came.
  bool FrequencyFailed();
  std::string LinkLostText();
  // The "I/O Waiting!" notice for a radio that answers nothing usable; true
  // when a key asked meanwhile to drop the link.
  bool ShowNotice();
  void ArmReceive();
  // Waits for the answer to the last transmitter setting and the settling
  // time after it.
  void AwaitTransmitterSettled();
  // The transmitter setting itself, its answer taken later.
  void SendTransmit(Keying keying);
  // A new link (rigctld started again, the server reached again) for the
  // transmitter's receive command, while the transmitter may be keyed.
  void ReceiveThroughNewLink();
  // One request of rigctld's protocol and its answer, in order with the
  // rest; nullopt when the link failed or gave up on it.
  std::optional<RigctldReply> Request(const RigctldRequest& request);
  // A request whose answer is taken as a setting's: true for RPRT 0.
  bool Carried(const RigctldRequest& request);

  Session& session_;
  HamlibTarget target_;
  std::unique_ptr<SerialLink> link_;
  HamlibAnswerReader reader_;
  std::deque<Pending> queue_;
  std::string outgoing_;
  std::uint64_t nextId_ = 1;
  double budget_ = kAnswerSeconds;
  bool connected_ = false;
  bool linkBroken_ = false;
  std::string brokenWhy_;
  bool vfoMode_ = false;
  bool noticeShown_ = false;
  bool keyed_ = false;
  bool probing_ = false;
  double nextRetryAt_ = 0;
  // A "T 0" went out and no read has shown the transmitter off since.
  int receiveUnconfirmed_ = 0;
  // The answer to the last transmitter setting, once taken (RPRT code), and when it came.
  std::optional<int> transmitAnswer_;
  double transmitAnsweredAt_ = -1;
  bool transmitOwed_ = false;  // its answer is still to come
  bool inFailure_ = false;
  bool inService_ = false;
  int failures_ = 0;
  bool failureUnseen_ = false;
  RadioCaps base_;  // what the server says the radio has
  RadioCaps caps_;  // the same less what the radio did not answer
  std::string dumpState_;
  std::string dumpCaps_;
  std::string receiveBytes_;
  ReadState reads_[kHamlibReadCount];
  // The fields of the reads answered last (not the frequencies).
  RadioStatus cache_;
  // Whether the meters in cache_ were read while the radio transmitted.
  bool metersTransmitting_ = false;
  FrequencySet lastSet_;
  OffsetSet offsetSet_;
  // The driver answers and reckons the offset from its cached status reply
  // (Hamlib's Kenwood drivers).
  bool offsetFromReply_ = false;
  // A moment the wait loop wakes for besides the deadlines (0: none).
  double wakeAt_ = 0;
  // The VFO the program selected, for a radio that cannot report it.
  Vfo selected_ = Vfo::kA;
  RadioStatus last_;
};

// The Hamlib link of the session's options (a child rigctld for the model,
// or the running server); nullptr when the options choose the Kenwood link.
std::unique_ptr<HamlibRadio> MakeHamlibRadio(Session& session);

}  // namespace velmaro
