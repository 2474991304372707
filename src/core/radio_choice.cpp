/*
 * Decides which radio link a run gets, from the command line and the remembered file, and writes a
 * newly named radio back to that file. ChooseRadio checks the speed first, then follows one of
 * three paths: a given server, a given rig, or the remembered choice. RadioChoiceText and
 * ParseRadioChoice undo each other for a choice that can be stored, and ChooseRadio relies on this
 * to refuse a device name before it saves. A Hamlib choice goes out through options.hamlib, which
 * stays untouched for the Kenwood link.
 */
#include "core/radio_choice.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include "radio/hamlib_models.h"
#include "text/lines.h"

namespace velmaro {

namespace {

constexpr std::string_view kKenwood = "kenwood";
// The serial speeds rigctld is given: 1 to 10000000 bit/s.
constexpr int kFastestSpeed = 10'000'000;

std::optional<int> Number(std::string_view text) {
  // from_chars takes a leading minus, so -0 would pass as 0; signs are refused here instead. The
  // digits must then run to the end of the text and fit an int: 12a and 99999999999 both give
  // none.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

bool IsKenwood(std::string_view word) {
  if (word.size() != kKenwood.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Only ASCII capitals are folded, whatever the locale. ParseRadioChoice is stricter and takes
    // the word only in the lower case that RadioChoiceText writes.
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != kKenwood[i]) return false;
  }
  return true;
}

}  // namespace

std::string RadioChoiceText(const RadioChoice& choice) {
  std::string text = choice.model == 0 ? "rig=kenwood\n" : "rig=" + std::to_string(choice.model) + "\n";
  // An empty device and a speed of 0 get no line; the defaults of RadioChoice bring them back on
  // parsing.
  if (!choice.device.empty()) text += "device=" + choice.device + "\n";
  if (choice.speed > 0) text += "speed=" + std::to_string(choice.speed) + "\n";
  return text;
}

std::optional<RadioChoice> ParseRadioChoice(std::string_view text, std::string* error) {
  const auto bad = [error](std::string what) -> std::optional<RadioChoice> {
    if (error != nullptr) *error = std::move(what);
    return std::nullopt;
  };
  if (text.find('\0') != std::string_view::npos) return bad("it holds a NUL byte");
  RadioChoice choice;
  bool rig = false;
  int number = 0;
  for (const std::string_view line : SplitLinesDroppingCr(text)) {
    ++number;
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + " ";
    // The first equals sign splits the line, so a device name may hold more of them. Blanks are
    // not trimmed, and a key given twice keeps its last value.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return bad(where + "is not KEY=VALUE");
    const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "rig") {
      if (value == kKenwood) {
        choice.model = 0;
      } else if (std::optional<int> model = Number(value); model && *model > 0) {
        choice.model = *model;
      } else {
        return bad(where + "has no model number: rig=" + std::string(value));
      }
      rig = true;
    } else if (key == "device") {
      choice.device = value;
    } else if (key == "speed") {
      std::optional<int> speed = Number(value);
      if (!speed || *speed < 1 || *speed > kFastestSpeed) {
        return bad(where + "has no speed in bits per second (1 to " + std::to_string(kFastestSpeed) +
                   "): speed=" + std::string(value));
      }
      choice.speed = *speed;
    } else {
      return bad(where + "has an unknown key: " + std::string(key));
    }
  }
  if (!rig) return bad("it has no rig= line");
  return choice;
}

