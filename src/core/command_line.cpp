/*
 * Turns the arguments after the program name, with a few environment variables, into one
 * CommandLine. Each option is looked up in a table whose entry says how a value is taken and which
 * function stores it in a Collected, so nothing is decided while options are still being read.
 * Once all arguments are split into options and words, the words become port text or COM1's
 * device, and options, simulation, variables and fixed defaults are weighed against each other.
 * Errors travel as strings, with "" for success, and the first one ends the parse as a Fail
 * result. The port itself is chosen separately, from the command-line text built here.
 */
#include "core/command_line.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "platform/links/link_opener.h"
#include "platform/links/posix_links.h"

namespace velmaro {

namespace {

// The model that --simulate puts on COM2: a transceiver with every function.
constexpr int kSecondSimulatedModel = 9;
// Models the simulated radio can report: the two digits of its "ID" reply.
constexpr int kLargestModel = 99;

// How an option takes its value: none; "--opt VALUE" or "--opt=VALUE"; only
// "--opt=VALUE"; "--opt" or "--opt=VALUE".
enum class Value { None, Required, Attached, Optional };

// What the options collect before the devices are chosen.
struct Collected {
  // Empty means not given, which is what lets a simulated radio or a variable fill in later. A
  // device word on the command line also ends up in com1.
  std::optional<std::string> com1, com2;
  // The model for COM1. Having a value at all is what puts simulated radios on both ports.
  std::optional<int> simulatedModel;
  // --simulate as the device of the Hamlib link: "sim" or "sim:MODEL".
  std::optional<std::string> simulatedWord;
  // --simulate=MODEL named a radio only the Hamlib link drives (2037, 3073).
  bool simulatedForHamlibOnly = false;
  // Optional, so that a setting nobody gave leaves the default in TerminalOptions alone and
  // SetColors can see a contradiction.
  std::optional<TerminalOptions::ColorMode> colors;
  std::optional<bool> sound;
  std::optional<ListenAddress> listen;
  // Starts with the server's own defaults; the options change single members in place, and the
  // whole is copied to the result.
  LineServerLimits serverLimits;
  std::optional<double> txLimit;
  std::optional<std::string> txLog;
  std::optional<bool> rtsCts;
  std::optional<std::string> trace, directory;
  HamlibWords hamlib;
  CommandLine::Action action = CommandLine::Action::Run;
};

// Applies one option's value; an error message, or "" when it is good.
using Apply = std::string (*)(Collected& collected, const std::optional<std::string>& value);

// One row of the option table. The parser enforces the value rule before it calls apply, so apply
// sees a value whenever the rule is Required or Attached, and none when it is None.
struct Option {
  std::string_view name;
  Value value;
  Apply apply;
};

// --rig=kenwood, in any case: the Kenwood link.
bool IsKenwoodWord(std::string_view word) {
  // Must stay in lower case: only the user's word is folded before the comparison.
  constexpr std::string_view kKenwood = "kenwood";
  if (word.size() != kKenwood.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 can have.
    if (std::tolower(static_cast<unsigned char>(word[i])) != kKenwood[i]) return false;
  }
  return true;
}

// Shared by the --simulate option itself and by the later check that refuses a Hamlib-only model
// without --rig, so both give the same wording.
std::string SimulateMessage(const std::string& value) {
  return "--simulate=MODEL takes a model number from 1 to 99 (1-9 the radios that --help lists, "
         "10-99 a radio without a name), not '" +
         value + "'";
}

// Reads one or two decimal digits, so the sum cannot overflow: "42" goes 4, then 4 * 10 + 2 = 42.
// "07" is 7; "0", "00", signs and longer texts give nothing.
std::optional<int> ModelNumber(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int model = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    model = model * 10 + (c - '0');
  }
  if (model < 1 || model > kLargestModel) return std::nullopt;
  return model;
}

// "[ADDR:]PORT" (an IPv6 address in brackets), or "unix:PATH"; an error
// message, or "".
std::string ParseListen(const std::string& text, ListenAddress& listen) {
  if (text.starts_with("unix:")) {
    // Five characters are the prefix alone, with no path behind it.
    if (text.size() == 5) return "a path after 'unix:', not '" + text + "'";
    listen.unixPath = text.substr(5);
    return "";
  }
  // The last colon separates the port, so the colons inside "[::1]:4532" stay with the address.
  const std::size_t colon = text.rfind(':');
  std::string address = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  // The brackets only keep an IPv6 address apart from the port and are dropped: "[::1]" becomes
  // "::1". "[]" becomes empty and is refused below.
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  int number = 0;
  for (char c : port) {
    // The size test comes before the next digit is added, so number never passes 655359 and cannot
    // overflow however long the text is.
    if (c < '0' || c > '9' || number > 65535) return "a port from 1 to 65535, not '" + port + "'";
    number = number * 10 + (c - '0');
  }
  // Catches what the loop lets through: no digits, zero, and a value that grew too large with its
  // last digit, as 108546 does from 10854.
  if (port.empty() || number < 1 || number > 65535) return "a port from 1 to 65535, not '" + port + "'";
  if (address.empty()) return "an address before ':', not '" + text + "'";
  // The TCP fields are written only after every check has passed, so a refused text leaves listen
  // as it was.
  listen.address = address;
  listen.port = number;
  return "";
}

// A whole number from low to high, or nothing.
std::optional<int> NumberIn(const std::string& text, int low, int high) {
  // At most six digits, and digits only, so stoi below can neither throw nor overflow. Signs and
  // blanks are refused too.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int number = std::stoi(text);
  if (number < low || number > high) return std::nullopt;
  return number;
}

// Repeating the same option is accepted; only the two different ones together are an error, in
// whichever order they come.
std::string SetColors(Collected& collected, TerminalOptions::ColorMode mode) {
  if (collected.colors && *collected.colors != mode) return "--mono and --color exclude each other";
  collected.colors = mode;
  return "";
}

// Help wins over every other action set by an option, wherever it stands among them.
std::string ShowHelp(Collected& collected, const std::optional<std::string>&) {
  collected.action = CommandLine::Action::Help;
  return "";
}

// Replaces Run and ListRadios but yields to Help, so "--version --help" and "--help --version"
// both show the help.
std::string ShowVersion(Collected& collected, const std::optional<std::string>&) {
  if (collected.action != CommandLine::Action::Help) collected.action = CommandLine::Action::Version;
  return "";
}

// The word is stored as given; whether it is the Kenwood link is decided after all options are
// read. Dereferencing value is allowed because the table marks --rig as Required.
std::string SetRig(Collected& collected, const std::optional<std::string>& value) {
  if (value->empty()) return "--rig needs a Hamlib model number or name (velmaro --list-radios), or kenwood";
  collected.hamlib.rig = *value;
  return "";
}

// Only an empty text is refused here. The speed stays text and is not checked as a number at this
// point.
std::string SetSpeed(Collected& collected, const std::optional<std::string>& value) {
  if (value->empty()) return "--speed needs bits per second";
  collected.hamlib.speed = *value;
  return "";
}

// Insists on something on both sides of the last colon, because ParseListen alone would take a
// bare port and fill in the loopback address.
std::string SetServer(Collected& collected, const std::optional<std::string>& value) {
  const std::size_t colon = value->rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value->size()) {
    return "--rigctld takes HOST:PORT, not '" + *value + "'";
  }
  // The port as --listen takes it (108546 would connect to port 43010).
  ListenAddress checked;
  // ParseListen serves only as a check here: its parsed address is thrown away and the text is
  // kept as the user wrote it.
  if (std::string error = ParseListen(*value, checked); !error.empty()) return "--rigctld takes HOST:PORT with " + error;
  collected.hamlib.server = *value;
  return "";
}

