#pragma once
// The text protocol of Hamlib's network rig daemon (rigctld 4.5), as a pure
// core: a client's lines in, the commands they hold out; a command and the
// radio behind a small interface in, the answer text out. No I/O, no clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/radio.h"

namespace velmaro {

// Hamlib's error numbers, as "RPRT -n" reports them.
enum RigError : int {
  kRigOk = 0,
  kRigInvalid = 1,       // invalid parameter
  kRigTimedOut = 5,      // communication timed out
  kRigIoError = 6,       // the link failed
  kRigProtocol = 8,      // protocol error
  kRigRejected = 9,      // command rejected by the radio
  kRigNotAvailable = 11, // the radio lacks the function
  kRigBusBusy = 14,      // the radio is busy with the program's own work
};

enum class RigVerb {
  kGetFreq,
  kSetFreq,
  kGetMode,
  kSetMode,
  kGetVfo,
  kSetVfo,
  kGetPtt,
  kSetPtt,
  kGetSplitVfo,
  kSetSplitVfo,
  kGetSplitFreq,
  kSetSplitFreq,
  kGetSplitMode,
  kSetSplitMode,
  kGetRit,
  kSetRit,
  kGetXit,
  kSetXit,
  kGetPowerstat,
  kChkVfo,
  kDumpState,
  kGetVfoInfo,
  kGetLockMode,
  kSetLockMode,
  kQuit,
  kGetSplitFreqMode,
  kSetSplitFreqMode,
  kGetMem,
  kSetMem,
  kGetRigInfo,
  kGetFunc,
  kSetFunc,
  kGetLevel,
  kSendRaw,
  kSetVfoOpt,
  kGetModeBandwidths,
  // A command rigctld knows that the radio lacks.
  kLacking,
};

struct RigCommand {
  RigVerb verb = RigVerb::kLacking;
  std::string_view name;  // the long name, "get_freq"
  std::vector<std::string> args;
  // The VFO that a client in VFO mode ("\set_vfo_opt 1") names before the
  // arguments ("f VFOB"); empty otherwise.
  std::string vfo;
  // The extended response's separator ('\n' for "+"); 0 for the plain form.
  char separator = 0;
  // The command acts on a VFO: in VFO mode its VFO comes before the arguments.
  bool takesVfo = false;
};

// Splits a client's lines into commands as rigctld reads them: several
// one-letter commands may follow each other ("fmv"), a long form starts with
// a backslash ("\get_freq"), a leading "+", ";", "|" or "," asks for the
// extended response, and a command whose arguments run past the end of its
// line takes them from the next line, but a first argument "?" (the list of
// what the command takes) ends them. After "\set_vfo_opt 1" each command
// that acts on a VFO names it first. What rigctld does not know is skipped
// without an answer, as rigctld does; Unknown() counts it.
class RigCommandReader {
 public:
  std::vector<RigCommand> Take(std::string_view line);
  // Commands skipped as unknown since the last command that was known.
  int Unknown() const { return unknown_; }

