// Placeholder until this subsystem is built; replaced by its implementation.
#include "about/about.h"

namespace velmaro {

void ShowAbout(Session&) {}

}  // namespace velmaro
