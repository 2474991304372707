#pragma once
// The radio seam: what the program asks of a radio, whatever its make and
// however it is reached. The pages, the status poll and the rig server talk
// to a radio only through a Radio and read what it can do only from its
// RadioCaps; the links behind it (the Kenwood serial link, a Hamlib link)
// alone know the bytes on their wire.
//
// The contract every link keeps:
// - Every call is synchronous, as one command transaction always was: it
//   returns when the radio has answered, or the link has given up on this
//   exchange. The link blocks only in the platform's Waiter (Waiter::Wait),
//   which keeps serving the other wait sources (the rig server's clients)
//   and presenting the screen meanwhile; it never sleeps otherwise and never
//   starts a thread.
// - A link draws nothing and reads no key. What the user must see or answer
//   (the link waits, the link has failed, try again?) goes to the
//   LinkObserver that the program core gives it; the observer paints the
//   notice and the dialog and reads the answer.
// - Failures are values: a read the radio did not answer leaves its fields
//   unknown (std::nullopt) and a setting it did not take is seen in the next
//   read. The one exception is the program's end (ProgramExit) when the user
//   declines to try again.
// - Settings await no answer: they are as fast as the wire allows. A setting
//   the radio lacks (see RadioCaps::has) is not sent; callers refuse its key
//   first.
// - Hertz are plain integers, the VFO an enum, the mode one ModeId; text is
//   made only where it is shown (the pages) or sent (the link).
// - The session owns its radio (Session::radio; the Kenwood link unless the
//   core put another there before the first use, radio/kenwood_radio.h:
//   SessionRadio), and the link state its observer (LinkState::observer,
//   set by the core).
// - Beyond the status and the settings of the main keys, a radio offers
//   its controls (levels, functions and parameters by Hamlib's names, power,
//   morse, voice memories, clock, the filter's passband, memory channels,
//   raw commands, the data input's keying) through the calls of "The
//   radio's controls" in Radio, each listed in RadioCaps (has.*, levels,
//   functions, parameters) where the radio has it; and the Hamlib link
//   carries any command of rigctld's protocol to its rigctld (PassThrough),
//   in order with everything else it sends. Pages and the rig server use
//   only these: no code above the links builds a radio's command.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

using Hertz = std::int64_t;

// What the radio works on: one of its VFOs, or a memory channel.
enum class Vfo : std::uint8_t { kA, kB, kMemory };

