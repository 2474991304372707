#pragma once

#include <string>

namespace velmaro {

class Session;

// Sends "IF" and the query of the other VFO; updates the fields parsed from them.
void ReadStatus(Session& session, std::string& statusText);
// The once-a-second handler while the main screen (or a page over it) is shown.
void StatusPoll(Session& session);
// The once-a-second handler while the memory page is shown.
void MemoryPagePoll(Session& session);

}  // namespace velmaro
