// Placeholder until this subsystem is built; replaced by its implementation.
#include "radio/mode_change.h"

namespace velmaro {

void ChangeMode(Session&) {}
void DrawShadowBox(Session&, int, int, int, int) {}

}  // namespace velmaro