// The weakest of the three: it replaces only Run, so --help and --version win in either order.
std::string ListRadios(Collected& collected, const std::optional<std::string>&) {
  if (collected.action == CommandLine::Action::Run) collected.action = CommandLine::Action::ListRadios;
  return "";
}

// Names are compared whole, so the order of the rows does not matter and short forms need rows of
// their own. A handler marked Required or Attached may dereference its value unchecked; one marked
// Optional has to test it first. A new option also needs its line in UsageText.
const Option kOptions[] = {
    {"--com1", Value::Required,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (v->empty()) return "--com1 needs a device";
       c.com1 = *v;
       return "";
     }},
    {"--com2", Value::Required,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (v->empty()) return "--com2 needs a device";
       c.com2 = *v;
       return "";
     }},
    {"--simulate", Value::Optional,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       // A bare --simulate is model 1. A value that is no model from 1 to 99 leaves simulatedModel
       // empty, which leads to the second look below.
       c.simulatedModel = v ? ModelNumber(*v) : 1;
       // Keeps the number as typed, since a four-digit model survives only here: "--simulate=2037"
       // gives "sim:2037".
       c.simulatedWord = v ? "sim:" + *v : "sim";
       if (!c.simulatedModel) {
         // velmaro-sim's radios of today, for the Hamlib link alone.
         if (v && !v->empty() && v->size() <= 4 && v->find_first_not_of("0123456789") == std::string::npos &&
             SimulatorPlays(std::stoi(*v))) {
           // A placeholder, so that the option counts as a simulation. The number asked for is in
           // simulatedWord, and the flag makes ParseCommandLine refuse it unless --rig names a
           // Hamlib radio.
           c.simulatedModel = 1;
           c.simulatedForHamlibOnly = true;
           return "";
         }
         return SimulateMessage(*v);
       }
       return "";
     }},
    {"--listen", Value::Optional,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       // Carries the default address and port, which is what --listen without a value serves on.
       ListenAddress listen;
       if (v) {
         if (std::string error = ParseListen(*v, listen); !error.empty()) return "--listen takes " + error;
       }
       c.listen = listen;
       return "";
     }},
    {"--allow", Value::Attached,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (std::string error = ParseAllowList(*v, c.serverLimits.allow); !error.empty()) {
         return "--allow takes " + error;
       }
       return "";
     }},
    {"--max-clients", Value::Attached,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       const std::optional<int> n = NumberIn(*v, 1, TcpLineServer::kMaxPlaces);
       if (!n) return "--max-clients takes 1 to " + std::to_string(TcpLineServer::kMaxPlaces) + ", not '" + *v + "'";
       c.serverLimits.places = *n;
       return "";
     }},
    {"--max-per-peer", Value::Attached,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       const std::optional<int> n = NumberIn(*v, 1, TcpLineServer::kMaxPlaces);
       if (!n) return "--max-per-peer takes 1 to " + std::to_string(TcpLineServer::kMaxPlaces) + ", not '" + *v + "'";
       c.serverLimits.perPeer = *n;
       return "";
     }},
    {"--tx-limit", Value::Attached,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       const std::optional<int> n = NumberIn(*v, 1, 86400);
       if (!n) return "--tx-limit takes seconds from 1 to 86400, not '" + *v + "'";
       // The whole number of seconds, at most one day, is widened to the double that the session
       // option takes.
       c.txLimit = *n;
       return "";
     }},
    {"--tx-log", Value::Attached,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (v->empty()) return "--tx-log needs a file";
       c.txLog = *v;
       return "";
     }},
    {"--mono", Value::None,
     [](Collected& c, const std::optional<std::string>&) { return SetColors(c, TerminalOptions::ColorMode::Mono); }},
    {"--color", Value::None,
     [](Collected& c, const std::optional<std::string>&) { return SetColors(c, TerminalOptions::ColorMode::Color); }},
    {"--sound", Value::Attached,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       // Unlike the word kenwood after --rig, these words must be in lower case.
       if (*v == "bell") {
         c.sound = true;
       } else if (*v == "none") {
         c.sound = false;
       } else {
         return "--sound takes bell or none, not '" + *v + "'";
       }
       return "";
     }},
    {"--flow", Value::Required,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (*v == "rtscts") {
         c.rtsCts = true;
       } else if (*v == "none") {
         c.rtsCts = false;
       } else {
         return "--flow takes rtscts or none, not '" + *v + "'";
       }
       return "";
     }},
    {"--trace", Value::Required,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (v->empty()) return "--trace needs a file";
       c.trace = *v;
       return "";
     }},
    {"--dir", Value::Required,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (v->empty()) return "--dir needs a directory";
       c.directory = *v;
       return "";
     }},
    {"--rig", Value::Required, SetRig},
    {"--speed", Value::Required, SetSpeed},
    {"--rigctld", Value::Required, SetServer},
    {"--list-radios", Value::None, ListRadios},
    {"--help", Value::None, ShowHelp},
    {"-h", Value::None, ShowHelp},
    {"--version", Value::None, ShowVersion},
    {"-V", Value::None, ShowVersion},
};

