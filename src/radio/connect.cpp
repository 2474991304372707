#include "radio/connect.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "models/models.h"
#include "platform/process/process.h"
#include "radio/send_command.h"
#include "state/session.h"

namespace velmaro {

namespace {

struct Identification {
  int modelIndex = 0;
  std::string digits;  // the two characters read as the number
};

// The number a text begins with after leading blanks (sign, digits, one
// point), rounded; 0 when it begins with no number or one too large for the
// model index.
Identification NumberAtStart(const std::string& text) {
  Identification id;
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return id;
  std::size_t at = start;
  const bool negative = text[at] == '-';
  if (text[at] == '+' || text[at] == '-') ++at;
  double value = 0;
  double scale = 1;
  bool point = false;
  bool digit = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    digit = true;
    if (point) {
      scale /= 10;
      value += (c - '0') * scale;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  value = std::round(negative ? -value : value);
  if (!digit || std::abs(value) > std::numeric_limits<std::int16_t>::max()) return id;
  id.modelIndex = static_cast<int>(value);
  id.digits = text.substr(start, 2);
  return id;
}

// An "ID" reply is "ID", three digits and ";": the two digits before the ";"
// are the model number. Anything else (an error, junk on the line) names no
// model.
Identification ReadIdentification(const std::string& reply) {
  const std::size_t semicolon = reply.find(';');
  if (semicolon == std::string::npos || !IsWellFormedReply("ID", std::string_view(reply).substr(0, semicolon + 1))) {
    return {};
  }
  return NumberAtStart(reply.substr(semicolon - 2, 2));
}

}  // namespace

void ConnectRadio(Session& session) {
  session.link.channel.reset();
  std::string error;
  std::unique_ptr<SerialLink> channel = OpenPortDevice(session, session.rig.port, error);
  if (!channel) throw FatalError{error, 1};
  ConnectRadio(session, std::move(channel));
}

void ConnectRadio(Session& session, std::unique_ptr<SerialLink> channel) {
  RigState& rig = session.rig;
  LinkState& link = session.link;
  link.channel = std::move(channel);
  // A transmitter keyed over the old link may still be on the air.
  ArmEmergencyReceive(link);
  // The radio is not to send status reports of its own accord; told on every
  // new link, however often the old one failed, since a radio switched off
  // and on meanwhile may be back in automatic-information mode.
  LetTheNextCommandGoOut(link);
  SendCommand(session, "AI0");
  // A recovery that needs the link rebuilt once more stops this connection.
  if (link.rebuild.again) return;
  std::string reply;
  Identification id;
  do {
    // The clock in the title bar runs while the radio is looked for.
    if (link.observer) link.observer->Identifying();
    // The network clients are answered between the tries (no radio yet: an
    // error at once), so that a client started beside the program does not
    // hang at its open while no radio answers.
    {
      const NoUserWait busy(rig);
      session.platform.ticker.ServiceBlocked();
    }
    SendCommand(session, "ID", reply, kIdReplyLength);
    if (link.rebuild.again) return;
    id = ReadIdentification(reply);
    rig.modelIndex = static_cast<std::int16_t>(id.modelIndex);
  } while (rig.modelIndex == 0);
  rig.modelName = ModelName(rig.modelIndex, id.digits);
  // The title names the radio as soon as it is known, before its status is in.
  if (link.observer) link.observer->Identified();
}

std::unique_ptr<SerialLink> OpenPortDevice(Session& session, const std::string& port, std::string& error) {
  const std::string device = DeviceForPort(session, port, error);
  if (device.empty()) return nullptr;
  std::unique_ptr<SerialLink> channel = session.platform.links.Open(device, error);
  if (!channel) error = "cannot open serial port COM" + port + " (" + device + "): " + error;
  return channel;
}

std::string ModelName(int modelIndex, const std::string& idDigits) {
  if (modelIndex == 0) return {};
  const std::string_view name = ModelFor(modelIndex).name;
  if (!name.empty()) return std::string(name);
  return "Knwd <" + idDigits + ">";
}

std::string DeviceForPort(const Session& session, const std::string& port, std::string& error) {
  int number = 0;
  const char* first = port.data();
  const char* last = port.data() + port.size();
  const auto [end, status] = std::from_chars(first, last, number);
  if (port.empty() || port[0] == '-' || status != std::errc() || end != last || number < 1) {
    error = "serial port COM" + port + ": the port is not a number (the port field of VELMARO.CNF "
            "should be 1 or 2)";
    return {};
  }
  if (number == 1) return session.options.com1Device;
  if (number == 2) return session.options.com2Device;
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace velmaro