// One id per operating mode, the same on every radio; what a radio calls
// each of its modes is in its RadioCaps. The ids 1-9 are the Kenwood mode
// digits ("MDn", the status's mode field, the mode of a memory record), so a
// memory file stores them as that digit; the ids from kFirstLettered on have
// no Kenwood digit and a memory file stores them as a letter: 'A' for
// kFirstLettered, 'B' for the next and so on to 'Z', then 'a' onwards
// (ModeField in the memory code). New ids go at the end, so that a letter
// once written keeps its mode. Every mode Hamlib tells apart has an id of
// its own (hamlib_protocol.cpp has their Hamlib names).
enum class ModeId : std::uint8_t {
  kNone = 0,
  kLsb = 1,
  kUsb = 2,
  kCw = 3,
  kFm = 4,
  kAm = 5,
  kFsk = 6,  // RTTY
  // Kenwood's mode 7: reversed CW (CW-R) on most radios, CW on the narrow
  // filter (CWN) on the TS-140S; each radio's RadioCaps names it.
  kCwReverse = 7,
  kFskReverse = 9,  // reversed RTTY
  kFirstLettered = 16,
  kWideFm = kFirstLettered,  // 'A'
  kPacketLsb,                // 'B' data on LSB (PKTLSB)
  kPacketUsb,                // 'C' data on USB (PKTUSB)
  kPacketFm,                 // 'D' data on FM (PKTFM, Hamlib 4.5 calls it FM-D)
  kPacketAm,                 // 'E' data on AM (PKTAM, Hamlib 4.5 calls it AM-D)
  kSynchronousAm,            // 'F' AMS
  kDoubleSideband,           // 'G'
  kNarrowFm,                 // 'H'
  kNarrowAm,                 // 'I'
  kDigitalVoice,             // 'J' C4FM
  kCwNarrow,                 // 'K'
  kOther,                    // 'L': a mode the program has no id of its own for
  kPacketNarrowFm,           // 'M' PKTFMN
  kSynchronousAmDouble,      // 'N' SAM
  kSynchronousAmLower,       // 'O' SAL
  kSynchronousAmUpper,       // 'P' SAH
  kEcssUsb,                  // 'Q'
  kEcssLsb,                  // 'R'
  kFax,                      // 'S'
  kP25,                      // 'T'
  kDstar,                    // 'U' D-STAR
  kDpmr,                     // 'V'
  kNxdnVn,                   // 'W' NXDN-VN
  kNxdnN,                    // 'X' NXDN-N
  kDcr,                      // 'Y'
  kPsk,                      // 'Z'
  kPskReverse,               // 'a' PSKR
  kSpectrum,                 // 'b' SPEC
  kIq,                       // 'c'
  kIsbUsb,                   // 'd'
  kIsbLsb,                   // 'e'
  kUsbData1,                 // 'f' USB-D1
  kUsbData2,                 // 'g' USB-D2
  kUsbData3,                 // 'h' USB-D3
  kLsbData1,                 // 'i' LSB-D1
  kLsbData2,                 // 'j' LSB-D2
  kLsbData3,                 // 'k' LSB-D3
  kLastLettered = kLsbData3,
};

// How the transmitter is keyed, as Hamlib numbers it ("T 1", "T 2", "T 3"):
// from the microphone input, or with the audio of the data (rear) input.
enum class Keying : std::uint8_t { kOff = 0, kMicrophone = 1, kMicData = 2, kData = 3 };

struct ModeInfo {
  ModeId id;
  std::string name;  // as the radio calls it ("USB", "CW-R", "PKTUSB")
};

struct HertzRange {
  Hertz low;  // both ends included
  Hertz high;
};

// RIT or XIT: the offset one step moves and the limits of the offset.
struct OffsetCaps {
  Hertz step = 0;
  Hertz low = 0;
  Hertz high = 0;
};

// The reads and settings a radio has; what it lacks is left blank on the
// screen and its key refused with the tone.
struct RadioFeatures {
  bool vfoRead = false;    // it reports which VFO is in use
  bool vfoSelect = false;  // the program can select VFO A or B
  bool memory = false;     // it has memory channels the program can select and recall
  bool split = false;
  bool rit = false;
  bool xit = false;
  bool offsetStep = false;  // the RIT/XIT offset steps up and down and goes to zero
  bool lock = false;        // the lock is read and set
  bool ptt = false;         // the transmitter is keyed and read
  bool otherPort = false;   // a second radio on the other serial port (key i)
  bool modeRead = false;    // the mode is read alone (ReadMode), not only with the status
  // The calls of the radio's controls below (see "The radio's controls").
  bool passband = false;       // ReadPassband / SetPassband: the filter's passband
  bool memoryChannel = false;  // SelectMemoryChannel
  bool rawCommands = false;    // SendRaw: one command of the radio's own language
  bool powerStatus = false;    // ReadPower / SetPower
  bool morse = false;          // SendMorse, StopMorse, WaitMorse
  bool voiceMemory = false;    // PlayVoiceMemory
  bool clock = false;          // ReadClock / SetClock
  bool dataKeying = false;     // Key(Keying::kData / kMicData) reaches the radio as such
  bool passThrough = false;    // PassThrough: any command of rigctld's protocol
};