namespace {

// What VELMARO.RIG remembers: none when there is no such file; false with
// the message when there is one that cannot be read or parsed.
bool ReadRemembered(Files& files, std::optional<RadioChoice>& remembered, std::string& message) {
  remembered.reset();
  DirectoryEntry entry;
  int code = 0;
  // Only ENOENT counts as having no file. After any other failed lookup the read below decides,
  // and its error becomes the message.
  if (!files.FindEntry(kRadioChoiceFileName, entry, code) && code == ENOENT) return true;
  std::string text, error;
  if (!files.ReadTextFile(kRadioChoiceFileName, text, error)) {
    message = error;
    return false;
  }
  remembered = ParseRadioChoice(text, &error);
  if (!remembered) {
    message = std::string(kRadioChoiceFileName) + ": " + error;
    return false;
  }
  return true;
}

// Printable for a message: control characters as \xHH.
std::string Shown(std::string_view text) {
  std::string shown;
  for (char c : text) {
    // As a signed char, a byte from 0x80 up would be negative and count as a control character;
    // unsigned, it passes through unchanged. A line feed comes out as \x0A.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

bool ChooseRadio(const HamlibWords& words, Files& files, const ModelLister& models, SessionOptions& options,
                 std::string& message) {
  std::optional<int> speed;
  if (words.speed) {
    speed = Number(*words.speed);
    if (!speed || *speed < 1 || *speed > kFastestSpeed) {
      message = "--speed takes bits per second, not '" + *words.speed + "'";
      return false;
    }
  }
  // A given server settles the link: the file is neither read nor written, though a bad speed has
  // already been refused above.
  if (words.server) {
    options.hamlib.server = *words.server;
    return true;
  }
  RadioChoice choice;
  std::optional<RadioChoice> remembered;
  if (words.rig) {
    // A file that does not read is replaced by the new choice.
    std::string ignored;
    ReadRemembered(files, remembered, ignored);
    // A number from 1 up is taken without a lookup, while 0 is looked up like a name. The word
    // kenwood enters neither branch and keeps model 0 and speed 0.
    if (const std::optional<int> number = Number(*words.rig); number && *number > 0 && !IsKenwood(*words.rig)) {
      // A model number needs no list of Hamlib's models (rigctld -l takes as
      // long as a start of rigctld): rigctld itself says if it has no such model.
      choice.model = *number;
      choice.speed = speed.value_or(0);
    } else if (!IsKenwood(*words.rig)) {
      std::string list, error;
      if (!models(list, error)) {
        message = "--rig=" + *words.rig + ": " + error;
        return false;
      }
      const ModelChoice chosen = ChooseModel(ParseModelList(list), *words.rig);
      // Number 0 means that no single model was settled on; the candidates tell an ambiguous name
      // from an unknown one.
      if (chosen.number == 0) {
        const std::string nearest =
            chosen.nearest ? "; did you mean " + chosen.nearest->name + " (" + std::to_string(chosen.nearest->number) + ")?"
                           : "";
        message = chosen.candidates.empty()
                      ? "--rig=" + *words.rig + ": Hamlib has no such radio" + nearest +
                            " (velmaro --list-radios lists them)"
                      : "--rig=" + *words.rig + " names more than one radio; name one of them:\n" +
                            ModelLines(chosen.candidates);
        if (!message.empty() && message.back() == '\n') message.pop_back();
        return false;
      }
      choice.model = chosen.number;
      // Unlike the device, the remembered speed is not carried over to a newly named radio.
      choice.speed = speed.value_or(0);
    }
    // The device stays from the radio before unless one is given.
    choice.device = words.device ? *words.device : remembered ? remembered->device : std::string();
    // Tries the round trip in memory before the old file is touched. A device name with a line
    // feed would become two lines, and its tail could even pass for a speed= line, so the result
    // is compared and not just checked for a parse error.
    if (ParseRadioChoice(RadioChoiceText(choice)) != choice) {
      message = "the device name '" + Shown(choice.device) + "' cannot be kept in " + kRadioChoiceFileName +
                " (a line break, or a carriage return at its end)";
      return false;
    }
    std::string error;
    if (!files.ReplaceTextFileItself(kRadioChoiceFileName, RadioChoiceText(choice), error)) {
      options.startupNotice = std::string(kRadioChoiceFileName) + " not saved: " + error;
    }
  } else {
    if (!ReadRemembered(files, remembered, message)) {
      message += " (give --rig=MODEL or --rig=kenwood to replace it)";
      return false;
    }
    // With no file the default choice stands, which is model 0, the Kenwood link.
    if (remembered) choice = *remembered;
    if (choice.model == 0) {
      if (words.speed) {
        message = "--speed is for a radio behind Hamlib: give --rig=MODEL with it";
        return false;
      }
      return true;
    }
    // These two replace the remembered values for this run only, as this path does not write the
    // file.
    if (words.device) choice.device = *words.device;
    if (speed) choice.speed = *speed;
  }
  if (choice.model == 0) return true;
  options.hamlib.model = choice.model;
  options.hamlib.speed = choice.speed;
  options.hamlib.device = choice.device;
  return true;
}

}  // namespace velmaro
