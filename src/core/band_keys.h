#pragma once
// The band keys of the main screen: each tunes the VFO in use to the
// frequency and mode last used on its band (the band stack, kept in its own
// file beside VELMARO.CNF), the first time to the band's calling frequency.

#include <cstddef>

#include "state/radio.h"

namespace velmaro {

class Session;

// Reads the band stack's file (none, or one that cannot be read: every band
// starts at its calling frequency).
void LoadBandStack(Session& session);
// Writes the band stack's file (replaced whole); false and why in error when
// it could not be written.
bool SaveBandStack(Session& session, std::string& error);
// Whether the radio tunes to the band (its calling frequency lies in one of
// the radio's receive ranges).
bool RadioHasBand(const RadioCaps& caps, std::size_t band);
// The band key: the refusal tone on a band the radio lacks. The caller has
// the status fields redrawn: they show what the radio took.
void TuneToBand(Session& session, std::size_t band);
// A status read's frequency and mode go into the stack (the band last used).
void NoteBandInUse(Session& session, const RadioStatus& read);

}  // namespace velmaro