// One level or parameter by Hamlib's name ("KEYSPD", "RFPOWER", "STRENGTH",
// "BACKLIGHT"), with the range Hamlib gives for it (low = high = step = 0:
// none given; values are then Hamlib's own: 0..1 for most levels, dB for
// STRENGTH, watts for RFPOWER_METER_WATTS).
struct LevelCaps {
  std::string name;
  bool read = false;
  bool set = false;
  double low = 0;
  double high = 0;
  double step = 0;
};

// One on/off function by Hamlib's name ("LOCK", "TUNER", "NB", "RIT").
struct FunctionCaps {
  std::string name;
  bool read = false;
  bool set = false;
};

// The meters a radio reports (RadioStatus holds their readings).
struct RadioMeters {
  bool sMeter = false;      // the signal strength, on receive
  bool power = false;       // the output power as a share of full power, while transmitting
  bool powerWatts = false;  // the output power in watts, while transmitting
  bool swr = false;         // the standing-wave ratio, while transmitting
  bool alc = false;         // the ALC reading, while transmitting

  bool Transmit() const { return power || powerWatts || swr || alc; }
  bool Any() const { return sMeter || Transmit(); }
};

// What one radio is and can do.
struct RadioCaps {
  std::string name;  // as the title shows it ("TS-850S", "Knwd <012>", "IC-7300")
  bool receiverOnly = false;
  std::vector<HertzRange> receive;   // the frequencies it tunes to
  std::vector<HertzRange> transmit;  // empty on a receiver
  std::vector<ModeInfo> modes;       // the modes it takes
  std::vector<ModeInfo> modeList;    // what its mode list offers, in order (its modes, as a rule)
  RadioFeatures has;
  RadioMeters meters;
  // How often the main screen reads the meters, seconds: what the line
  // allows beside the keys and the status poll.
  double meterPeriod = 0.25;
  OffsetCaps rit;
  OffsetCaps xit;
  // Megahertz digits of a typed frequency read without a point (2, or 3 on
  // the VHF/UHF radios); the readout shows as many as the top of its range needs.
  int megahertzDigits = 2;
  // A typed point ends the megahertz, however many digits come before it
  // ("144.3" is 144.3 MHz, "14.2" 14.2 MHz): radios that span HF and
  // VHF/UHF. Off: the Kenwood rule of megahertzDigits for a point as well.
  bool megahertzBeforePoint = false;
  // The radio's controls by Hamlib's names, in the order its Hamlib driver
  // lists them (on the Kenwood link what the program reads and sets on that
  // model: STRENGTH and RAWSTR through "SM" where the radio has it, LOCK
  // through "LK"). Find them with FindLevel / FindFunction / FindParameter.
  std::vector<LevelCaps> levels;
  std::vector<FunctionCaps> functions;
  std::vector<LevelCaps> parameters;
  // The Hamlib link: what the radio's rigctld answered to "\dump_state" and
  // "\dump_caps" (without the result line), for the program's own rig
  // server to give its clients; "" for none and on the Kenwood link.
  std::string dumpState;
  std::string dumpCaps;

  const LevelCaps* FindLevel(std::string_view levelName) const { return Find(levels, levelName); }
  const FunctionCaps* FindFunction(std::string_view functionName) const { return Find(functions, functionName); }
  const LevelCaps* FindParameter(std::string_view parameterName) const { return Find(parameters, parameterName); }

 private:
  template <typename T>
  static const T* Find(const std::vector<T>& list, std::string_view wanted) {
    for (const T& entry : list) {
      if (entry.name == wanted) return &entry;
    }
    return nullptr;
  }
};

