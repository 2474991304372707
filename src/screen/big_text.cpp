// Placeholder until this subsystem is built; replaced by its implementation.
#include "screen/big_text.h"

namespace velmaro {

const Glyph* BlockFont(int) { return nullptr; }
void BigText(TextScreen&, int, int, int, int, std::string_view) {}
void ShowBigFrequency(Session&, std::string_view) {}

}  // namespace velmaro
