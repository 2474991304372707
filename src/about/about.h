#pragma once

namespace velmaro {

class Session;

// The title page; waits for one key.
void ShowAbout(Session& session);

}  // namespace velmaro