// What a status read found. Each field is known (the radio reported it in
// this read) or unknown (std::nullopt: the radio lacks the read, its reply
// was short or bad, or the read stopped before it).
struct RadioStatus {
  std::optional<Vfo> vfo;          // what is in use
  std::optional<Hertz> frequency;  // of what is in use; on a memory channel the channel's
  std::optional<Hertz> vfoA;
  std::optional<Hertz> vfoB;
  std::optional<ModeId> mode;
  // The passband the radio reports with its mode (the Hamlib link), in hertz.
  std::optional<Hertz> passband;
  std::optional<bool> split;
  std::optional<Vfo> transmitVfo;
  std::optional<bool> rit;
  std::optional<bool> xit;
  std::optional<Hertz> ritOffset;  // the Kenwoods share one offset: both hold it
  std::optional<Hertz> xitOffset;
  std::optional<bool> lock;
  std::optional<bool> transmitting;
  // How the radio reports its transmitter keyed, where it tells more than
  // on/off (Hamlib's "t" answers 2 or 3 for the data input); unknown on a
  // radio that tells only on/off (then transmitting says it).
  std::optional<Keying> keying;
  std::optional<int> memoryChannel;
  // The meters, where a read asked for them (StatusRequest::meters) and the
  // radio reported them, in Hamlib's units: the S-meter in dB relative to S9
  // (S9 = 0, S0 = -54, S9+60 = 60; Hamlib's STRENGTH); the power as a share
  // of full power, 0 to 1 (RFPOWER_METER), and in watts
  // (RFPOWER_METER_WATTS); the SWR, 1 for a matched antenna; the ALC, 0 to 1.
  std::optional<int> sMeter;
  std::optional<double> power;
  std::optional<double> powerWatts;
  std::optional<double> swr;
  std::optional<double> alc;
  // The radio's own status text where its link has one (the Kenwood status
  // reply's first 35 characters), shown nowhere: a change in it has the
  // status fields redrawn even where no field above changed. Empty otherwise.
  std::string raw;
  // How many characters of raw the radio sent, to the end of the last field
  // it sent whole; the rest are blanks.
  int rawLength = 0;

  bool operator==(const RadioStatus&) const = default;
};

// Which parts of the status a read asks for.
struct StatusRequest {
  // Everything but the lock: the VFO in use, its frequency, mode, split,
  // RIT/XIT, transmitting.
  bool status = true;
  // The frequencies of both VFOs, not only of what is in use.
  bool bothVfos = true;
  bool lock = false;
  // The meters the radio has (RadioCaps::meters): the S-meter while it
  // receives, the transmit meters while it transmits (as the status of
  // this read, or the last one, says).
  bool meters = false;
  // Asked between the exchanges of the read (never after its last one);
  // true ends it there, what was not read yet stays unknown. Empty: the read
  // runs to its end.
  std::function<bool()> stop;
};

// A memory entry to put on the radio. Unknown fields are not set; the link
// skips what the radio lacks (split on a radio without it, a mode it does not
// take).
// A command of rigctld's protocol for the radio's own rigctld (the Hamlib
// link's PassThrough), and its answer.
struct RigctldRequest {
  std::string name;              // the long name without the backslash: "get_level", "send_morse"
  bool takesVfo = false;         // rigctld's VFO-aware form names a VFO before the arguments
  std::string vfo;               // the VFO to name there; "" for the one in use ("currVFO")
  std::vector<std::string> args; // as the client wrote them
};
struct RigctldReply {
  // The lines rigctld answered between its echo line and "RPRT n", as its
  // extended form gives them ("Power Status: 1", "-54").
  std::vector<std::string> lines;
  int code = 0;  // n of "RPRT n": 0, or Hamlib's error number (negative)
};

struct MemoryEntry {
  Vfo vfo = Vfo::kA;  // the VFO the entry receives on
  std::optional<Hertz> frequency;
  std::optional<Hertz> otherFrequency;  // of the other VFO (the transmit VFO when split)
  std::optional<ModeId> mode;
  bool split = false;
};

