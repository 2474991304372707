/*
 * Turns the text naming a device into an open link: a TCP bridge, a simulated radio or a terminal
 * device. A simulated radio is started first, and the path StartSimulator gives back is then
 * opened like a real device or handed to the rigctld child. The constant tables translate Hamlib's
 * model numbers into the simulator's and supply line speeds and the numbers listed in messages.
 * Bad input or a failed start comes back as a null pointer with the reason in error.
 */
#include "platform/links/link_opener.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>

#include "platform/links/posix_links.h"
#include "platform/links/rigctld_child.h"
#include "platform/links/sim_device.h"

namespace velmaro {

namespace {

// Bounds sim:MODEL for both openers; the table below pairs only 1 to 9 with a Hamlib number.
constexpr int kLargestSimulatedModel = 99;

}  // namespace

namespace {

// Hamlib's numbers of the radios velmaro-sim can be, with velmaro-sim's
// model of each: the nine Kenwoods by the number each reports to "ID", the
// radios of today by Hamlib's own numbers.
struct Simulated {
  int hamlibModel;
  int simulatedModel;
};
constexpr Simulated kKenwoodsSimulated[] = {
    {.hamlibModel = 2011, .simulatedModel = 1}, {.hamlibModel = 2008, .simulatedModel = 2},
    {.hamlibModel = 2006, .simulatedModel = 3}, {.hamlibModel = 2002, .simulatedModel = 4},
    {.hamlibModel = 2015, .simulatedModel = 5}, {.hamlibModel = 2025, .simulatedModel = 6},
    {.hamlibModel = 2007, .simulatedModel = 7}, {.hamlibModel = 2012, .simulatedModel = 8},
    {.hamlibModel = 2009, .simulatedModel = 9},
};
// The radios of today velmaro-sim plays and the line speed each starts with.
struct ModernSimulated {
  // Serves as Hamlib's number and the simulator's alike, so SimulatorModelForHamlib returns it
  // unchanged.
  int model;
  int speed;
};
constexpr ModernSimulated kModernSimulated[] = {{.model = 2037, .speed = 9600}, {.model = 3073, .speed = 19200}};
// The Kenwoods' line.
constexpr int kKenwoodSimulatedSpeed = 4800;

std::string ModernSimulatedNumbers() {
  std::string text;
  for (const ModernSimulated& modern : kModernSimulated) {
    // Comparing addresses finds the last element, which gets " or " before it: "2037 or 3073".
    if (!text.empty()) text += &modern == std::end(kModernSimulated) - 1 ? " or " : ", ";
    text += std::to_string(modern.model);
  }
  return text;
}

std::string SimulatedHamlibNumbers() {
  std::string text;
  // The comma after the last Kenwood is wanted, since the modern numbers follow it: "2009, 2037 or
  // 3073".
  for (const Simulated& simulated : kKenwoodsSimulated) text += std::to_string(simulated.hamlibModel) + ", ";
  return text + ModernSimulatedNumbers();
}

}  // namespace

std::unique_ptr<SerialLink> PosixLinkOpener::Open(const std::string& device, std::string& error) {
  if (device.starts_with("tcp:")) {
    std::string host;
    std::string port;
    if (!SplitHostAndPort(device.substr(4), host, port)) {
      error = "a TCP bridge is written tcp:HOST:PORT";
      return nullptr;
    }
    return OpenTcpBridge(host, port, error);
  }
  if (device == "sim" || device.starts_with("sim:")) {
    int model = 1;
    // "sim" and "sim:" have at most four characters and keep model 1.
    if (device.size() > 4) {
      const char* last = device.data() + device.size();
      const auto [end, status] = std::from_chars(device.data() + 4, last, model);
      // Requiring end to reach last refuses trailing text such as "sim:3x". Here "sim:2037" is
      // refused too, while OpenRigctld takes it.
      if (status != std::errc() || end != last || model < 1 || model > kLargestSimulatedModel) {
        error = "the simulated radio is written sim:MODEL, MODEL a number from 1 to " +
                std::to_string(kLargestSimulatedModel);
        return nullptr;
      }
    }
    std::string ptyPath;
    if (!StartSimulator(model, ptyPath, error)) return nullptr;
    return OpenTerminalDevice(ptyPath, error, options_);
  }
  // Tested after the prefixes, because "sim:3" has the same shape as HOST:PORT. The added "tcp:"
  // sends the second call into the first branch, so it goes no deeper.
  if (IsHostAndPort(device)) return Open("tcp:" + device, error);
  return OpenTerminalDevice(device, error, options_);
}

std::unique_ptr<SerialLink> PosixLinkOpener::OpenRigctld(const RigctldStart& given, std::string& error) {
  // A copy, because the device and perhaps the speed are rewritten below.
  RigctldStart start = given;
  // The simulated radio behind Hamlib's driver of the same radio, at the
  // line speed that radio starts with unless the command line gave one.
  if (start.device == "sim" || start.device.starts_with("sim:")) {
    // May be 0 for a Hamlib model without a counterpart; that is an error only when no number
    // after "sim:" replaces it.
    int model = SimulatorModelForHamlib(start.model);
    if (start.device.size() > 4) {
      const char* last = start.device.data() + start.device.size();
      const auto [end, status] = std::from_chars(start.device.data() + 4, last, model);
      if (status != std::errc() || end != last || !SimulatorPlays(model)) {
        error = "the simulated radio is written sim:MODEL, MODEL a number from 1 to " +
                std::to_string(kLargestSimulatedModel) + ", " + ModernSimulatedNumbers();
        return nullptr;
      }
    } else if (model == 0) {
      error = "no simulated radio for Hamlib's model " + std::to_string(start.model) + " (velmaro-sim plays Hamlib's " +
              SimulatedHamlibNumbers() + ")";
      return nullptr;
    }
    // Needs the final model: Hamlib's 2015 with "sim" gives model 5 at 4800, and "sim:3073" gives
    // 19200.
    if (start.speed == 0) start.speed = SimulatorSpeed(model);
    // Overwrites the "sim" text with the simulator's path, which the rigctld child then receives
    // as its device.
    if (!StartSimulator(model, start.device, error)) return nullptr;
  }
  return OpenRigctldChild(start, error);
}

int SimulatedModelForHamlib(int hamlibModel) {
  for (const Simulated& simulated : kKenwoodsSimulated) {
    if (simulated.hamlibModel == hamlibModel) return simulated.simulatedModel;
  }
  return 0;
}

// Returns 0 when neither table has the number; 3073 stays 3073, 2025 becomes 6.
int SimulatorModelForHamlib(int hamlibModel) {
  for (const ModernSimulated& modern : kModernSimulated) {
    if (modern.model == hamlibModel) return modern.model;
  }
  return SimulatedModelForHamlib(hamlibModel);
}

bool SimulatorPlays(int simulatedModel) {
  if (simulatedModel >= 1 && simulatedModel <= kLargestSimulatedModel) return true;
  return std::any_of(std::begin(kModernSimulated), std::end(kModernSimulated),
                     [&](const ModernSimulated& modern) { return modern.model == simulatedModel; });
}

// Any model outside the modern table gets the Kenwood speed, 10 to 99 included.
int SimulatorSpeed(int simulatedModel) {
  for (const ModernSimulated& modern : kModernSimulated) {
    if (modern.model == simulatedModel) return modern.speed;
  }
  return kKenwoodSimulatedSpeed;
}

}  // namespace velmaro
