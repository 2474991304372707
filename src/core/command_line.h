#pragma once
// The command line of velmaro: options first, the remaining words are the
// program's command-line text (the port word).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/links/tcp_line_server.h"
#include "platform/real_platform.h"
#include "state/session.h"

namespace velmaro {

// Where the rig server listens for network clients.
struct ListenAddress {
  std::string address = "127.0.0.1";
  int port = 4532;
  // unix:PATH: a unix socket at this path in place of the TCP address.
  std::string unixPath;
};

// The words of the Hamlib link as the command line gave them.
struct HamlibWords {
  std::optional<std::string> rig;     // --rig: a Hamlib model number or name, or "kenwood"
  std::optional<std::string> speed;   // --speed, read by ChooseRadio
  std::optional<std::string> server;  // --rigctld: HOST:PORT of a running server
  // COM1's device when the command line named it (a device word or --com1).
  std::optional<std::string> device;
};

struct CommandLine {
  enum class Action { Run, Help, Version, ListRadios, Fail };
  Action action = Action::Run;
  SessionOptions session;
  TerminalOptions terminal;
  // --listen or VELMARO_LISTEN; nothing listens without them.
  std::optional<ListenAddress> listen;
  // --max-clients, --max-per-peer and --allow: the places and the peers let in.
  LineServerLimits serverLimits;
  // --flow and --trace.
  LinkOptions links;
  // --dir, else VELMARO_DIR: where VELMARO.CNF and the memory files live;
  // empty: the current directory.
  std::string directory;
  HamlibWords hamlib;
  // With Fail: what is wrong, as one line without the program name.
  std::string message;
};

// Looks up an environment variable; nullptr when it is not set.
using Environment = std::function<const char*(const char* name)>;

// Whether a path names a device that exists (a character device).
using DeviceExists = std::function<bool(const std::string& path)>;

// Parses the arguments after the program name. --comN beats --simulate,
// which beats VELMARO_COMn, which beats /dev/ttyS0 and /dev/ttyS1. A word
// that names a device (IsDeviceWord, or a name under /dev that deviceExists
// finds, such as ttyUSB0) is COM1's device, as with --com1, and stands as
// "COM1" in the command-line text, so that it selects COM1. Any other word
// must be a port word (IsPortWord). --listen beats VELMARO_LISTEN.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const Environment& environment,
                             const DeviceExists& deviceExists = nullptr);

// Whether a command-line word names a device rather than a port: it begins
// with "/" or "./" (or "../"), or is tcp:HOST:PORT, HOST:PORT, sim or sim:N.
bool IsDeviceWord(const std::string& word);

// Whether a command-line word chooses a port: 1, 2, or a run of them, after
// "COM" (in any case) or "/" and before a ":" (COM2, com1, /2, 12, COM2:).
bool IsPortWord(const std::string& word);

std::string UsageText();
std::string VersionText();

// The port after the command-line text: "2" anywhere selects port 2, else
// "1" anywhere port 1, else the port stays.
std::string PortForCommandLine(const std::string& commandLine, const std::string& port);

}  // namespace velmaro
