/*
 * Turns a --model value into a model number, and that number into a name, a line speed, a Kenwood
 * record and the radio object itself. The two radios of today are picked out by their numbers
 * first; other numbers go on to the models table, so the special tests must stay ahead of the
 * general case. The TS-590SG's record lives here as a constant, which lets KenwoodTraits return a
 * reference to it.
 */
#include "sim/sim_models.h"

#include <array>
#include <charconv>

#include "sim/sim_civ.h"
#include "sim/sim_radio.h"

namespace velmaro::sim {

namespace {

constexpr int kMegahertz = 1000000;

// The TS-590SG's modes as "MD" takes them (8 is not used).
constexpr std::array kTs590Modes = {ModeEntry{1, "LSB"},  ModeEntry{2, "USB"},  ModeEntry{3, "CW"},
                                    ModeEntry{4, "FM"},   ModeEntry{5, "AM"},   ModeEntry{6, "FSK"},
                                    ModeEntry{7, "CW-R"}, ModeEntry{9, "FSK-R"}};
// It receives from 30 kHz to 60 MHz.
constexpr std::array kTs590Range = {FrequencyRange{30000, 60 * kMegahertz}};
// RIT and XIT share an offset of up to 9.999 kHz either way.
constexpr OffsetControl kTs590Offset{true, 10, -9999, 9999};

// The TS-590SG answers the reads of today's set (AI, RT, XT, MD, PS) and
// selects VFOs with FR/FT; its status reply has the common 38-byte layout.
constexpr RadioModel kTs590sgRecord{kTs590sgId,
                                    "TS-590SG",
                                    false,
                                    2,
                                    VfoSelect::kReceiveTransmit,
                                    false,
                                    BankColumn::kZero,
                                    StatusLayout{38, "     ", BankColumn::kZero, "000 "},
                                    kTs590Modes,
                                    kTs590Range,
                                    kTs590Offset,
                                    kTs590Offset,
                                    ExtraQueries{true, true, true, false, false, true, false},
                                    StartSettings{14195000, 7050000, 2}};

constexpr int kKenwoodBaud = 4800;
constexpr int kTs590Baud = 9600;
constexpr int kIc7300Baud = 19200;

std::string Upper(std::string_view text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper;
}

}  // namespace

const RadioModel& KenwoodTraits(int model) { return model == kTs590sg ? kTs590sgRecord : ModelFor(model); }

// A number is tried first, then a name; model is written only on success, error only on failure.
bool ParseSimModel(std::string_view text, int& model, std::string& error) {
  int number = 0;
  // from_chars stops at the first character that is no digit, so end must reach the end of the
  // text: "850S" reads 850, fails that test and is then tried as a name. "1000" is read whole but
  // lies outside the accepted numbers, so it ends in the error too.
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (!text.empty() && status == std::errc() && end == text.data() + text.size() &&
      ((number >= 0 && number <= kMaxKenwoodModel) || number == kTs590sg || number == kIc7300)) {
    model = number;
    return true;
  }
  const std::string name = Upper(text);
  if (!name.empty()) {
    if (name == "IC-7300") {
      model = kIc7300;
      return true;
    }
    if (name == "TS-590SG") {
      model = kTs590sg;
      return true;
    }
    // Both sides are upper-cased, so "ts-850s" finds "TS-850S"; the caller gets the number of the
    // record, as if it had been typed.
    for (const RadioModel& known : AllModels()) {
      if (Upper(known.name) == name) {
        model = known.number;
        return true;
      }
    }
  }
  error = "--model takes a number from 0 to " + std::to_string(kMaxKenwoodModel) +
          ", 2037 (TS-590SG), 3073 (IC-7300) or a radio's name (TS-940S ... TS-850S, TS-590SG, IC-7300), not \"" +
          std::string(text) + "\"";
  return false;
}

std::string_view SimModelName(int model) {
  if (model == kIc7300) return "IC-7300";
  return KenwoodTraits(model).name;
}

int DefaultBaud(int model) {
  if (model == kIc7300) return kIc7300Baud;
  if (model == kTs590sg) return kTs590Baud;
  return kKenwoodBaud;
}

// The IC-7300 has to be caught here: SimRadio would clamp 3073 to 999 and play an unnamed Kenwood.
std::unique_ptr<SimPersonality> MakePersonality(int model) {
  if (model == kIc7300) return std::make_unique<CivRadio>();
  return std::make_unique<SimRadio>(model);
}

}  // namespace velmaro::sim
