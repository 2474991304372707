// Placeholder until this subsystem is built; replaced by its implementation.
#include "screen/file_lookup.h"

namespace velmaro {

void FindFile(Files&, const std::string&, int&, std::string&, int, int& result) { result = kFindNoMatch; }

}  // namespace velmaro