// Exact match only: abbreviations such as "--sim" are unknown options. The pointer refers to the
// constant table and stays valid.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Starts from a fresh CommandLine, so a failed parse carries none of the settings read before the
// error.
CommandLine Failure(std::string message) {
  CommandLine result;
  result.action = CommandLine::Action::Fail;
  result.message = std::move(message);
  return result;
}

// The device of one port; named becomes true when the option or the
// variable named it.
std::string DeviceFor(const std::optional<std::string>& option, std::optional<std::string> simulated,
                      const Environment& environment, const char* variable, const char* fallback, bool& named) {
  if (option) {
    named = true;
    return *option;
  }
  // A simulated radio beats the variable but does not set named, since no particular device was
  // asked for.
  if (simulated) return *simulated;
  if (environment) {
    const char* value = environment(variable);
    // A variable set to an empty text counts as not set, and the fallback is used.
    if (value != nullptr && *value != '\0') {
      named = true;
      return value;
    }
  }
  return fallback;
}

// Where a bare device name (ttyUSB0) is looked for.
constexpr std::string_view kDeviceDirectory = "/dev/";

}  // namespace

// Works in two passes. The first applies options and gathers the other words; the second
// interprets those words and settles what beats what. Words must wait because an option that comes
// after them, such as --com1, can conflict with them.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const Environment& environment,
                             const DeviceExists& deviceExists) {
  Collected collected;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" are words, not options. After "--" everything is a word,
    // even with a dash in front.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Splits at the first equals sign, so a value may contain more of them: "--trace=a=b" names
    // the file "a=b". Without one, substr takes the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = FindOption(name);
    if (option == nullptr) return Failure("unknown option '" + name + "'");

    std::optional<std::string> value;
    // "--com1=" yields an empty value, which differs from no value: it does not take the next
    // argument, and the handler refuses it.
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    if (option->value == Value::None && value) return Failure(name + " takes no value");
    if (option->value == Value::Attached && !value) return Failure(name + "=VALUE needs its value");
    if (option->value == Value::Required && !value) {
      if (i + 1 >= args.size()) return Failure(name + " needs a value");
      // The next argument is taken whatever it looks like, even with a dash in front, and the
      // advanced index keeps it from being read again as an option or a word.
      value = args[++i];
    }
    if (std::string error = option->apply(collected, value); !error.empty()) return Failure(error);
  }

  CommandLine result;
  result.action = collected.action;
  std::optional<std::string> deviceWord;
  for (const std::string& word : words) {
    if (!result.session.commandLine.empty()) result.session.commandLine += ' ';
    // Has to come before the device test: "/2" chooses a port, yet its slash would also make it a
    // device word.
    if (IsPortWord(word)) {
      result.session.commandLine += word;
      continue;
    }
    std::string device = word;
    if (!IsDeviceWord(word)) {
      device = std::string(kDeviceDirectory) + word;
      // A bare name counts only if the caller's check finds it under /dev. Without a check to
      // call, every such word is refused, so a mistyped port does not pass silently.
      if (word.empty() || !deviceExists || !deviceExists(device)) {
        return Failure("'" + word + "' is neither a device (there is no " + device +
                       ") nor a port (COM1, COM2, 1 or 2)");
      }
    }
    if (deviceWord) {
      return Failure("two devices on the command line ('" + *deviceWord + "', '" + device +
                     "'): name COM2's with --com2");
    }
    // At this point com1 can only come from the option, as the device word is moved there after
    // the loop.
    if (collected.com1) return Failure("'" + word + "' and --com1 both name COM1's device");
    deviceWord = device;
    // "COM1" stands in for the device because PortForCommandLine looks for digits anywhere: the 2
    // in "/dev/ttyUSB2" would otherwise select COM2.
    result.session.commandLine += "COM1";
  }
  // From here on the device word has the same rank as --com1 and beats simulation and variables.
  if (deviceWord) collected.com1 = deviceWord;
  result.hamlib = collected.hamlib;
  // Takes only a device named on the command line; one from VELMARO_COM1 reaches the session
  // options but not the Hamlib words.
  result.hamlib.device = collected.com1;
  // With --rig, --simulate is the simulated radio behind Hamlib's driver.
  const bool hamlibRig = collected.hamlib.rig && !IsKenwoodWord(*collected.hamlib.rig);
  // The Hamlib-only models have no meaning on the Kenwood link, so they fail here. This waits
  // until all options are read because --rig may follow --simulate.
  if (collected.simulatedForHamlibOnly && !hamlibRig) {
    return Failure(SimulateMessage(collected.simulatedWord->substr(4)));
  }
  // A device given by a word or --com1 beats --simulate here as well.
  if (hamlibRig && !collected.com1 && collected.simulatedWord) result.hamlib.device = collected.simulatedWord;
  // Tests for any --rig, so --rig=kenwood together with --rigctld is refused too.
  if (result.hamlib.server && result.hamlib.rig) return Failure("--rig and --rigctld exclude each other");
  std::optional<std::string> simulated1, simulated2;
  if (collected.simulatedModel) {
    // With --simulate=4 COM1 becomes "sim:4" and COM2 "sim:9". DeviceFor still prefers a device
    // given for either port.
    simulated1 = "sim:" + std::to_string(*collected.simulatedModel);
    simulated2 = "sim:" + std::to_string(kSecondSimulatedModel);
  }
  // One flag for both ports: DeviceFor only ever sets it, so it ends true when either device was
  // named by an option or a variable.
  bool& named = result.session.deviceNamed;
  result.session.com1Device = DeviceFor(collected.com1, simulated1, environment, "VELMARO_COM1", "/dev/ttyS0", named);
  result.session.com2Device = DeviceFor(collected.com2, simulated2, environment, "VELMARO_COM2", "/dev/ttyS1", named);
  result.listen = collected.listen;
  // The variable is not even read when --listen was given, so a bad text in it cannot fail such a
  // start.
  if (!result.listen && environment) {
    const char* value = environment("VELMARO_LISTEN");
    if (value != nullptr && *value != '\0') {
      ListenAddress listen;
      if (std::string error = ParseListen(value, listen); !error.empty()) {
        return Failure("VELMARO_LISTEN takes " + error);
      }
      result.listen = listen;
    }
  }
  result.serverLimits = collected.serverLimits;
  // From here on only options that were given overwrite a member; the others keep the defaults of
  // their own structures.
  if (collected.txLimit) result.session.txLimitSeconds = *collected.txLimit;
  if (collected.txLog) result.session.txLogPath = *collected.txLog;
  if (collected.colors) result.terminal.colors = *collected.colors;
  if (collected.sound) result.terminal.sound = *collected.sound;
  if (collected.rtsCts) result.links.rtsCts = *collected.rtsCts;
  if (collected.trace) result.links.tracePath = *collected.trace;
  if (collected.directory) {
    result.directory = *collected.directory;
  } else if (environment) {
    const char* value = environment("VELMARO_DIR");
    // An empty variable leaves the directory empty, which stands for the current directory, the
    // same as an unset one.
    if (value != nullptr) result.directory = value;
  }
  return result;
}

