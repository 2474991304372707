#pragma once
// Which radio link a run uses: the Kenwood link, or a radio behind Hamlib's
// rigctld. The last --rig, its device and speed are remembered in
// VELMARO.RIG beside VELMARO.CNF, so that "velmaro" alone starts the same
// radio; --rig=kenwood goes back to the Kenwood link.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_line.h"
#include "platform/files/files.h"
#include "state/session.h"

namespace velmaro {

inline constexpr const char* kRadioChoiceFileName = "VELMARO.RIG";

// What VELMARO.RIG holds: "rig=3073", "device=/dev/ttyUSB0", "speed=19200",
// one a line; rig=kenwood (or no file) for the Kenwood link, which keeps the
// device of the radio before it for the next --rig.
struct RadioChoice {
  int model = 0;  // 0: the Kenwood link
  std::string device;
  int speed = 0;

  bool operator==(const RadioChoice&) const = default;
};
std::string RadioChoiceText(const RadioChoice& choice);
// None for a text that is not such a file, with what is wrong in error: a
// NUL byte, a line that is not KEY=VALUE of the three keys, no rig line, a
// rig that is no model number, a speed that --speed would not take.
std::optional<RadioChoice> ParseRadioChoice(std::string_view text, std::string* error = nullptr);

// Gives the text of "rigctld -l", or false and a message.
using ModelLister = std::function<bool(std::string& list, std::string& error)>;

// Puts the link of the run into options.hamlib from the command line's words
// and what VELMARO.RIG remembers, and remembers a new --rig (the device of
// the file kept when none is given, for --rig=kenwood too). False with a
// message (more than one line for the candidates of an ambiguous name) when
// the run cannot start: among them a VELMARO.RIG that cannot be read or
// parsed, and a device name that would not read back from it as it was.
// A choice that cannot be saved does not stop the run: what went wrong is
// in options.startupNotice. A symbolic link named VELMARO.RIG is replaced,
// not followed.
bool ChooseRadio(const HamlibWords& words, Files& files, const ModelLister& models, SessionOptions& options,
                 std::string& message);

}  // namespace velmaro
