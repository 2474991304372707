#pragma once
// The built-in simulated radio as a device: a child velmaro-sim behind a pty.

#include <string>

namespace velmaro {

// Starts velmaro-sim (from the directory of the running program) for the
// model; ptyPath receives the path of its pty. The child ends with the program.
bool StartSimulator(int model, std::string& ptyPath, std::string& error);

// The same with the simulator program named. A simulator of the same model
// that is still running is used again, so the radio keeps its state when the
// program closes and reopens the port.
bool StartSimulatorProgram(const std::string& program, int model, std::string& ptyPath, std::string& error);

}  // namespace velmaro
