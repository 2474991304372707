// Placeholder until this subsystem is built; replaced by its implementation.
#include "memory/memory_page.h"

namespace velmaro {

void ChooseFile(Session&, const std::string&, const std::string&, int& result, std::string&) { result = 101; }

}  // namespace velmaro
