// Placeholder until this subsystem is built; replaced by its implementation.
#include "core/main_screen.h"

namespace velmaro {

void PaintMainScreen(Session&) {}
void PaintLowerScreen(Session&) {}
void ShowTransmitting(Session&) {}

}  // namespace velmaro
