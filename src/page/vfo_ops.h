#pragma once

#include <optional>

#include "state/radio.h"

namespace velmaro {

class Session;

void EnterVfoFrequency(Session& session, char letter, int row);
void SwitchVfo(Session& session);
void StepMegahertz(Session& session, bool up);
void TuneStep(Session& session, bool up);
// A frequency read of a VFO (unknown: not read) against the frequency a key
// sent it and showed at once: false when the radio did not take it (the
// tone, and every status field redrawn from the next read). The sent
// frequency is forgotten once a read of its VFO came.
bool TakeSentFrequency(Session& session, Vfo vfo, std::optional<Hertz> read);

}  // namespace velmaro
