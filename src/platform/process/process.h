#pragma once

#include <string>

namespace velmaro {

// Thrown to end the program with an exit status; main catches it, so every
// guard on the way unwinds and the terminal is restored.
struct ProgramExit {
  int status = 0;
};

// Thrown to end the program after a failure: main restores the terminal,
// prints the message on standard error and exits with the status.
struct FatalError {
  std::string message;
  int status;
};

[[noreturn]] inline void EndProgram(int status) { throw ProgramExit{status}; }

}  // namespace velmaro
