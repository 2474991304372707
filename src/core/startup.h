#pragma once

namespace velmaro {

class Session;

// Start-up from the state record to the main loop; never returns (the program
// ends by throwing ProgramExit).
[[noreturn]] void RunProgram(Session& session);

}  // namespace velmaro
