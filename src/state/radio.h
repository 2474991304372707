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
  std::optional<bool> split;
  std::optional<Vfo> transmitVfo;
  std::optional<bool> rit;
  std::optional<bool> xit;
  std::optional<Hertz> ritOffset;  // the Kenwoods share one offset: both hold it
  std::optional<Hertz> xitOffset;
  std::optional<bool> lock;
  std::optional<bool> transmitting;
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

  // The bytes that put the radio back on receive (at most 32). The link arms
  // them itself (SetEmergencyReceive, with its own descriptor) for as long as
  // a transmitter keyed through it may be on the air, so that a signal or a
  // crash that ends the program writes them.
  virtual std::string_view EmergencyReceive() const = 0;
};

}  // namespace velmaro
