#pragma once
// The built-in simulated radio as a device: a child velmaro-sim behind a pty.

#include <string>
#include <vector>

namespace velmaro {

// Starts velmaro-sim (found by FindSimulator from the running program) for
// the model; ptyPath receives the path of its pty. The child ends with the
// program.
bool StartSimulator(int model, std::string& ptyPath, std::string& error);

// Where velmaro-sim is looked for, in order: next to the program (the build
// directory), in the installed tree's libexec/velmaro/ seen from the
// program's bin/ directory, then in every directory of the PATH text.
std::vector<std::string> SimulatorCandidates(const std::string& programDirectory, const std::string& path);

// The first candidate that can be run; "" and a message naming the places
// looked in when there is none.
std::string FindSimulator(const std::string& programDirectory, const std::string& path, std::string& error);

// The same with the simulator program named. A simulator of the same model
// that is still running is used again, so the radio keeps its state when the
// program closes and reopens the port.
bool StartSimulatorProgram(const std::string& program, int model, std::string& ptyPath, std::string& error);

}  // namespace velmaro
