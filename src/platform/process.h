#pragma once

namespace velmaro {

// Thrown to end the program with an exit status; main catches it, so every
// guard on the way unwinds and the terminal is restored.
struct ProgramExit {
  int status = 0;
};

[[noreturn]] inline void EndProgram(int status) { throw ProgramExit{status}; }

}  // namespace velmaro
