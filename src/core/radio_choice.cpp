#include "core/radio_choice.h"

#include <charconv>

#include "radio/hamlib_models.h"
#include "text/lines.h"

namespace velmaro {

namespace {

constexpr std::string_view kKenwood = "kenwood";
// The serial speeds rigctld is given: 1 to 10000000 bit/s.
constexpr int kFastestSpeed = 10'000'000;

std::optional<int> Number(std::string_view text) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

bool IsKenwood(std::string_view word) {
  if (word.size() != kKenwood.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != kKenwood[i]) return false;
  }
  return true;
}

}  // namespace

std::string RadioChoiceText(const RadioChoice& choice) {
  if (choice.model == 0) return "rig=kenwood\n";
  std::string text = "rig=" + std::to_string(choice.model) + "\n";
  if (!choice.device.empty()) text += "device=" + choice.device + "\n";
  if (choice.speed > 0) text += "speed=" + std::to_string(choice.speed) + "\n";
  return text;
}

std::optional<RadioChoice> ParseRadioChoice(std::string_view text) {
  RadioChoice choice;
  bool rig = false;
  for (const std::string_view line : SplitLinesDroppingCr(text)) {
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "rig") {
      if (value == kKenwood) {
        choice.model = 0;
      } else if (std::optional<int> model = Number(value); model && *model > 0) {
        choice.model = *model;
      } else {
        return std::nullopt;
      }
      rig = true;
    } else if (key == "device") {
      choice.device = value;
    } else if (key == "speed") {
      std::optional<int> speed = Number(value);
      if (!speed) return std::nullopt;
      choice.speed = *speed;
    }
  }
  if (!rig) return std::nullopt;
  return choice;
}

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
  if (words.server) {
    options.hamlib.server = *words.server;
    return true;
  }
  RadioChoice choice;
  if (words.rig) {
    if (!IsKenwood(*words.rig)) {
      std::string list, error;
      if (!models(list, error)) {
        message = "--rig=" + *words.rig + ": " + error;
        return false;
      }
      const ModelChoice chosen = ChooseModel(ParseModelList(list), *words.rig);
      if (chosen.number == 0) {
        message = chosen.candidates.empty()
                      ? "--rig=" + *words.rig + ": Hamlib has no such radio (velmaro --list-radios lists them)"
                      : "--rig=" + *words.rig + " names more than one radio; name one of them:\n" +
                            ModelLines(chosen.candidates);
        if (!message.empty() && message.back() == '\n') message.pop_back();
        return false;
      }
      choice.model = chosen.number;
      choice.device = words.device.value_or("");
      choice.speed = speed.value_or(0);
    }
    // The choice stays for the next run; a directory that takes no files
    // is reported by the start-up's own notice.
    std::string error;
    files.ReplaceTextFile(kRadioChoiceFileName, RadioChoiceText(choice), error);
  } else {
    std::string text, error;
    if (files.ReadTextFile(kRadioChoiceFileName, text, error)) {
      if (std::optional<RadioChoice> remembered = ParseRadioChoice(text)) choice = *remembered;
    }
    if (choice.model == 0) {
      if (words.speed) {
        message = "--speed is for a radio behind Hamlib: give --rig=MODEL with it";
        return false;
      }
      return true;
    }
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