// How a link tells the program core that it waits or has failed; the core
// paints and asks, the link decides what follows.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // The radio has not answered for a while and the link keeps waiting: the
  // "I/O Waiting!" notice stands, with the device being tried while no radio
  // is identified yet (deviceTried, "" when one is). True when the user asked
  // to drop the link meanwhile (a key came while the notice stood; it is used up).
  virtual bool Waiting(std::string_view deviceTried) = 0;
  // The radio answers again after the notice: it goes.
  virtual void Answering(bool deviceWasShown) = 0;
  // The link has failed: "try again?" True for yes; false ends the program.
  // note says why the last try failed ("" for none); clearToSendLow: the
  // interface never raised its clear-to-send line.
  virtual bool AskToTryAgain(std::string_view note, bool clearToSendLow) = 0;
  // After a yes, while the link is rebuilt (the title bar with its clock).
  virtual void Reconnecting() = 0;
  // The link is back after a yes: the page in front paints itself again.
  virtual void Reconnected() = 0;
  // Between two tries to identify the radio (the clock in the title bar runs).
  virtual void Identifying() {}
  // The link starts to look for the radio on this device (the title bar names it).
  virtual void Trying(std::string_view device) { static_cast<void>(device); }
  // The radio is identified: the title names it at once, before its status is in.
  virtual void Identified() {}
  // What the radio has changed since it was identified (a read it stopped
  // answering, or answers again): the key help follows.
  virtual void CapsChanged() {}
};

// What the program asks of a radio. Every call follows the contract at the
// top of this file.
class Radio {
 public:
  virtual ~Radio() = default;

  // Opens the link's device ahead of Connect, so that one that cannot be
  // opened is told at once (false, and why in error); Connect then takes the
  // device opened. Links with nothing to open ahead open nothing.
  virtual bool Open(std::string& error) {
    error.clear();
    return true;
  }
  // Opens the link (or takes the device Open opened) and identifies the
  // radio; returns once it has answered (through the observer's dialog when
  // it does not).
  virtual void Connect() = 0;
  // Whether a radio is open and identified.
  virtual bool Connected() const = 0;
  // What the identified radio can do.
  virtual const RadioCaps& Caps() const = 0;

  // Reads the status as request asks.
  virtual RadioStatus ReadStatus(const StatusRequest& request) = 0;
  // The frequency of one VFO, read now.
  virtual std::optional<Hertz> ReadFrequency(Vfo vfo) = 0;
  // The mode alone, read now, where the radio has that read (has.modeRead).
  virtual std::optional<ModeId> ReadMode() { return std::nullopt; }

  virtual void SetFrequency(Vfo vfo, Hertz hertz) = 0;
  // VFO A, VFO B or memory mode.
  virtual void SelectVfo(Vfo vfo) = 0;
  virtual void SetMode(ModeId mode) = 0;
  virtual void SetSplit(bool on) = 0;
  virtual void SetRit(bool on) = 0;
  virtual void SetXit(bool on) = 0;
  // Steps the RIT/XIT offset by steps of the radio's (up for positive).
  virtual void StepOffset(int steps) = 0;
  virtual void ZeroOffset() = 0;
  virtual void SetLock(bool on) = 0;
  virtual void SetTransmit(bool on) = 0;
  // Puts a memory entry on the radio; between runs after each setting but
  // the last, so that the page's status refresh may come between them.
  virtual void RecallMemory(const MemoryEntry& entry, const std::function<void()>& between) = 0;
  // Drops what the radio still sends of earlier answers until its line is
  // quiet (after a setting it refused); nothing where the link cannot mix up answers.
  virtual void LetLineGoQuiet() = 0;

  // Puts the transmitter back on receive outside any exchange, awaiting
  // nothing (while the program blocks for one key and no exchange runs).
  virtual void ReceiveAtOnce() = 0;

