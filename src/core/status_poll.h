#pragma once

#include <string>

#include "radio/status_text.h"
#include "state/radio.h"

namespace velmaro {

class Session;

// Reads the status and both VFOs from the radio into the state; statusText
// becomes the radio's own status text of the last read that had one.
void ReadStatus(Session& session, std::string& statusText);
// Reads the lock into the state (lockOn: off where the radio did not report it).
void ReadLock(Session& session);
// Takes what a status read found into the state: the known fields, the
// texts of both VFOs and the mode's name; the time of a status read.
void TakeStatus(Session& session, const RadioStatus& read);
// What a poll does when a key waits between its exchanges: the timer event's
// polls end there, so that the key's command waits for one exchange at most
// (the next poll starts over); a repaint's poll runs whole.
enum class OnKey { kYield, kFinish };

// The once-a-second handler while the main screen (or a page over it) is shown.
void StatusPoll(Session& session, OnKey onKey = OnKey::kYield);
// Takes the flags from the status and redraws the status fields (or the
// memory page's status box) as the poll does, without asking the radio.
void ShowStatus(Session& session);
// The meters read between the status polls, on the main screen of a radio
// with meters: when they are due, one read (of one exchange on receive; a
// waiting key ends it between exchanges) and the meter row redrawn. Whether
// it read; the time the next read is due (kNever: none), to wait for.
bool MeterPoll(Session& session);
double MeterDue(Session& session);
// The once-a-second handler while the memory page is shown.
void MemoryPagePoll(Session& session, OnKey onKey = OnKey::kYield);

// The mode field of the main screen (row 13, column 67), in inverse; the
// cells a longer name left are blanked.
void ShowModeField(Session& session);

}  // namespace velmaro