 private:
  std::optional<RigCommand> pending_;
  std::size_t argsNeeded_ = 0;
  bool vfoNeeded_ = false;   // the pending command's VFO is still to come
  bool restOfLine_ = false;  // its one argument is the rest of the line
  bool vfoMode_ = false;
  char separator_ = 0;
  int unknown_ = 0;
};

// What a model offers a client: the radio's facts from the model table, and
// split only where Hamlib's driver offers it.
struct RigCaps {
  int model = 0;            // the number the radio reports to "ID"
  bool transmitter = true;  // false: the R5000
  bool split = true;
  bool rit = true;
  bool xit = true;
  bool memory = true;       // "V MEM" selects the memory function
  bool filter = false;      // the passband is the radio's filter, read and set with "FL"
  bool sMeter = false;      // the S-meter is read (STRENGTH, RAWSTR)
  bool getLock = false, setLock = false;  // "u LOCK", "U LOCK" (through "LK")
  bool setFunc = false;                   // Hamlib's driver sets functions at all
  bool getMem = false, setMem = false;    // "e", "E"
  std::string hamlibName;                 // the model name Hamlib gives the radio ("TS-850")
  std::string modeDigits;   // the mode digits the radio takes, "123456"
  // The modes a client names, by Hamlib's names: a Kenwood's by its digits,
  // a radio behind rigctld's as its rigctld names them ("PKTUSB").
  std::vector<ModeInfo> modes;
  std::string_view dumpState;  // "\dump_state" as rigctld writes it
  // A radio behind Hamlib's rigctld: the text its rigctld gave to "\dump_caps"
  // (without the result line), "" when it gave none.
  std::string_view dumpCaps;
  bool behindRigctld = false;  // false: a Kenwood, answered from the recordings
};

const RigCaps& RigCapsFor(int model);

// The radio as the protocol sees it: the state, and the operations a
// client may ask for. Each operation returns a RigError.
struct RigView {
  std::int64_t frequencyA = 0, frequencyB = 0;
  int vfo = 0;          // 0 VFO A, 1 VFO B, 2 memory
  int modeDigit = 0;    // the mode's ModeId (on a Kenwood its status digit), 0 none
  bool split = false;
  bool transmitting = false;
  bool rit = false;
  bool xit = false;
  int offset = 0;       // the RIT/XIT offset in Hz
  int memoryChannel = 0;
  // The status characters the radio sent in its last reply ("IF" counted):
  // a field beyond them is unknown.
  int statusLength = 35;
  // The passband the radio reported with its mode (a radio behind rigctld);
  // -1 when it reports none.
  int passband = -1;
  // How the radio reports its transmitter keyed (Hamlib's 0-3), -1 where
  // it tells only on or off (transmitting).
  int keying = -1;
};

class RigAccess {
 public:
  virtual ~RigAccess() = default;
  // The state, current to within the last second; an error when it cannot be.
  virtual int Read(RigView& view) = 0;
  virtual int SetFrequency(int vfo, std::int64_t hertz) = 0;
  virtual int SetMode(int mode) = 0;  // a ModeId
  virtual int SelectVfo(int vfo) = 0;
  // 0 receive; 1, 2, 3 keyed as Hamlib's "T n" asks (microphone, both, data).
  virtual int SetTransmit(int keying) = 0;
  virtual int SetSplit(bool on) = 0;
  // Switches RIT or XIT (the other stays) and moves the shared offset to hertz.
  virtual int SetOffset(bool xit, bool on, int hertz) = 0;
  // The filter's passband in hertz, and a filter for a passband.
  virtual int ReadPassband(int& hertz) = 0;
  virtual int SetPassband(int hertz) = 0;
  // A level the radio reads, by Hamlib's name ("STRENGTH": dB above S9,
  // "RAWSTR": the raw reading).
  virtual int ReadLevel(std::string_view name, int& value) = 0;
  // The dial lock.
  virtual int ReadLock(bool& on) = 0;
  virtual int SetLock(bool on) = 0;
  // Selects a memory channel.
  virtual int SelectMemory(int channel) = 0;
  // One command of the radio's own language, as a client wrote it, and its
  // reply (empty for a command that has none).
  virtual int SendRaw(const std::string& command, std::string& reply) = 0;
  // A radio behind rigctld: the command carried to its rigctld, the lines
  // of its answer (between the echo and "RPRT n") and its result.
  virtual int PassThrough(const RigCommand& command, std::vector<std::string>& lines) {
    (void)command;
    lines.clear();
    return kRigNotAvailable;
  }
};

// What the client asked for the passband of each mode, kept for its
// answers as rigctld keeps it (0: the model's normal passband).
struct RigClientState {
  int passband[32] = {};  // by ModeId
  // rigctld's lock mode: kept and reported, it changes nothing here.
  int lockMode = 0;
};

struct RigAnswer {
  std::string text;
  bool close = false;  // "q": the connection ends after the text
};

RigAnswer AnswerCommand(const RigCommand& command, const RigCaps& caps, RigAccess& rig,
                        RigClientState& client);

// The answer that reports a command failed with the error, in its form.
std::string ErrorAnswer(const RigCommand& command, int error);

// The normal passband of a mode digit for a model, from its "\dump_state".
int NormalPassband(const RigCaps& caps, int modeDigit);

// Whether a command goes to the radio's own rigctld as it is (a radio
// behind rigctld) rather than being carried out here from the state: what
// the server does not keep itself (levels, functions, parameters, power,
// morse, voice memories, the clock, the info and lists of the radio).
bool PassedThrough(const RigCommand& command);

// Hamlib's name of a mode among the caps' modes ("" for none), and the
// mode of a name (-1 for none the radio has).
std::string_view ModeNameOf(const RigCaps& caps, int mode);
int ModeOfName(const RigCaps& caps, std::string_view name);

}  // namespace velmaro
