#pragma once
// The client side of Hamlib's rigctld protocol, as a pure core: the request
// lines the Hamlib link sends, the answers it reads back, and the radio's
// capabilities from rigctld's "\dump_caps". No I/O, no clock.
//
// Every request is sent in the extended form ("+f VFOA"): its answer echoes
// the command on its first line and always ends with "RPRT n", so answers are
// framed alike whatever the command, and a read that fails ("RPRT -5") is
// told from one that answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/radio.h"

namespace velmaro {

// Hamlib's error numbers that the link tells apart.
inline constexpr int kHamlibOk = 0;
inline constexpr int kHamlibNotImplemented = -1;
inline constexpr int kHamlibTimedOut = -5;
inline constexpr int kHamlibNotAvailable = -11;

// One answer of the extended form.
struct HamlibAnswer {
  std::string echo;                // the first line: "get_freq: VFOA"
  std::vector<std::string> lines;  // the lines between the echo and "RPRT"
  int code = 0;                    // n of "RPRT n"
  // The value after "Key: " on the first line that has it.
  std::optional<std::string> Field(std::string_view key) const;
};

// Splits what the server sends into answers. A line longer than
// kLongestLine or an answer of more than kMostLines lines is junk: Failed()
// is set and stays until Reset().
class HamlibAnswerReader {
 public:
  static constexpr std::size_t kLongestLine = 8192;
  static constexpr std::size_t kMostLines = 2000;
  // Takes one byte; true when it completed an answer (Take gives it).
  bool Feed(char byte);
  HamlibAnswer Take();
  bool Failed() const { return failed_; }
  void Reset();

 private:
  std::string line_;
  HamlibAnswer answer_;
  bool lineStarted_ = false;  // the echo line has come
  HamlibAnswer done_;
  bool failed_ = false;
};

// The reads of a status, each one request.
enum class HamlibRead : std::uint8_t {
  kFrequencyA,
  kFrequencyB,
  kFrequency,  // of what is in use (a server without the VFO-aware form)
  kMode,
  kVfo,
  kSplit,
  kRitOffset,
  kXitOffset,
  kRitOn,
  kXitOn,
  kLock,
  kTransmit,
  kMemoryChannel,
};
inline constexpr int kHamlibReadCount = 13;

// The request line of a read; vfoMode: the server takes the VFO-aware form
// ("\chk_vfo" answered 1), in which every command names its VFO.
std::string ReadRequest(HamlibRead read, bool vfoMode);
// What one answer of a read tells; the fields it does not touch stay.
void ApplyRead(HamlibRead read, const HamlibAnswer& answer, RadioStatus& status);

// Hamlib's name of a VFO, and back ("VFOA", "Main" and "MEM" among them).
std::string_view HamlibVfoName(Vfo vfo);
std::optional<Vfo> VfoOfHamlibName(std::string_view name);

// The settings.
std::string SetFrequencyRequest(Vfo vfo, Hertz hertz, bool vfoMode);
std::string SelectVfoRequest(Vfo vfo, bool vfoMode);
// A passband of -1 leaves the radio's filter as it is.
std::string SetModeRequest(std::string_view hamlibMode, bool vfoMode, Hertz passband = -1);
// Split on: transmit on the VFO other than receiveVfo.
std::string SetSplitRequest(bool on, Vfo receiveVfo, bool vfoMode);
std::string SetFunctionRequest(std::string_view function, bool on, bool vfoMode);
std::string SetOffsetRequest(bool xit, Hertz hertz, bool vfoMode);
std::string SetTransmitRequest(bool on, bool vfoMode);
// Keyed as Hamlib's "T n" asks (1 microphone, 2 both, 3 the data input).
std::string KeyRequest(Keying keying, bool vfoMode);
// A command of rigctld's protocol as a request in the extended form; "" for
// one that cannot be one line (a line end in an argument).
std::string PassThroughRequest(const RigctldRequest& request, bool vfoMode);
std::string SetMemoryChannelRequest(int channel, bool vfoMode);
// The receive command as the signal handler writes it: plain, no answer read.
std::string TransmitOffBytes(bool vfoMode);

// Hamlib's mode names and the program's mode ids.
ModeId ModeOfHamlibName(std::string_view name);
// The Hamlib name of a mode among the radio's; "" when it has none.
std::string_view HamlibNameOfMode(const RadioCaps& caps, ModeId mode);

// What "\dump_caps" tells that the link needs.
struct HamlibCaps {
  std::string modelName;
  std::string maker;
  std::vector<std::string> modes;  // "Mode list:" in Hamlib's order
  std::vector<HertzRange> receive;
  std::vector<HertzRange> transmit;
  Hertz maxRit = 0, maxXit = 0;
  std::vector<std::string> getFunctions, setFunctions;
  bool getVfo = false, setVfo = false;
  bool getPtt = false, setPtt = false;
  bool getSplit = false, setSplit = false;
  bool getRit = false, setRit = false;
  bool getXit = false, setXit = false;
  bool setMemory = false, getMemory = false, memoryVfo = false;
  bool hasMemories = false;  // "Memories:" lists a channel range
  bool memoryInVfoList = false;
  // The levels and parameters with their ranges ("KEYSPD(6..48/1)"), read
  // and set; power, morse, voice memories.
  std::vector<LevelCaps> getLevels, setLevels, getParameters, setParameters;
  bool getPower = false, setPower = false;
  bool morse = false, voice = false;
  // How long the driver waits for the radio's answer and how many times it
  // asks again ("timeout 1000mS, 3 retry"); 0 and 0 where not told.
  double timeoutSeconds = 0;
  int retries = 0;
};
// The longest offset, time-out and retry count the link believes of a
// server; larger values are taken as these.
inline constexpr Hertz kLargestOffset = 100'000;
inline constexpr double kLongestDriverTimeout = 30;
inline constexpr int kMostDriverRetries = 20;
// How long rigctld may take to answer one request that goes to the radio:
// its time-out times its tries; 0 where the server did not tell its timing.
double DriverAnswerSeconds(const HamlibCaps& caps);
HamlibCaps ParseDumpCaps(std::string_view text);
// The entries of a "Get level:" line: "KEYSPD(6..48/1) AF(0..0/0)".
std::vector<LevelCaps> ParseLevelList(std::string_view text);
// The same from "\dump_state" (a server without "\dump_caps", the
// program's own among them): ranges, modes, offset limits, functions and
// the VFO and PTT flags; the name is the model's number.
HamlibCaps ParseDumpStateCaps(std::string_view text);

// The program's record of the radio: title name, modes by id (sorted), the
// ranges, the features the reads and settings allow. ritStep: the offset
// step where it is known (Hamlib does not tell it), else 10 Hz.
RadioCaps RadioCapsOf(const HamlibCaps& hamlib, Hertz ritStep);

}  // namespace velmaro
