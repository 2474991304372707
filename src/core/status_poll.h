#pragma once

#include <string>

#include "radio/status_text.h"

namespace velmaro {

class Session;

// Sends "IF" and the query of the other VFO; updates the fields parsed from them.
void ReadStatus(Session& session, std::string& statusText);
// What a poll does when a key waits between its exchanges: the timer event's
// polls end there, so that the key's command waits for one exchange at most
// (the next poll starts over); a repaint's poll runs whole.
enum class OnKey { kYield, kFinish };

// The once-a-second handler while the main screen (or a page over it) is shown.
void StatusPoll(Session& session, OnKey onKey = OnKey::kYield);
// Takes the flags from statusText and redraws the status fields (or the
// memory page's status box) as the poll does, without asking the radio.
void ShowStatus(Session& session);
// The once-a-second handler while the memory page is shown.
void MemoryPagePoll(Session& session, OnKey onKey = OnKey::kYield);

// The mode field of the main screen (row 13, column 67), in inverse; the
// cells a longer name left are blanked.
void ShowModeField(Session& session);

}  // namespace velmaro
