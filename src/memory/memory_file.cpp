// Placeholder until this subsystem is built; replaced by its implementation.
#include "memory/memory_file.h"

namespace velmaro {

bool LoadMemoryFile(Session&, std::string&) { return false; }
bool StoreMemory(Session&, int, std::string&) { return false; }
void CloseMemoryFile(Session&) {}

}  // namespace velmaro
