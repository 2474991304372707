/*
 * Checks how arguments and environment variables become the settings of a run, and which message
 * refuses a bad line. The tests reach the parser through Parse, which puts a map in place of the
 * environment and a fixed list in place of /dev, so the results do not depend on the machine.
 * Tables hold the arguments beside the expected outcome, and a loop parses and compares them case
 * by case. The help text is tested against the parser as well: its listed options are cut out and
 * parsed. PortForCommandLine is called directly with the joined words.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velmaro {
namespace {

using Action = CommandLine::Action;
using ColorMode = TerminalOptions::ColorMode;
using Variables = std::map<std::string, std::string>;

// The devices that the tests' /dev holds.
const std::vector<std::string> kDevices = {"/dev/ttyUSB0", "/dev/pts/3", "/dev/COM1"};

// The arguments come without the program's name. Both lookups are passed in as functions, so a
// case states its whole world: a variable missing from the map is unset, and a path missing from
// kDevices does not exist.
CommandLine Parse(const std::vector<std::string>& args, const Variables& variables = {}) {
  return ParseCommandLine(
      args,
      [&variables](const char* name) -> const char* {
        // An unset name must give a null pointer, as getenv does, while a name set to "" gives a
        // pointer to an empty text. The cases need both, since they expect an empty variable to
        // count as unset. The pointer belongs to the caller's map, which outlives the call.
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
      },
      [](const std::string& path) { return std::find(kDevices.begin(), kDevices.end(), path) != kDevices.end(); });
}

// The entries are filled by position, so a new field belongs at the end or every entry has to
// change. commandLine is what remains for choosing the port after options and device names are
// taken out.
struct RunCase {
  std::vector<std::string> args;
  Variables variables;
  std::string com1, com2, commandLine;
  ColorMode colors;
  bool sound;
};

// The words are joined with single blanks in their order, and a device word leaves "COM1" in its
// place: "COM2", "/dev/ttyUSB1" gives the device /dev/ttyUSB1 for COM1 and the text "COM2 COM1". A
// bare name such as ttyUSB0 needs its entry in kDevices, but a word with a slash, such as
// /dev/ttyUSB2, is taken without one.
const std::vector<RunCase> kRunCases = {
    {{}, {}, "/dev/ttyS0", "/dev/ttyS1", "", ColorMode::Auto, true},
    {{"COM2"}, {}, "/dev/ttyS0", "/dev/ttyS1", "COM2", ColorMode::Auto, true},
    {{"COM1", "2", "/1"}, {}, "/dev/ttyS0", "/dev/ttyS1", "COM1 2 /1", ColorMode::Auto, true},
    {{"com2", "12", "COM1:", "/2"}, {}, "/dev/ttyS0", "/dev/ttyS1", "com2 12 COM1: /2", ColorMode::Auto, true},
    {{"--com1", "/dev/ttyUSB0"}, {}, "/dev/ttyUSB0", "/dev/ttyS1", "", ColorMode::Auto, true},
    {{"--com2=tcp:radio:4001", "2"}, {}, "/dev/ttyS0", "tcp:radio:4001", "2", ColorMode::Auto, true},
    // A word that names a device is COM1's device and selects COM1; its
    // digits do not choose the port.
    {{"/dev/ttyUSB2"}, {}, "/dev/ttyUSB2", "/dev/ttyS1", "COM1", ColorMode::Auto, true},
    {{"./pty2"}, {}, "./pty2", "/dev/ttyS1", "COM1", ColorMode::Auto, true},
    {{"shack:4002"}, {}, "shack:4002", "/dev/ttyS1", "COM1", ColorMode::Auto, true},
    {{"tcp:[::1]:4002", "--com2", "sim:2"}, {}, "tcp:[::1]:4002", "sim:2", "COM1", ColorMode::Auto, true},
    {{"sim:2"}, {{"VELMARO_COM1", "/dev/ttyUSB0"}}, "sim:2", "/dev/ttyS1", "COM1", ColorMode::Auto, true},
    {{"--simulate", "sim"}, {}, "sim", "sim:9", "COM1", ColorMode::Auto, true},
    {{"COM2", "/dev/ttyUSB1"}, {}, "/dev/ttyUSB1", "/dev/ttyS1", "COM2 COM1", ColorMode::Auto, true},
    // A name that is a device under /dev is that device.
    {{"ttyUSB0"}, {}, "/dev/ttyUSB0", "/dev/ttyS1", "COM1", ColorMode::Auto, true},
    {{"pts/3", "COM2"}, {}, "/dev/pts/3", "/dev/ttyS1", "COM1 COM2", ColorMode::Auto, true},
    // A port word stays a word, even where /dev has a device of its name.
    {{"COM2:"}, {}, "/dev/ttyS0", "/dev/ttyS1", "COM2:", ColorMode::Auto, true},
    {{"COM1"}, {}, "/dev/ttyS0", "/dev/ttyS1", "COM1", ColorMode::Auto, true},
    {{"--simulate"}, {}, "sim:1", "sim:9", "", ColorMode::Auto, true},
    {{"--simulate=5", "2"}, {}, "sim:5", "sim:9", "2", ColorMode::Auto, true},
    // An explicit device beats the simulator, which beats the environment.
    {{"--simulate", "--com2", "/dev/pts/7"},
     {{"VELMARO_COM1", "/dev/ttyUSB1"}},
     "sim:1",
     "/dev/pts/7",
     "",
     ColorMode::Auto,
     true},
    {{},
     {{"VELMARO_COM1", "/dev/ttyUSB0"}, {"VELMARO_COM2", "/dev/ttyUSB1"}},
     "/dev/ttyUSB0",
     "/dev/ttyUSB1",
     "",
     ColorMode::Auto,
     true},
    {{"--com1=/dev/ttyACM0"},
     {{"VELMARO_COM1", "/dev/ttyUSB0"}},
     "/dev/ttyACM0",
     "/dev/ttyS1",
     "",
     ColorMode::Auto,
     true},
    {{}, {{"VELMARO_COM1", ""}}, "/dev/ttyS0", "/dev/ttyS1", "", ColorMode::Auto, true},
    {{"--mono", "--sound=none"}, {}, "/dev/ttyS0", "/dev/ttyS1", "", ColorMode::Mono, false},
    {{"--color", "--sound=bell"}, {}, "/dev/ttyS0", "/dev/ttyS1", "", ColorMode::Color, true},
    {{"--", "1"}, {}, "/dev/ttyS0", "/dev/ttyS1", "1", ColorMode::Auto, true},
};

// The trace names the arguments of the case at hand, because the failing line alone would not tell
// which entry it was.
TEST(CommandLine, OptionsDevicesAndWords) {
  for (const RunCase& c : kRunCases) {
    std::string args;
    for (const auto& arg : c.args) args += arg + " ";
    SCOPED_TRACE(args);
    const CommandLine line = Parse(c.args, c.variables);
    // A refused line ends the test here with the parser's message, since comparing the settings of
    // a line that was not accepted would tell nothing.
    ASSERT_EQ(line.action, Action::Run) << line.message;
    EXPECT_EQ(line.session.com1Device, c.com1);
    EXPECT_EQ(line.session.com2Device, c.com2);
    EXPECT_EQ(line.session.commandLine, c.commandLine);
    EXPECT_EQ(line.terminal.colors, c.colors);
    EXPECT_EQ(line.terminal.sound, c.sound);
  }
}

// Covers the defaults first, then both ways of giving a value: "--flow=none" in one argument and
// "--flow", "rtscts" in two. The directory shows the order of precedence: --dir beats VELMARO_DIR,
// which counts once the option is absent.
TEST(CommandLine, FlowTraceAndDirectory) {
  CommandLine line = Parse({});
  EXPECT_TRUE(line.links.rtsCts);
  EXPECT_EQ(line.links.tracePath, "");
  EXPECT_EQ(line.directory, "");
  line = Parse({"--flow=none", "--trace", "wire.log", "--dir=/srv/radio"}, {{"VELMARO_DIR", "/elsewhere"}});
  ASSERT_EQ(line.action, Action::Run) << line.message;
  EXPECT_FALSE(line.links.rtsCts);
  EXPECT_EQ(line.links.tracePath, "wire.log");
  EXPECT_EQ(line.directory, "/srv/radio");
  line = Parse({"--flow", "rtscts", "--trace=t"}, {{"VELMARO_DIR", "/elsewhere"}});
  EXPECT_TRUE(line.links.rtsCts);
  EXPECT_EQ(line.links.tracePath, "t");
  EXPECT_EQ(line.directory, "/elsewhere");
}

// Help wins over version even when it comes second. The capital in -V matters, as -v is refused
// among the bad options below.
TEST(CommandLine, HelpAndVersion) {
  EXPECT_EQ(Parse({"-h"}).action, Action::Help);
  EXPECT_EQ(Parse({"-V"}).action, Action::Version);
  EXPECT_EQ(Parse({"--help"}).action, Action::Help);
  EXPECT_EQ(Parse({"--version", "--help"}).action, Action::Help);
  EXPECT_EQ(Parse({"--version"}).action, Action::Version);
  EXPECT_EQ(VersionText(), "velmaro 1.02\n");
  const std::string usage = UsageText();
  // These are searched for as plain pieces of the text, so their order and the wording around them
  // may change freely, but the spelling of each form may not.
  for (const char* option : {"--com1 DEV", "--com2 DEV", "--simulate[=MODEL]", "--mono", "--color",
                             "--sound=bell|none", "--help", "--version", "VELMARO_COM1", "VELMARO_COM2",
                             "-h,", "-V,", "--flow=rtscts|none", "--trace FILE", "--dir DIR", "VELMARO_DIR",
                             "--listen[=[ADDR:]PORT]", "VELMARO_LISTEN", "NO_COLOR", "TERM", "tcp:HOST:PORT",
                             "HOST:PORT", "sim:MODEL", "/dev/ttyUSB0", "Exit status", "130", "143"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Every model by its number.
  for (const char* model : {"1 TS-940S", "2 TS-811", "3 TS-711", "4 TS-440S", "5 R5000", "6 TS-140S",
                            "7 TS-790A", "8 TS-950S", "9 TS-850S"}) {
    EXPECT_NE(usage.find(model), std::string::npos) << model;
  }
  // It fits a terminal of 80 columns.
  std::size_t start = 0;
  // Each pass measures one line from its first character up to its line feed, which is not
  // counted: 80 characters pass and 81 fail.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80U) << usage.substr(start, end - start);
  }
}

// Each option as the help's option list writes it ("--com1 DEV",
// "--simulate[=MODEL]", "--flow=rtscts|none", "-h, --help"), made into the
// arguments of one use of it: the name, with the first choice or a value
// where the form asks for one.
std::vector<std::vector<std::string>> UsesOfListedOptions(const std::string& usage) {
  std::vector<std::vector<std::string>> uses;
  const std::size_t begin = usage.find("\nOptions:\n");
  const std::size_t end = usage.find("\n\n", begin + 1);
  // The heading with its two line feeds is 10 characters long, so this is the start of the first
  // line below it.
  std::size_t start = begin + 10;
  // The list ends at the first blank line. The end found is the line feed of the last option line,
  // so that line still begins before it and is read too.
  for (std::size_t stop; start < end && (stop = usage.find('\n', start)) != std::string::npos; start = stop + 1) {
    const std::string line = usage.substr(start, stop - start);
    // Option lines are indented by two blanks and then start with a dash. Others, such as the
    // continuation of a description, are passed over.
    if (!line.starts_with("  -")) continue;
    // The forms end at the next double blank, where the description begins: "  -h, --help  text"
    // leaves "-h, --help". Without a double blank the length becomes huge and substr takes the
    // rest of the line.
    std::string forms = line.substr(2, line.find("  ", 2) - 2);
    // The body sets comma before the loop's step reads it. The step drops the form just handled
    // together with its ", ", and an empty text ends the loop after the last one.
    for (std::size_t comma; !forms.empty(); forms = comma == std::string::npos ? "" : forms.substr(comma + 2)) {
      comma = forms.find(", ");
      std::string form = forms.substr(0, comma);
      // An optional part is left out, so "--simulate[=MODEL]" becomes "--simulate". This comes
      // before the cut at "|", which keeps the first choice: "--flow=rtscts|none" becomes
      // "--flow=rtscts". A form without the sign stays whole, as find then gives npos.
      form = form.substr(0, form.find('['));
      form = form.substr(0, form.find('|'));
      // A port named by its placeholder: one that is a port.
      if (form.ends_with(":PORT")) form.replace(form.size() - 4, 4, "4532");
      const std::size_t blank = form.find(' ');
      if (blank == std::string::npos) {
        uses.push_back({form});
      } else {
        // A form with a blank takes its value as the next argument, so "--com1 DEV" becomes the
        // two arguments "--com1" and "value".
        uses.push_back({form.substr(0, blank), "value"});
      }
    }
  }
  return uses;
}

// Every option that --help lists is one the program takes.
TEST(CommandLine, EveryListedOptionIsTaken) {
  const auto uses = UsesOfListedOptions(UsageText());
  // Without a lower bound the test would pass with nothing checked if the list were not found in
  // the help, for example after a change of its heading.
  ASSERT_GE(uses.size(), 14U);
  for (const auto& use : uses) {
    SCOPED_TRACE(use.front());
    const CommandLine line = Parse(use);
    // Only a refusal counts as a failure here, because --help and --version are taken with actions
    // of their own and not with Run.
    EXPECT_NE(line.action, Action::Fail) << line.message;
  }
}

// --rigctld checks its port as --listen does.
TEST(CommandLine, TheRigctldPortIsAPort) {
  // 108546 is a telling value: cut down to 16 bits it would be 108546 - 65536 = 43010, which looks
  // like a good port. The others stand just below the range and end in a letter.
  for (const char* bad : {"--rigctld=localhost:108546", "--rigctld=localhost:0", "--rigctld=localhost:45x"}) {
    const CommandLine line = Parse({bad});
    EXPECT_EQ(line.action, Action::Fail) << bad;
    EXPECT_NE(line.message.find("a port from 1 to 65535"), std::string::npos) << line.message;
  }
  // The highest port number is still accepted.
  EXPECT_NE(Parse({"--rigctld=localhost:65535"}).action, Action::Fail);
}

// The text in says is a piece of the message, not the whole, so one refusal can be checked in
// parts by two entries, as for "--simulate=0".
struct FailCase {
  std::vector<std::string> args;
  std::string says;
};

// Some entries mark fine distinctions. --sound takes its value only after "=", unlike --flow. Two
// device words are quoted with their full path, so ttyUSB0 appears as '/dev/ttyUSB0', while a
// clash with --com1 quotes the word as typed. Every entry needs at least one argument, because the
// loop names the case by its first.
const std::vector<FailCase> kFailCases = {
    {{"--frobnicate"}, "unknown option '--frobnicate'"},
    {{"-x"}, "unknown option '-x'"},
    {{"--com1"}, "--com1 needs a value"},
    {{"--com2="}, "--com2 needs a device"},
    {{"--simulate=0"}, "--simulate=MODEL takes a model number from 1 to 99"},
    {{"--simulate=0"}, "not '0'"},
    {{"--simulate=ts850"}, "not 'ts850'"},
    {{"--simulate=100"}, "not '100'"},
    // velmaro-sim's radios of today only behind Hamlib's drivers.
    {{"--simulate=3073"},
     "--simulate=MODEL takes a model number from 1 to 99 (1-9 the radios that --help lists, "
     "10-99 a radio without a name), not '3073'"},
    {{"--rig=kenwood", "--simulate=2037"}, "not '2037'"},
    {{"--rig=IC-7300", "--simulate=3074"}, "not '3074'"},
    {{"--sound=loud"}, "--sound takes bell or none, not 'loud'"},
    {{"--sound", "none"}, "--sound=VALUE needs its value"},
    {{"--mono=yes"}, "--mono takes no value"},
    {{"--mono", "--color"}, "--mono and --color exclude each other"},
    {{"--flow=xon"}, "--flow takes rtscts or none, not 'xon'"},
    {{"--flow"}, "--flow needs a value"},
    {{"--trace="}, "--trace needs a file"},
    {{"--dir"}, "--dir needs a value"},
    {{"-v"}, "unknown option '-v'"},
    {{"/dev/ttyUSB0", "/dev/ttyUSB1"}, "two devices on the command line"},
    {{"--com1", "/dev/ttyS3", "/dev/ttyUSB1"}, "'/dev/ttyUSB1' and --com1 both name COM1's device"},
    {{"ttyUSB0", "/dev/ttyUSB1"}, "two devices on the command line ('/dev/ttyUSB0', '/dev/ttyUSB1')"},
    {{"--com1", "sim", "ttyUSB0"}, "'ttyUSB0' and --com1 both name COM1's device"},
    // A word that is neither a device nor a port is refused, not dropped.
    {{"ttyUSB1"}, "'ttyUSB1' is neither a device (there is no /dev/ttyUSB1) nor a port (COM1, COM2, 1 or 2)"},
    {{"COM1", "2", "x"}, "'x' is neither a device"},
    {{"simulated"}, "'simulated' is neither a device"},
    {{"-"}, "'-' is neither a device"},
    {{""}, "'' is neither a device"},
    {{"COM"}, "'COM' is neither a device"},
    {{"COM3"}, "'COM3' is neither a device"},
    {{"x2"}, "'x2' is neither a device"},
    {{"2x"}, "'2x' is neither a device"},
    {{"COM1x"}, "'COM1x' is neither a device"},
    // After "--" a word is no option, and must still be a port or a device.
    {{"--", "--mono", "1"}, "'--mono' is neither a device"},
};

// With --rig, --simulate is the Hamlib link's device: velmaro-sim as the
// radio --rig names, or as velmaro-sim's model; a device named beats it.
TEST(CommandLine, SimulateWithRigIsTheHamlibLinksDevice) {
  // An empty device means that the parser must leave the Hamlib link without one, which differs
  // from giving it "sim".
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> device;
  };
  // Case is written out in each entry because a loop over a braced list needs elements of one
  // known type. The two entries without a device are --simulate with no --rig and --simulate with
  // --rig=kenwood: neither is meant for the Hamlib link.
  for (const Case& c :
       {Case{{"--rig=IC-7300", "--simulate"}, "sim"}, Case{{"--simulate=3073", "--rig=3073"}, "sim:3073"},
        Case{{"--rig=TS-590SG", "--simulate=2037"}, "sim:2037"}, Case{{"--rig=2009", "--simulate=9"}, "sim:9"},
        Case{{"--rig=IC-7300", "--simulate", "--com1", "/dev/ttyUSB0"}, "/dev/ttyUSB0"},
        Case{{"--rig=IC-7300", "sim"}, "sim"}, Case{{"--simulate"}, std::nullopt},
        Case{{"--rig=kenwood", "--simulate"}, std::nullopt}}) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const CommandLine line = Parse(c.args);
    ASSERT_EQ(line.action, Action::Run) << line.message;
    EXPECT_EQ(line.hamlib.device, c.device);
  }
  // The Kenwood link's ports stay as --simulate has them.
  const CommandLine line = Parse({"--rig=3073", "--simulate=3073"});
  // The model number goes to the Hamlib link alone, so 3073 does not show up here and COM1 keeps
  // the model of a plain --simulate.
  EXPECT_EQ(line.session.com1Device, "sim:1");
  EXPECT_EQ(line.session.com2Device, "sim:9");
}

// Both checks let the loop go on, so one run shows all entries whose refusal or wording has
// changed.
TEST(CommandLine, BadOptionsSayWhatIsWrong) {
  for (const FailCase& c : kFailCases) {
    SCOPED_TRACE(c.args.front());
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, Action::Fail);
    EXPECT_NE(line.message.find(c.says), std::string::npos) << line.message;
  }
}

// A device named by an option or a variable chooses the port, as a word
// does: the link is never switched to the other port by itself.
TEST(CommandLine, ANamedDeviceChoosesThePort) {
  struct Case {
    std::vector<std::string> args;
    Variables variables;
    bool named;
  };
  // Neither a port word, a plain --simulate nor an empty variable names a device. Once --com2
  // stands beside --simulate, a device is named, even though it is a simulated one.
  const Case cases[] = {
      {{}, {}, false},
      {{"COM2"}, {}, false},
      {{"--simulate"}, {}, false},
      {{}, {{"VELMARO_COM1", ""}}, false},
      {{"--com1", "/dev/ttyUSB0"}, {}, true},
      {{"--com2=/dev/ttyUSB1"}, {}, true},
      {{"--simulate", "--com2", "sim:2"}, {}, true},
      {{"ttyUSB0"}, {}, true},
      {{}, {{"VELMARO_COM1", "/dev/ttyUSB0"}}, true},
      {{}, {{"VELMARO_COM2", "/dev/ttyUSB1"}}, true},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const auto& arg : c.args) args += arg + " ";
    // The variables belong in the trace too, since several cases have no arguments and differ only
    // in these.
    for (const auto& [name, value] : c.variables) args += name + "=" + value + " ";
    SCOPED_TRACE(args);
    const CommandLine line = Parse(c.args, c.variables);
    ASSERT_EQ(line.action, Action::Run) << line.message;
    EXPECT_EQ(line.session.deviceNamed, c.named);
  }
}

// port is the one in force before the words are looked at, and expected the one in force after.
struct PortCase {
  std::string commandLine;
  std::string port;
  std::string expected;
};

// The cases fit one rule: a 2 anywhere gives port 2, otherwise a 1 gives port 1, otherwise the
// port stays. "12" and "21" both give 2, so neither the first nor the last digit decides. Texts
// such as "COM", which the parser refuses, are tried here because the function itself takes any
// text.
TEST(CommandLine, PortRule) {
  const std::vector<PortCase> cases = {
      {"", "1", "1"},        {"", "2", "2"},      {"", "7", "7"},         {"COM2", "1", "2"},
      {"/2", "1", "2"},      {"2", "1", "2"},     {"1", "2", "1"},        {"COM1", "2", "1"},
      {"12", "1", "2"},      {"COM1 2", "1", "2"}, {"21", "1", "2"},      {"COM", "2", "2"},
      {"port three", "1", "1"}, {"x1y", "2", "1"},
  };
  for (const PortCase& c : cases) {
    EXPECT_EQ(PortForCommandLine(c.commandLine, c.port), c.expected) << "'" << c.commandLine << "' on " << c.port;
  }
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// address and port are compared only where listens is true; elsewhere they are fillers.
struct ListenCase {
  std::vector<std::string> args;
  Variables variables;
  bool listens;
  std::string address;
  int port;
};

TEST(CommandLine, ListenAddresses) {
  const std::vector<ListenCase> cases = {
      {{}, {}, false, "", 0},
      {{"--listen"}, {}, true, "127.0.0.1", 4532},
      {{"--listen=4533"}, {}, true, "127.0.0.1", 4533},
      {{"--listen=0.0.0.0:4532"}, {}, true, "0.0.0.0", 4532},
      {{"--listen=[::1]:4600"}, {}, true, "::1", 4600},
      {{"--listen=localhost:65535"}, {}, true, "localhost", 65535},
      {{}, {{"VELMARO_LISTEN", "192.168.1.2:4532"}}, true, "192.168.1.2", 4532},
      {{}, {{"VELMARO_LISTEN", ""}}, false, "", 0},
      // The option beats the variable.
      {{"--listen=4534"}, {{"VELMARO_LISTEN", "4535"}}, true, "127.0.0.1", 4534},
  };
  for (const ListenCase& c : cases) {
    const CommandLine line = Parse(c.args, c.variables);
    ASSERT_EQ(line.action, Action::Run) << line.message;
    // This has to end the test on a mismatch, because the lines below read through the optional,
    // which must hold a value then.
    ASSERT_EQ(line.listen.has_value(), c.listens) << (c.args.empty() ? "" : c.args.front());
    if (!c.listens) continue;
    EXPECT_EQ(line.listen->address, c.address);
    EXPECT_EQ(line.listen->port, c.port);
  }
}

TEST(CommandLine, BadListenAddressesSayWhatIsWrong) {
  // Each case fills either the variables or the arguments, and empty arguments mark the one from
  // the environment. 65536 is the first number above the range, and 99999999999 does not even fit
  // a 32-bit integer. A wrong variable is refused like a wrong option, whereas an empty one only
  // means not to listen.
  const std::vector<std::pair<Variables, std::vector<std::string>>> cases = {
      {{}, {"--listen=0"}},         {{}, {"--listen=65536"}},   {{}, {"--listen=abc"}},
      {{}, {"--listen=host:"}},     {{}, {"--listen=:4532"}},   {{}, {"--listen=99999999999"}},
      {{{"VELMARO_LISTEN", "x"}}, {}},
  };
  for (const auto& [variables, args] : cases) {
    const CommandLine line = Parse(args, variables);
    EXPECT_EQ(line.action, Action::Fail) << (args.empty() ? "VELMARO_LISTEN" : args.front());
    // The message must name the place the value came from, so that the user knows whether to
    // correct the option or the variable.
    EXPECT_NE(line.message.find(args.empty() ? "VELMARO_LISTEN takes" : "--listen takes"), std::string::npos)
        << line.message;
  }
}

}  // namespace
}  // namespace velmaro
