#pragma once
// The one way the program starts a helper program of its own (velmaro-sim,
// rigctld): in the child of a fork, set up and replaced by the program.

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmaro {

// Runs in the child of a fork and never returns: the child gets a process
// group of its own (keys typed at the terminal do not signal it), ends with
// its parent, reads /dev/null, writes standard output and error into output,
// keeps no other descriptor, takes every signal again, and becomes program
// with argv (argv[0] included). When program cannot be run, the reason goes to
// output and the child ends with status 127.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& argv, int output, pid_t parent);

}  // namespace velmaro
