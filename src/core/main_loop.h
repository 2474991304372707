#pragma once

namespace velmaro {

class Session;

// Waits for keys and dispatches them; ends only by throwing ProgramExit.
[[noreturn]] void RunMainLoop(Session& session);

}  // namespace velmaro
