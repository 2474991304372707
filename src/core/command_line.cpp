#include "core/command_line.h"

#include <optional>
#include <string_view>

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
  std::optional<std::string> com1, com2;
  std::optional<int> simulatedModel;
  std::optional<TerminalOptions::ColorMode> colors;
  std::optional<bool> sound;
  std::optional<ListenAddress> listen;
  CommandLine::Action action = CommandLine::Action::Run;
};

// Applies one option's value; an error message, or "" when it is good.
using Apply = std::string (*)(Collected& collected, const std::optional<std::string>& value);

struct Option {
  std::string_view name;
  Value value;
  Apply apply;
};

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

// "[ADDR:]PORT" (an IPv6 address in brackets); an error message, or "".
std::string ParseListen(const std::string& text, ListenAddress& listen) {
  const std::size_t colon = text.rfind(':');
  std::string address = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  int number = 0;
  for (char c : port) {
    if (c < '0' || c > '9' || number > 65535) return "a port from 1 to 65535, not '" + port + "'";
    number = number * 10 + (c - '0');
  }
  if (port.empty() || number < 1 || number > 65535) return "a port from 1 to 65535, not '" + port + "'";
  if (address.empty()) return "an address before ':', not '" + text + "'";
  listen.address = address;
  listen.port = number;
  return "";
}

std::string SetColors(Collected& collected, TerminalOptions::ColorMode mode) {
  if (collected.colors && *collected.colors != mode) return "--mono and --color exclude each other";
  collected.colors = mode;
  return "";
}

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
       c.simulatedModel = v ? ModelNumber(*v) : 1;
       if (!c.simulatedModel) return "--simulate=MODEL takes a model number from 1 to 99, not '" + *v + "'";
       return "";
     }},
    {"--listen", Value::Optional,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       ListenAddress listen;
       if (v) {
         if (std::string error = ParseListen(*v, listen); !error.empty()) return "--listen takes " + error;
       }
       c.listen = listen;
       return "";
     }},
    {"--mono", Value::None,
     [](Collected& c, const std::optional<std::string>&) { return SetColors(c, TerminalOptions::ColorMode::Mono); }},
    {"--color", Value::None,
     [](Collected& c, const std::optional<std::string>&) { return SetColors(c, TerminalOptions::ColorMode::Color); }},
    {"--sound", Value::Attached,
     [](Collected& c, const std::optional<std::string>& v) -> std::string {
       if (*v == "bell") {
         c.sound = true;
       } else if (*v == "none") {
         c.sound = false;
       } else {
         return "--sound takes bell or none, not '" + *v + "'";
       }
       return "";
     }},
    {"--help", Value::None,
     [](Collected& c, const std::optional<std::string>&) -> std::string {
       c.action = CommandLine::Action::Help;
       return "";
     }},
    {"--version", Value::None,
     [](Collected& c, const std::optional<std::string>&) -> std::string {
       if (c.action != CommandLine::Action::Help) c.action = CommandLine::Action::Version;
       return "";
     }},
};

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

CommandLine Failure(std::string message) {
  CommandLine result;
  result.action = CommandLine::Action::Fail;
  result.message = std::move(message);
  return result;
}

std::string DeviceFor(const std::optional<std::string>& option, std::optional<std::string> simulated,
                      const Environment& environment, const char* variable, const char* fallback) {
  if (option) return *option;
  if (simulated) return *simulated;
  if (environment) {
    const char* value = environment(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return fallback;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const Environment& environment) {
  Collected collected;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = FindOption(name);
    if (option == nullptr) return Failure("unknown option '" + name + "'");

    std::optional<std::string> value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    if (option->value == Value::None && value) return Failure(name + " takes no value");
    if (option->value == Value::Attached && !value) return Failure(name + "=VALUE needs its value");
    if (option->value == Value::Required && !value) {
      if (i + 1 >= args.size()) return Failure(name + " needs a value");
      value = args[++i];
    }
    if (std::string error = option->apply(collected, value); !error.empty()) return Failure(error);
  }

  CommandLine result;
  result.action = collected.action;
  for (const std::string& word : words) {
    if (!result.session.commandLine.empty()) result.session.commandLine += ' ';
    result.session.commandLine += word;
  }
  std::optional<std::string> simulated1, simulated2;
  if (collected.simulatedModel) {
    simulated1 = "sim:" + std::to_string(*collected.simulatedModel);
    simulated2 = "sim:" + std::to_string(kSecondSimulatedModel);
  }
  result.session.com1Device = DeviceFor(collected.com1, simulated1, environment, "VELMARO_COM1", "/dev/ttyS0");
  result.session.com2Device = DeviceFor(collected.com2, simulated2, environment, "VELMARO_COM2", "/dev/ttyS1");
  result.listen = collected.listen;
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
  if (collected.colors) result.terminal.colors = *collected.colors;
  if (collected.sound) result.terminal.sound = *collected.sound;
  return result;
}

std::string UsageText() {
  return "Usage: velmaro [--com1 DEV] [--com2 DEV] [--simulate[=MODEL]] [--mono | --color]\n"
         "               [--sound=bell|none] [--listen[=[ADDR:]PORT]] [--help] [--version]\n"
         "               [WORD ...]\n"
         "\n"
         "Controls a Kenwood transceiver or receiver over a serial line, full screen.\n"
         "\n"
         "  --com1 DEV          the device of COM1 (else $VELMARO_COM1, else /dev/ttyS0)\n"
         "  --com2 DEV          the device of COM2 (else $VELMARO_COM2, else /dev/ttyS1)\n"
         "                      DEV: a serial device such as /dev/ttyUSB0, a pty,\n"
         "                      tcp:HOST:PORT (a serial bridge) or sim[:MODEL]\n"
         "  --simulate[=MODEL]  a simulated radio on both ports: COM1 the model MODEL\n"
         "                      (default 1), COM2 the model 9\n"
         "  --mono, --color     a monochrome or a colour screen (default: as the terminal)\n"
         "  --sound=bell|none   tones as the terminal bell (default) or none\n"
         "  --listen[=[ADDR:]PORT]\n"
         "                      share the radio with Hamlib clients (rig \"NET rigctl\")\n"
         "                      on ADDR:PORT, default 127.0.0.1:4532 (else\n"
         "                      $VELMARO_LISTEN); the protocol has no authentication\n"
         "  --help              this text\n"
         "  --version           the version\n"
         "  WORD ...            the port: a 2 anywhere selects COM2, else a 1 COM1, else\n"
         "                      the port saved in VELMARO.CNF is used (COM1 without one)\n";
}

std::string VersionText() { return std::string("velmaro ") + VELMARO_VERSION + "\n"; }

std::string PortForCommandLine(const std::string& commandLine, const std::string& port) {
  if (commandLine.find('2') != std::string::npos) return "2";
  if (commandLine.find('1') != std::string::npos) return "1";
  return port;
}

}  // namespace velmaro
