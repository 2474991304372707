/*
 * Ties frequencies and band keys to indices in kBands, and the band stack to its file text.
 * NoteBandUse writes the entry under the index BandOf finds, and BandTarget reads it back when a
 * band key is used. BandStackText and ParseBandStack convert the whole stack, leaving the mode
 * field to ModeField and ModeOfField of the memory code.
 */
#include "state/band_stack.h"

#include <charconv>

#include "state/memory_state.h"

namespace velmaro {

std::optional<std::size_t> BandOf(Hertz hertz) {
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    if (hertz >= kBands[i].low && hertz <= kBands[i].high) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> BandOfKey(int code) {
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    if (kBands[i].key == code) return i;
  }
  return std::nullopt;
}

BandEntry BandTarget(const BandStack& stack, std::size_t band) {
  // band indexes both arrays unchecked, so it must be below kBandCount, as the results of BandOf
  // and BandOfKey are.
  if (const auto& entry = stack.entries[band]) return *entry;
  return BandEntry{kBands[band].calling, kBands[band].mode};
}

bool NoteBandUse(BandStack& stack, Hertz hertz, std::optional<ModeId> mode) {
  const std::optional<std::size_t> band = BandOf(hertz);
  if (!band) return false;
  const BandEntry entry{hertz, mode};
  // The mode counts too: the same frequency with an unknown mode replaces an entry whose mode was
  // known.
  if (stack.entries[*band] == entry) return false;
  stack.entries[*band] = entry;
  return true;
}

std::string BandStackText(const BandStack& stack) {
  std::string text;
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    const auto& entry = stack.entries[i];
    if (!entry) continue;
    text +=
        std::string(kBands[i].name) + "," + std::to_string(entry->frequency) + "," + ModeField(entry->mode) + "\r\n";
  }
  return text;
}

BandStack ParseBandStack(std::string_view text) {
  BandStack stack;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without the npos test, end + 1 would wrap to 0 and an unterminated last line would be read
    // forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find(',');
    const std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, first);
    const std::string_view digits = line.substr(first + 1, second - first - 1);
    const std::string_view modeText = line.substr(second + 1);
    Hertz hertz = 0;
    const auto [end_of_digits, error] = std::from_chars(digits.data(), digits.data() + digits.size(), hertz);
    if (error != std::errc{} || end_of_digits != digits.data() + digits.size()) continue;
    const std::optional<std::size_t> band = BandOf(hertz);
    // The name must match the band of the frequency: "40m,14285000,2" is dropped, since 14285000
    // lies in 20m.
    if (!band || kBands[*band].name != name) continue;
    std::optional<ModeId> mode;
    if (!modeText.empty()) {
      mode = ModeOfField(modeText);
      if (!mode) continue;
    }
    // A later line for the same band replaces an earlier one.
    stack.entries[*band] = BandEntry{hertz, mode};
  }
  return stack;
}

}  // namespace velmaro
