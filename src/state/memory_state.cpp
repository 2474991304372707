/*
 * Converts between a memory record's text fields and their meaning. InUse judges a record by its
 * frequency digits, while ModeField and ModeOfField are inverses for the named modes other than
 * kNone, which becomes an empty field.
 */
#include "state/memory_state.h"

namespace velmaro {

bool DecimalAboveZero(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+') ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The first nonzero digit settles it, so no number is built and no length can overflow:
    // "00007090000" is true at the 7, "0.5" false at the point.
    if (text[i] != '0') return true;
  }
  return false;
}

namespace {

// The letters of the lettered modes, in the order of their ids.
constexpr std::string_view kModeLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Ids 16 to 52 give 37 letters, "A" to "k".
constexpr int kLetteredModes = static_cast<int>(ModeId::kLastLettered) - static_cast<int>(ModeId::kFirstLettered) + 1;
static_assert(kLetteredModes <= static_cast<int>(kModeLetters.size()), "more lettered modes than letters");

}  // namespace

std::string ModeField(std::optional<ModeId> mode) {
  if (!mode || *mode == ModeId::kNone) return {};
  const int value = static_cast<int>(*mode);
  const int first = static_cast<int>(ModeId::kFirstLettered);
  // The Kenwood digits end at 9; no mode has the ids between them and the letters.
  if (value <= 9) return std::to_string(value);
  // Ids 10 to 15 give an empty field. kUsbData1 is 47, and 47 - 16 = 31 picks "f".
  if (value < first || value - first >= kLetteredModes) return {};
  return std::string(1, kModeLetters[static_cast<std::size_t>(value - first)]);
}

std::optional<ModeId> ModeOfField(std::string_view field) {
  if (field.size() != 1) return std::nullopt;
  const char c = field[0];
  if (c >= '1' && c <= '9') return static_cast<ModeId>(c - '0');
  const std::size_t at = kModeLetters.find(c);
  // Letters past the last mode are refused: "l" is at 37, one beyond kLsbData3.
  if (at == std::string_view::npos || static_cast<int>(at) >= kLetteredModes) return std::nullopt;
  return static_cast<ModeId>(static_cast<int>(ModeId::kFirstLettered) + static_cast<int>(at));
}

bool MemoryRecord::InUse() const { return DecimalAboveZero(freqDigits()); }

}  // namespace velmaro
