#pragma once
// The transmitter's owner and its watch: who keyed the radio, since when,
// the transmit time limit (--tx-limit) and the transmit journal (--tx-log).

#include <string>

#include "state/session.h"

namespace velmaro {

// Names who keys next, just before the keying command goes out.
void NoteKeyer(RigState& rig, int client, std::string name);

// Takes what the state says of the transmitter: a transmission that began
// gets its keyer (the one noted, else the radio itself), one that ended its
// journal line; past the time limit the radio is put back to receive.
// radioFree: commands may go to the radio here.
void WatchTransmitter(Session& session, bool radioFree = true);

// Puts the radio back on receive and the state with it: through the
// radio's own setting where commands may go to it (radioFree), else straight
// onto the link outside any exchange. The next read shows what the radio did.
void PutOnReceive(Session& session, bool radioFree);

// Who transmits and for how long, for the title bar: "keyboard 0:12".
std::string KeyerText(const Transmission& transmission, double now, std::size_t width);

// The journal's line of one transmission that ended at end:
// "UTC-START SECONDS FREQUENCY-HZ MODE KEYER".
std::string JournalLine(const Transmission& transmission, double end);

}  // namespace velmaro
