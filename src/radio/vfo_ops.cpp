// Placeholder until this subsystem is built; replaced by its implementation.
#include "radio/vfo_ops.h"

namespace velmaro {

void EnterVfoFrequency(Session&, char, int) {}
void SwitchVfo(Session&) {}
void StepMegahertz(Session&, bool) {}
void TuneStep(Session&, bool) {}

}  // namespace velmaro
