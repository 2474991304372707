#include "state/memory_state.h"

namespace velmaro {

bool DecimalAboveZero(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+') ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (text[i] != '0') return true;
  }
  return false;
}

bool MemoryRecord::InUse() const { return DecimalAboveZero(freqDigits()); }

}  // namespace velmaro
