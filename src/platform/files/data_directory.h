#pragma once
// The directory of the program's files (VELMARO.CNF, the memory files): the
// current directory, or one named at start-up that becomes it.

#include <string>

namespace velmaro {

// A path as seen from the current directory, made absolute, so that it
// still names the same file after EnterDataDirectory.
std::string AbsolutePath(const std::string& path);

// Makes directory the current directory; false and a message naming it when
// it cannot be.
bool EnterDataDirectory(const std::string& directory, std::string& error);

// "" when files can be made in the current directory, else one line saying
// that settings and memories are not saved there, and why.
std::string DataDirectoryProblem();

}  // namespace velmaro
