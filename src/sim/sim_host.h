#pragma once
// velmaro-sim: the simulated radio behind a pseudo-terminal, with line
// pacing, faults, a trace of the wire and a front panel on a named pipe.

#include <optional>
#include <string>
#include <vector>

#include "sim/sim_engine.h"

namespace velmaro::sim {

struct SimOptions {
  int model = 1;
  std::string link;     // symbolic link to the pty, "" for none
  int baud = 4800;      // 0: unpaced
  std::string trace;    // trace file, "" for none
  FaultSettings faults;
  std::optional<double> seconds;  // run time, none: until a signal
  std::string control;  // named pipe of the front panel, "" for none
  StatusShape statusShape;  // the radio's own layout unless a test asks otherwise
  JunkKind junk = JunkKind::kOff;
};

enum class OptionsResult { Run, Help, Bad };

// Reads the arguments after the program name.
OptionsResult ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
const char* SimUsage();

// Runs the simulator until SIGTERM, SIGINT, SIGHUP or the end of its run
// time; returns the exit status (0, or 1 when it could not set up).
int RunSimHost(const SimOptions& options);

}  // namespace velmaro::sim