// Judges the spelling alone and never looks at the file system, so "/dev/none" is a device word
// and has to fail later, when it is used.
bool IsDeviceWord(const std::string& word) {
  if (word.starts_with("/") || word.starts_with("./") || word.starts_with("../")) return true;
  if (word == "sim" || word.starts_with("sim:") || word.starts_with("tcp:")) return true;
  return IsHostAndPort(word);
}

// Strips one prefix, COM or a slash but not both, and one trailing colon, and then wants only the
// digits 1 and 2: "COM2:" leaves "2", "/12" leaves "12". "COM" alone leaves nothing and is
// refused, as is "COM3".
bool IsPortWord(const std::string& word) {
  std::string_view rest = word;
  if (rest.size() >= 3 && (rest[0] == 'C' || rest[0] == 'c') && (rest[1] == 'O' || rest[1] == 'o') &&
      (rest[2] == 'M' || rest[2] == 'm')) {
    rest.remove_prefix(3);
  } else if (rest.starts_with('/')) {
    rest.remove_prefix(1);
  }
  if (rest.ends_with(':')) rest.remove_suffix(1);
  return !rest.empty() && rest.find_first_not_of("12") == std::string_view::npos;
}

// The defaults and ranges in this text are written by hand, such as port 4532 and 86400's
// neighbours in the option table, so a change to a default, a range or an option has to be
// repeated here.
std::string UsageText() {
  return "Usage: velmaro [--com1 DEV] [--com2 DEV] [--simulate[=MODEL]]\n"
         "               [--flow=rtscts|none] [--trace FILE] [--dir DIR]\n"
         "               [--listen[=[ADDR:]PORT | =unix:PATH]] [--allow=ADDR/BITS,...]\n"
         "               [--max-clients=N] [--max-per-peer=N]\n"
         "               [--tx-limit=SECONDS] [--tx-log=FILE]\n"
         "               [--mono | --color] [--sound=bell|none]\n"
         "               [--rig=MODEL [--speed=BAUD] | --rigctld=HOST:PORT]\n"
         "               [--list-radios]\n"
         "               [-h | --help] [-V | --version] [WORD | DEV ...]\n"
         "\n"
         "Controls a Kenwood transceiver or receiver over a serial line, full screen.\n"
         "\n"
         "Options:\n"
         "  --com1 DEV          the device of COM1 (else $VELMARO_COM1, else /dev/ttyS0)\n"
         "  --com2 DEV          the device of COM2 (else $VELMARO_COM2, else /dev/ttyS1)\n"
         "  --simulate[=MODEL]  a simulated radio on both ports: COM1 the model MODEL\n"
         "                      (1 to 99, default 1), COM2 the model 9; with --rig, the\n"
         "                      device sim (sim:MODEL, also 2037 or 3073) behind Hamlib\n"
         "  --flow=rtscts|none  RTS/CTS flow control and the clear-to-send wait (default),\n"
         "                      or none, for a cable with only transmit, receive, ground\n"
         "  --trace FILE        write every byte sent and received, with its time, to FILE\n"
         "  --dir DIR           the directory of VELMARO.CNF and the memory files (else\n"
         "                      $VELMARO_DIR, else the current directory)\n"
         "  --listen[=[ADDR:]PORT]  serve the radio to Hamlib programs (rigctld protocol,\n"
         "                      no authentication; else $VELMARO_LISTEN); --listen alone\n"
         "                      is 127.0.0.1:4532; unix:PATH a unix socket only you can\n"
         "                      reach (mode 0600), to forward with ssh\n"
         "  --allow=192.168.1.0/24[,ADDR/BITS...]  the peers let in when the --listen\n"
         "                      address is not a loopback one (needed then; others are\n"
         "                      closed and noted in the trace)\n"
         "  --max-clients=64    places for network clients (1 to 512, default 64); when\n"
         "                      all are taken, the one idle longest yields to a newcomer\n"
         "  --max-per-peer=16   places one remote address may hold (default 16)\n"
         "  --tx-limit=120      back to receive after so many seconds of transmit\n"
         "  --tx-log=FILE       append one line per transmission to FILE (UTC start,\n"
         "                      seconds, frequency in Hz, mode, who keyed it)\n"
         "  --rig=MODEL         the radio through Hamlib's rigctld (started by VELMARO on\n"
         "                      COM1's device): a Hamlib model number or name as\n"
         "                      --list-radios prints it (--rig=IC-7300, --rig=3073);\n"
         "                      remembered in VELMARO.RIG; --rig=kenwood: the Kenwood link\n"
         "  --speed=BAUD        the serial speed for rigctld (default: the model's)\n"
         "  --rigctld=HOST:PORT  a rigctld (or VELMARO --listen) that already runs\n"
         "  --list-radios       the models Hamlib has, then exit\n"
         "  --mono, --color     a monochrome or a colour screen (default: as the terminal)\n"
         "  --sound=bell|none   tones as the terminal bell (default) or none\n"
         "  -h, --help          this text\n"
         "  -V, --version       the version\n"
         "  WORD ...            the port: COM1, COM2, 1, 2 (/2, 12, COM2:); a 2 anywhere\n"
         "                      selects COM2, else a 1 COM1, else the port saved in\n"
         "                      VELMARO.CNF is used (COM1 without one); other words are\n"
         "                      refused\n"
         "  DEV                 a word that is a device (below, or a name under /dev) is\n"
         "                      COM1's device and selects COM1: velmaro ttyUSB0\n"
         "\n"
         "Devices (DEV):\n"
         "  /dev/ttyUSB0, ./pty  a serial device or a pty: 4800 bit/s, 8 data bits, no\n"
         "                      parity, 2 stop bits, RTS/CTS unless --flow=none; held\n"
         "                      exclusively while VELMARO runs\n"
         "  tcp:HOST:PORT, HOST:PORT  a raw TCP serial bridge (tcp:[IPv6]:PORT too)\n"
         "  sim, sim:MODEL      the built-in simulated radio (velmaro-sim); with --rig,\n"
         "                      velmaro-sim as that radio behind Hamlib's driver at its\n"
         "                      own speed (velmaro --rig=IC-7300 sim, --rig=TS-590SG sim),\n"
         "                      sim:MODEL then also 2037 (TS-590SG) or 3073 (IC-7300)\n"
         "\n"
         "Models (the number the radio reports to ID):\n"
         "  1 TS-940S  2 TS-811  3 TS-711  4 TS-440S  5 R5000 (receiver)  6 TS-140S\n"
         "  7 TS-790A  8 TS-950S  9 TS-850S\n"
         "\n"
         "Environment:\n"
         "  VELMARO_COM1, VELMARO_COM2  the devices when --com1, --com2 are not given\n"
         "  VELMARO_DIR         the directory of the files when --dir is not given\n"
         "  VELMARO_LISTEN      [ADDR:]PORT to listen on when --listen is not given\n"
         "  NO_COLOR            set: the monochrome screen (unless --color)\n"
         "  TERM                the terminal's type; it must be able to place the cursor\n"
         "\n"
         "Exit status:\n"
         "  0    the exit was confirmed (VELMARO.CNF saved), or --help, --version\n"
         "  1    a bad option; a device, directory or --listen address that cannot\n"
         "       be used; a terminal that cannot show the screen; \"N\" in the\n"
         "       link-failure dialog; settings that could not be saved; a --rig that\n"
         "       names no radio or several; no rigctld for --rig\n"
         "  128+N  ended by signal N: 130 Ctrl+C (SIGINT), 129 SIGHUP, 143 SIGTERM\n"
         "\n"
         "See velmaro(1) and README.md for the keys and how to connect a radio.\n";
}

std::string VersionText() { return std::string("velmaro ") + VELMARO_VERSION + "\n"; }

// The 2 is tested first, so "12" and "COM1 COM2" both give port 2. A text with neither digit, such
// as an empty one, returns the port passed in.
std::string PortForCommandLine(const std::string& commandLine, const std::string& port) {
  if (commandLine.find('2') != std::string::npos) return "2";
  if (commandLine.find('1') != std::string::npos) return "1";
  return port;
}

}  // namespace velmaro
