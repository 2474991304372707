#pragma once
// The text protocol of Hamlib's network rig daemon (rigctld 4.5), as a pure
// core: a client's lines in, the commands they hold out; a command and the
// radio behind a small interface in, the answer text out. No I/O, no clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  bool sMeter = false;      // "SM" reads the S-meter
  // Hamlib's S-meter calibration, raw readings to dB above S9 (none: raw x 4 - 54).
  bool sMeterTable = false;
  bool getLock = false, setLock = false;  // "u LOCK", "U LOCK" (through "LK")
  bool setFunc = false;                   // Hamlib's driver sets functions at all
  bool getMem = false, setMem = false;    // "e", "E"
  std::string hamlibName;                 // the model name Hamlib gives the radio ("TS-850")
  std::string modeDigits;   // the mode digits the radio takes, "123456"
  std::string_view dumpState;  // "\dump_state" as rigctld writes it
};

const RigCaps& RigCapsFor(int model);

// The radio as the protocol sees it: the state, and the operations a
// client may ask for. Each operation returns a RigError.
struct RigView {
  std::int64_t frequencyA = 0, frequencyB = 0;
  int vfo = 0;          // 0 VFO A, 1 VFO B, 2 memory
  int modeDigit = 0;    // the status digit, 0 none
  bool split = false;
  bool transmitting = false;
  bool rit = false;
  bool xit = false;
  int offset = 0;       // the RIT/XIT offset in Hz
  int memoryChannel = 0;
  // The status characters the radio sent in its last reply ("IF" counted):
  // a field beyond them is unknown.
  int statusLength = 35;
};

class RigAccess {
 public:
  virtual ~RigAccess() = default;
  // The state, current to within the last second; an error when it cannot be.
  virtual int Read(RigView& view) = 0;
  virtual int SetFrequency(int vfo, std::int64_t hertz) = 0;
  virtual int SetMode(int digit) = 0;
  virtual int SelectVfo(int vfo) = 0;
  virtual int SetTransmit(bool on) = 0;
  virtual int SetSplit(bool on) = 0;
  // Switches RIT or XIT (the other stays) and moves the shared offset to hertz.
  virtual int SetOffset(bool xit, bool on, int hertz) = 0;
  // The filter's passband in hertz ("FL"), and a filter for a passband.
  virtual int ReadPassband(int& hertz) = 0;
  virtual int SetPassband(int hertz) = 0;
  // The S-meter's raw reading ("SM").
  virtual int ReadSMeter(int& raw) = 0;
  // The dial lock ("LK").
  virtual int ReadLock(bool& on) = 0;
  virtual int SetLock(bool on) = 0;
  // Selects a memory channel ("MC").
  virtual int SelectMemory(int channel) = 0;
  // One command of the radio's own language, as a client wrote it, and its
  // reply (empty for a command that has none).
  virtual int SendRaw(const std::string& command, std::string& reply) = 0;
};

// What the client asked for the passband of each mode, kept for its
// answers as rigctld keeps it (0: the model's normal passband).
struct RigClientState {
  int passband[10] = {};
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

// The passband in hertz of the filter codes of an "FL" reply ("FL007007;"),
// 0 for codes Hamlib does not name; and the codes Hamlib sets for a passband.
int FilterPassband(std::string_view reply);
std::string_view FilterCodes(int hertz);

// The S-meter in Hamlib's units (dB above S9) from the raw reading of "SM".
int SMeterStrength(const RigCaps& caps, int raw);

}  // namespace velmaro
