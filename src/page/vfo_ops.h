/*
 * Declares the operations that act on a Session's VFOs, frequency and tuning.
 */
#pragma once

namespace velmaro {

class Session;

void EnterVfoFrequency(Session& session, char letter, int row);
void SwitchVfo(Session& session);
void StepMegahertz(Session& session, bool up);
void TuneStep(Session& session, bool up);

}  // namespace velmaro