  // The radio's controls. What the radio has is in its RadioCaps
  // (has.passband ..., levels, functions, parameters); a call for something
  // it lacks sends nothing and fails (nullopt / false). Like every call they
  // go out in order with the status reads and settings on the link's one
  // request queue; a read returns the radio's answer, nullopt when it gave
  // none or refused; a setting returns false where the radio refused it (on
  // the Kenwood link settings await no answer: true once sent, the next read
  // shows whether it took).
  //
  // Levels and parameters by Hamlib's name, values as numbers in Hamlib's
  // units (STRENGTH: dB above S9; RAWSTR: the radio's raw reading; RFPOWER,
  // AF, SQL: 0..1; KEYSPD: words a minute; RFPOWER_METER_WATTS: watts).
  virtual std::optional<double> ReadLevel(std::string_view /*name*/) { return std::nullopt; }
  virtual bool SetLevel(std::string_view /*name*/, double /*value*/) { return false; }
  // On/off functions by Hamlib's name.
  virtual std::optional<bool> ReadFunction(std::string_view /*name*/) { return std::nullopt; }
  virtual bool SetFunction(std::string_view /*name*/, bool /*on*/) { return false; }
  virtual std::optional<double> ReadParameter(std::string_view /*name*/) { return std::nullopt; }
  virtual bool SetParameter(std::string_view /*name*/, double /*value*/) { return false; }
  // Power on (1), off (0), standby (2), as Hamlib numbers it.
  virtual std::optional<int> ReadPower() { return std::nullopt; }
  virtual bool SetPower(int /*status*/) { return false; }
  // Morse: the text sent by the radio's keyer; stopped; waited for (returns
  // when the radio has sent it).
  virtual bool SendMorse(std::string_view /*text*/) { return false; }
  virtual bool StopMorse() { return false; }
  virtual bool WaitMorse() { return false; }
  // Plays one of the radio's voice memories (from 1).
  virtual bool PlayVoiceMemory(int /*number*/) { return false; }
  // The radio's clock as Hamlib writes it ("2027-01-03T22:15:00.000+00:00"); set from that form.
  virtual std::optional<std::string> ReadClock() { return std::nullopt; }
  virtual bool SetClock(std::string_view /*isoTime*/) { return false; }
  // The filter's passband in hertz (0: the radio names none Hamlib knows),
  // and the filter for a passband.
  virtual std::optional<Hertz> ReadPassband() { return std::nullopt; }
  virtual bool SetPassband(Hertz /*hertz*/) { return false; }
  // Selects a memory channel (the radio goes to memory mode as it does for it).
  virtual bool SelectMemoryChannel(int /*channel*/) { return false; }
  // One command of the radio's own language, without its terminator
  // ("FA", "FA00007074000"); its reply with the terminator ("FA00007074000;"),
  // "" for a command that has none, "?;" for one it refused; nullopt for no
  // answer. The
  // caller watches a transmit command sent this way as it watches Key.
  virtual std::optional<std::string> SendRaw(std::string_view /*command*/) { return std::nullopt; }
  // Keys the transmitter from the input the client asked for where the
  // radio has it (has.dataKeying); elsewhere as SetTransmit(true).
  // Keying::kOff is SetTransmit(false).
  virtual void Key(Keying keying) { SetTransmit(keying != Keying::kOff); }
  // The Hamlib link: one command of rigctld's protocol carried to the
  // radio's rigctld as it is, its answer as rigctld gave it; nullopt where
  // the link has no such server or it did not answer (the link then counts a
  // failure as for any read). The caller keeps to itself what must not
  // reach a shared rigctld (its VFO mode, separators, "\pause").
  virtual std::optional<RigctldReply> PassThrough(const RigctldRequest& /*request*/) {
    return std::nullopt;
  }

  // The bytes that put the radio back on receive (at most 32). The link arms
  // them itself (SetEmergencyReceive, with its own descriptor) for as long as
  // a transmitter keyed through it may be on the air, so that a signal or a
  // crash that ends the program writes them.
  virtual std::string_view EmergencyReceive() const = 0;
};

}  // namespace velmaro
