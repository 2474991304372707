// Placeholder until this subsystem is built; replaced by its implementation.
#include "memory/memory_page.h"

namespace velmaro {

void MemoryPage(Session&) {}
void ShowMemoryList(Session&, int, int) {}
void ClearArea(Session&, int, int, int, int) {}

}  // namespace velmaro
