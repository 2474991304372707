// velmaro-sim: reads the command line and runs the simulated radio.

#include <cstdio>
#include <string>
#include <vector>

#include "sim/sim_host.h"

// Exit status 2 marks a bad command line, apart from the 1 that RunSimHost returns when it cannot
// set up. Help goes to standard output with status 0, errors to standard error.
int main(int argc, char** argv) {
  using namespace velmaro::sim;
  SimOptions options;
  std::string error;
  switch (ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case OptionsResult::Help:
      std::fputs(SimUsage(), stdout);
      return 0;
    case OptionsResult::Bad:
      std::fprintf(stderr, "velmaro-sim: %s\nTry 'velmaro-sim --help'.\n", error.c_str());
      return 2;
    case OptionsResult::Run:
      break;
  }
  return RunSimHost(options);
}
